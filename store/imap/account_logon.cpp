/* The log-on of an account with its password or its OAuth 2.0 token, for the session's
   connection, its refreshes, its watch and the sending of mail alike. */
#include "store/imap/account_logon.h"
#include "store/imap/oauth_tokens.h"

namespace {

enum Attempt { ATTEMPT_DONE, ATTEMPT_REFUSED, ATTEMPT_FAILED };

/* Tries with the access token, and once more with a renewed one when the server refused it:
   ATTEMPT_REFUSED when a new sign-in is needed. */
template <class Try> Attempt WithToken(const Profile &profile, Try attempt, std::string &error)
{
    std::string token;
    for (int round = 0; round < 2; round++) {
        TokenResult got = AccessToken(profile, round > 0, token, error);
        if (got != TOKEN_OK)
            return got == TOKEN_REFUSED ? ATTEMPT_REFUSED : ATTEMPT_FAILED;
        Attempt tried = attempt(token);
        if (tried != ATTEMPT_REFUSED)
            return tried;
    }
    error += " A new sign-in is needed.";
    return ATTEMPT_REFUSED;
}

} // namespace

bool SignsInWithToken(const Profile &profile)
{
    return !profile.oauth.tokenUrl.empty();
}

ImapLogonResult LogOnToAccount(ImapConnection &connection, const Profile &profile, const std::string &password)
{
    if (!SignsInWithToken(profile))
        return ImapLogOn(connection, profile.imap, password, profile.plainLogin);
    std::string error;
    Attempt attempt = WithToken(
        profile,
        [&](const std::string &token) {
            ImapLogonResult result = ImapLogOnWithToken(connection, profile.imap, token, profile.plainLogin);
            error = connection.error;
            return result == LOGON_DONE ? ATTEMPT_DONE : result == LOGON_REFUSED ? ATTEMPT_REFUSED : ATTEMPT_FAILED;
        },
        error);
    connection.error = error;
    return attempt == ATTEMPT_DONE ? LOGON_DONE : attempt == ATTEMPT_REFUSED ? LOGON_REFUSED : LOGON_FAILED;
}

SmtpResult SubmitForAccount(const Profile &profile, const ServerSettings &smtp, const std::string &password,
                            const std::string &from, const std::vector<std::string> &recipients,
                            const std::string &data, std::string &error)
{
    if (!SignsInWithToken(profile))
        return SmtpSubmit(smtp, password, profile.plainLogin, from, recipients, data, error);
    SmtpResult result = SMTP_FAILED;
    Attempt attempt = WithToken(
        profile,
        [&](const std::string &token) {
            result = SmtpSubmitWithToken(smtp, token, profile.plainLogin, from, recipients, data, error);
            return result == SMTP_LOGIN_REFUSED ? ATTEMPT_REFUSED : ATTEMPT_DONE;
        },
        error);
    return attempt == ATTEMPT_REFUSED ? SMTP_LOGIN_REFUSED : attempt == ATTEMPT_FAILED ? SMTP_FAILED : result;
}
