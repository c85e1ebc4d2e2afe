/* ShowMapiError: the one place that turns a Simple MAPI error code into a message for the user. */
#ifndef MAILVANE_MAPI_ERROR_H
#define MAILVANE_MAPI_ERROR_H

#include "mail/mapi_binding.h"

/* The message a read box shows, which a failed action on it reads again. */
struct ShownMessage {
    lpMapiMessage *message; /* replaced by the fresh record when the read succeeds */
    const char *messageId;
    HWND mainWindow;
};

/* Shows the box for a non-zero code; a user abort (the cancelled send form) shows none. For a
   user abort or a general failure, shown (when given) is read again first. */
void ShowMapiError(ULONG code, ShownMessage *shown);

#endif
