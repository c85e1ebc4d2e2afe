/* The read walk as the program runs it. */
#ifndef MAILVANE_READ_MESSAGES_H
#define MAILVANE_READ_MESSAGES_H

#include "mail/mapi_binding.h"

/* OpenReadBox with the settings that hide its buttons; when the walk has shown every message
   the cycle shows (and records) the no-mail icon. Returns OpenReadBox's result. */
int ReadMessages(ULONG readMode, HWND owner, MessageIds &ids);

#endif
