/* The mail session: log-on and log-off through the bound Simple MAPI library. */
#ifndef MAILVANE_MAIL_SESSION_H
#define MAILVANE_MAIL_SESSION_H

#include "mail/mapi_binding.h"

/* Written by LogOnMail and LogOffMail only. After a log-off the handle stays (stale); nothing
   may use it until the next log-on succeeds. */
struct MailSession {
    LHANDLE handle;
    int loggedOn;
};
extern MailSession g_session;

/* MAPILogon with the mail system's own log-on dialog allowed; Simple MAPI's result. */
ULONG LogOnMail(HWND owner, const char *profileName, const char *password);
/* MAPILogoff of the session held, made even without one; Simple MAPI's result. */
ULONG LogOffMail(HWND owner);

#endif
