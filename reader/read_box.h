/* The read box: the walk over new messages. */
#ifndef MAILVANE_READ_BOX_H
#define MAILVANE_READ_BOX_H
#include "mail/mapi_binding.h"
/* Walks the messages (unread only for MAPI_UNREAD_ONLY) with the caller's message IDs; returns
   non-zero when every message was shown, 0 when the user cancelled. */
int OpenReadBox(ULONG readMode, HWND owner, MessageIds &ids);
#endif
