/* ShowMapiError: the one place that turns a Simple MAPI error code into a message for the user. */
#include "mail/mapi_error.h"
#include "mail/mail_session.h"
#include "resources/resource.h"

#include <stdio.h>

enum { ERROR_NAME_LIMIT = 64, ERROR_MESSAGE_SIZE = 128, LAST_MAPI_ERROR_NAME = 25 };
enum { REREAD_FLAGS = 0x20 };

/* The old record is freed only when the new one has arrived, so the read box never holds a
   freed or null message. */
static void RereadShownMessage(ShownMessage &shown)
{
    if (!g_mapi.api.readMail)
        return;
    lpMapiMessage fresh = nullptr;
    ULONG result = g_mapi.api.readMail(g_session.handle, (ULONG_PTR)shown.mainWindow, (LPSTR)shown.messageId,
                                       REREAD_FLAGS, 0, &fresh);
    if (result != SUCCESS_SUCCESS || !fresh)
        return;
    if (*shown.message && g_mapi.api.freeBuffer)
        g_mapi.api.freeBuffer(*shown.message);
    *shown.message = fresh;
}

void ShowMapiError(ULONG code, ShownMessage *shown)
{
    if (code == SUCCESS_SUCCESS)
        return;
    if (code == MAPI_E_USER_ABORT || code == MAPI_E_FAILURE) {
        if (shown)
            RereadShownMessage(*shown);
        if (code == MAPI_E_USER_ABORT)
            return;
    }

    char name[ERROR_NAME_LIMIT] = "";
    char message[ERROR_MESSAGE_SIZE];
    /* Only ids 1 to 25 name Simple MAPI errors; other string ids hold other texts. The string
       table is the program's own, in its executable image. */
    if (code <= LAST_MAPI_ERROR_NAME && LoadStringA(GetModuleHandleA(nullptr), IDS_MAPI_ERROR_BASE + code, name, sizeof name) > 0)
        snprintf(message, sizeof message, "Microsoft Mail returned the following error:\r\n          \"%s\"", name);
    else
        snprintf(message, sizeof message,
                 "Microsoft Mail returned an error, but it is unknown and undefined.  Sorry!");
    MessageBoxA(GetActiveWindow(), message, "Mailvane Cannot Perform Your Request", MB_ICONWARNING | MB_OK);
}
