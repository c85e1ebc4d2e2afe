/* The messages of OAUTHBEARER and XOAUTH2: built from plain values, and the server's reason for a
   refusal read from hostile bytes. */
#include "store/imap/token_sasl.h"
#include "store/imap/json_reader.h"
#include "store/format/mime_text.h"

#include <algorithm>

namespace {

// True for any byte below 0x20 or DEL; bytes of 0x80 and up pass, so UTF-8 user names are kept,
// while a CR, LF or 0x01 that could fake a separator is caught.
bool HasControl(const std::string &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
}

/* A name in the GS2 header: "," and "=" written as =2C and =3D (RFC 5801). */
std::string SaslName(const std::string &user)
{
    std::string out;
    // For example "a,b=c" becomes "a=2Cb=3Dc", so the user name cannot end the GS2 header early.
    for (char c : user)
        out += c == ',' ? "=2C" : c == '=' ? "=3D" : std::string(1, c);
    return out;
}

} // namespace

// NONE only when the server offers neither mechanism.
TokenMechanism ChooseTokenMechanism(bool oauthBearer, bool xoauth2)
{
    return oauthBearer ? TOKEN_MECHANISM_OAUTHBEARER : xoauth2 ? TOKEN_MECHANISM_XOAUTH2 : TOKEN_MECHANISM_NONE;
}

const char *TokenMechanismName(TokenMechanism mechanism)
{
    return mechanism == TOKEN_MECHANISM_OAUTHBEARER ? "OAUTHBEARER" : "XOAUTH2";
}

std::string Base64Line(const std::string &bytes)
{
    std::string encoded = EncodeBase64(bytes);
    // Strips every CR and LF from the encoding, so the response goes out as a single command line.
    encoded.erase(std::remove_if(encoded.begin(), encoded.end(), [](char c) { return c == '\r' || c == '\n'; }),
                  encoded.end());
    return encoded;
}

bool TokenResponse(TokenMechanism mechanism, const std::string &user, const std::string &token,
                   const std::string &host, unsigned short port, std::string &encoded)
{
    // An empty token is refused too, as the server would only turn it down.
    if (HasControl(user) || HasControl(token) || HasControl(host) || token.empty())
        return false;
    const char separator = '\x01';
    // Each key=value pair ends with 0x01, and the two closing 0x01 bytes end the message.
    // OAUTHBEARER starts with the GS2 header "n,a=user,", while XOAUTH2 starts with "user=".
    std::string message = mechanism == TOKEN_MECHANISM_OAUTHBEARER
                              ? "n,a=" + SaslName(user) + "," + separator + "host=" + host + separator +
                                    "port=" + std::to_string(port) + separator
                              : "user=" + user + separator;
    message += "auth=Bearer " + token + separator + separator;
    encoded = Base64Line(message);
    return true;
}

std::string TokenRefusalStatus(const std::string &challenge)
{
    // Base64 takes 4 characters per 3 bytes plus padding, so a longer challenge could not decode
    // within JSON_LIMIT and is dropped before decoding.
    if (challenge.size() > JSON_LIMIT * 4 / 3 + 4)
        return std::string();
    std::map<std::string, JsonMember> members;
    std::string error;
    if (!ReadJsonObject(DecodeBase64(challenge), members, error))
        return std::string();
    auto status = members.find("status");
    if (status == members.end() || status->second.kind != JsonMember::STRING || status->second.text.size() > 64)
        return std::string();
    const std::string &text = status->second.text;
    // Only printable ASCII with no space is returned, so the status can go straight into an error
    // text.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
        return std::string();
    return text;
}

const char *TokenFailureAnswer(TokenMechanism mechanism)
{
    return mechanism == TOKEN_MECHANISM_OAUTHBEARER ? "AQ==" : "";
}
