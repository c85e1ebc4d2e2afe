/* OAuth 2.0 tokens for an account whose provider takes no password (RFC 6749, with PKCE, RFC
   7636): the code of a sign-in exchanged for tokens, and access tokens from the refresh token.
   The refresh token is kept in MVSTORE.INI encrypted for the Windows user; access tokens live in
   this process only, one per profile, shared by the session, its watch and the sending of mail. */
#ifndef MVSTORE_OAUTH_TOKENS_H
#define MVSTORE_OAUTH_TOKENS_H

#include "store/accounts/profiles.h"

#include <string>
#include <string_view>

enum TokenResult {
    TOKEN_OK,
    TOKEN_REFUSED, /* the provider refused the grant (or none is kept): the person must sign in again */
    TOKEN_FAILED   /* the provider was not reached or answered nonsense: try again later */
};

/* Exchanges the code of a sign-in (with the PKCE verifier and the redirect URI it was asked with)
   at profile.oauth.tokenUrl. On success the refresh token goes encrypted into
   profile.oauth.protectedRefresh, and the profile is saved (its being the default or not
   unchanged); the access token is kept for AccessToken. */
TokenResult ExchangeCode(Profile &profile, const std::string &code, const std::string &verifier,
                         const std::string &redirectUri, std::string &error);

/* An access token for the profile: the one kept while enough of its life is left, else a new one
   for the refresh token (a new refresh token in the answer replaces the one kept). With renew a
   new one is asked for in any case, once a server refused the one it was given: token then holds
   that refused token, and a newer one that another caller got meanwhile is taken instead of
   asking again. Callers at the same time share one request. On TOKEN_REFUSED the refresh token is
   no longer kept. */
TokenResult AccessToken(const Profile &profile, bool renew, std::string &token, std::string &error);

/* Forgets the access token kept for the profile (its sign-in is gone or replaced). */
void ForgetAccessToken(const std::string &profileName);

/* A token endpoint's answer (RFC 6749 5.1 and 5.2). */
struct TokenAnswer {
    std::string accessToken, tokenType, refreshToken;
    unsigned long expiresIn = 0; /* seconds; 0 when not said */
    std::string error, errorDescription;
};
/* Reads the answer; false with the reason when it is neither tokens nor an error, or a token
   holds what no token may (anything but printable ASCII). */
bool ParseTokenAnswer(std::string_view body, TokenAnswer &answer, std::string &why);

/* The largest answer of a token endpoint taken. */
const size_t TOKEN_ANSWER_LIMIT = 64 * 1024;

#endif
