/* ShowMapiError: the one place that turns a Simple MAPI error code into a message for the user. */
#include "app/app_state.h"

#include <stdio.h>

enum { ERROR_NAME_LIMIT = 64, ERROR_MESSAGE_SIZE = 128, LAST_MAPI_ERROR_NAME = 25 };
enum { REREAD_FLAGS = 0x20 };

/* The read box shows the message again after a failed action. The old record is freed only
   when the new one has arrived, so the read box never holds a freed or null message. */
static void RereadCurrentMessage(void)
{
    if (!g_app.mapi.readMail)
        return;
    lpMapiMessage fresh = nullptr;
    ULONG result = g_app.mapi.readMail(g_app.session, (ULONG_PTR)g_app.mainWindow, g_app.foundMessageId,
                                       REREAD_FLAGS, 0, &fresh);
    if (result != SUCCESS_SUCCESS || !fresh)
        return;
    if (g_app.currentMessage && g_app.mapi.freeBuffer)
        g_app.mapi.freeBuffer(g_app.currentMessage);
    g_app.currentMessage = fresh;
}

void ShowMapiError(ULONG code)
{
    if (code == SUCCESS_SUCCESS)
        return;
    if (code == MAPI_E_USER_ABORT || code == MAPI_E_FAILURE) {
        RereadCurrentMessage();
        if (code == MAPI_E_USER_ABORT)
            return;
    }

    char name[ERROR_NAME_LIMIT] = "";
    char message[ERROR_MESSAGE_SIZE];
    /* Only ids 1 to 25 name Simple MAPI errors; other string ids hold other texts. */
    if (code <= LAST_MAPI_ERROR_NAME && LoadStringA(g_app.instance, code, name, sizeof name) > 0)
        snprintf(message, sizeof message, "Microsoft Mail returned the following error:\r\n          \"%s\"", name);
    else
        snprintf(message, sizeof message,
                 "Microsoft Mail returned an error, but it is unknown and undefined.  Sorry!");
    MessageBoxA(GetActiveWindow(), message, "Mailvane Cannot Perform Your Request", MB_ICONWARNING | MB_OK);
}
