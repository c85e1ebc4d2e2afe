/* Signing in to an account's servers as its profile says: with the password, or where the
   provider takes no password with an OAuth 2.0 access token, renewed once when a server refuses
   it. */
#ifndef MVSTORE_ACCOUNT_LOGON_H
#define MVSTORE_ACCOUNT_LOGON_H

#include "store/imap/imap_client.h"
#include "store/imap/smtp_client.h"
#include "store/accounts/profiles.h"

#include <string>
#include <vector>

/* True when the profile signs in with OAuth 2.0 rather than a password. */
bool SignsInWithToken(const Profile &profile);

/* Logs on to the profile's IMAP server (profile.imap, as its user). With a token a refusal is
   LOGON_REFUSED only when a new sign-in is needed: the provider refused the refresh token (or
   none is kept), or the server refused a renewed access token too; the error then says so. */
ImapLogonResult LogOnToAccount(ImapConnection &connection, const Profile &profile, const std::string &password);

/* Submits through the SMTP server given (the profile's, its user filled in), signed in the same
   way; SMTP_LOGIN_REFUSED as above. */
SmtpResult SubmitForAccount(const Profile &profile, const ServerSettings &smtp, const std::string &password,
                            const std::string &from, const std::vector<std::string> &recipients,
                            const std::string &data, std::string &error);

#endif
