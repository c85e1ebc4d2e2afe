/* The SASL mechanisms that carry an OAuth 2.0 access token, for IMAP and SMTP alike:
   OAUTHBEARER (RFC 7628) and the older XOAUTH2 that some providers still ask for. */
#ifndef MVSTORE_TOKEN_SASL_H
#define MVSTORE_TOKEN_SASL_H

#include <string>

enum TokenMechanism { TOKEN_MECHANISM_NONE, TOKEN_MECHANISM_OAUTHBEARER, TOKEN_MECHANISM_XOAUTH2 };

/* The mechanism to use of those offered: OAUTHBEARER, the standard one, when both are. */
TokenMechanism ChooseTokenMechanism(bool oauthBearer, bool xoauth2);
const char *TokenMechanismName(TokenMechanism mechanism);

/* The client's first (and only) response, base64 on one line: the user, the server's host and
   port (OAUTHBEARER) and the token. False when a value holds what would break the message's
   framing (a control character). */
bool TokenResponse(TokenMechanism mechanism, const std::string &user, const std::string &token,
                   const std::string &host, unsigned short port, std::string &encoded);

/* The server's challenge after a refused token (base64 JSON, {"status":"invalid_token",...}): its
   status, as printable text of at most 64 characters, or "" when it cannot be read. */
std::string TokenRefusalStatus(const std::string &challenge);

/* What ends an exchange the server failed, base64 as sent: OAUTHBEARER's %x01, XOAUTH2's
   empty response. */
const char *TokenFailureAnswer(TokenMechanism mechanism);

/* Base64 on one line, as SASL sends it. */
std::string Base64Line(const std::string &bytes);

#endif
