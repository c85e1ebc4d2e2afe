/* Submission of a message to an SMTP server (RFC 6409): TLS at once or through STARTTLS, AUTH
   with the account's password or token, the envelope, and the message with its lines dot-stuffed. */
#ifndef MVSTORE_SMTP_CLIENT_H
#define MVSTORE_SMTP_CLIENT_H

#include "store/accounts/profiles.h"

#include <string>
#include <vector>

enum SmtpResult {
    SMTP_SENT,
    SMTP_LOGIN_REFUSED,     /* user, password or token refused */
    SMTP_RECIPIENT_REFUSED, /* the server would take no mail for a recipient */
    SMTP_FAILED             /* anything else; the reason in error */
};

SmtpResult SmtpSubmit(const ServerSettings &server, const std::string &password, bool allowPlain,
                      const std::string &from, const std::vector<std::string> &recipients, const std::string &data,
                      std::string &error);
/* The same signed in with an OAuth 2.0 access token (AUTH OAUTHBEARER, else XOAUTH2, as the
   server offers); SMTP_LOGIN_REFUSED when the server refused the token, which a renewed one may
   pass. */
SmtpResult SmtpSubmitWithToken(const ServerSettings &server, const std::string &token, bool allowPlain,
                               const std::string &from, const std::vector<std::string> &recipients,
                               const std::string &data, std::string &error);

/* Connects, secures the connection (TLS, or STARTTLS which the server must offer) and greets the
   server within allowedMs, then says goodbye: whether a server that offers encryption answers
   there. */
bool SmtpProbe(const ServerSettings &server, unsigned long allowedMs, std::string &error);

#endif
