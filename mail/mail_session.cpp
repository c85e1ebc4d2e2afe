/* The mail session: log-on and log-off through the bound Simple MAPI library. */
#include "mail/mail_session.h"

enum { LOGON_FLAGS = MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_FORCE_DOWNLOAD };

MailSession g_session;

ULONG LogOnMail(HWND owner, const char *profileName, const char *password)
{
    ULONG result = g_mapi.api.logon((ULONG_PTR)owner, (LPSTR)profileName, (LPSTR)password, LOGON_FLAGS, 0,
                                    &g_session.handle);
    if (result == SUCCESS_SUCCESS)
        g_session.loggedOn = 1;
    return result;
}

ULONG LogOffMail(HWND owner)
{
    if (!g_mapi.api.logoff)
        return MAPI_E_FAILURE;
    ULONG result = g_mapi.api.logoff(g_session.handle, (ULONG_PTR)owner, 0, 0);
    if (result == SUCCESS_SUCCESS)
        g_session.loggedOn = 0;
    return result;
}
