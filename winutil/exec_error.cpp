/* ShowExecError: explains to the user why an attachment's program could not be started. */
#include "winutil/exec_error.h"
#include "resources/resource.h"

#include <stdio.h>

enum { EXEC_TEXT_LIMIT = 64, EXEC_MESSAGE_SIZE = 256 };

void ShowExecError(UINT code)
{
    char text[EXEC_TEXT_LIMIT] = "";
    char message[EXEC_MESSAGE_SIZE];
    /* The string table is the program's own, in its executable image. */
    if (code < 32 && LoadStringA(GetModuleHandleA(nullptr), IDS_EXEC_ERROR_BASE + code, text, sizeof text) > 0)
        snprintf(message, sizeof message,
                 "An Error %d occured executing attachemnt:\r\n          \"%s\"\r\n      SAVE attachment instead.",
                 (int)code, text);
    else
        snprintf(message, sizeof message,
                 "Cannot Execute the attachment, an undefined error: %d occurred. SAVE attachment instead.",
                 (int)code);
    MessageBoxA(GetActiveWindow(), message, "Mailvane Cannot Perform Your Request", MB_ICONEXCLAMATION);
}
