/* What the store asks the provider's sign-in page for: the secrets of one sign-in (the PKCE
   verifier and its challenge, the state) and the address the browser is sent to. */
#include "store/accounts/browser_sign_in.h"
#include "store/format/mime_text.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace {

/* base64url without padding, as PKCE and the state want it. */
std::string UrlSafe(const std::string &bytes)
{
    std::string text;
    for (char c : EncodeBase64(bytes)) {
        if (c == '+')
            text += '-';
        else if (c == '/')
            text += '_';
        else if (c != '=' && c != '\r' && c != '\n')
            text += c;
    }
    return text;
}

} // namespace

std::string RandomUrlSafe(size_t bytes)
{
    std::string random(bytes, '\0');
    if (BCryptGenRandom(nullptr, (PUCHAR)&random[0], (ULONG)bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return "";
    std::string text = UrlSafe(random);
    SecureZeroMemory(&random[0], random.size());
    return text;
}

std::string CodeChallengeOf(const std::string &verifier)
{
    BCRYPT_ALG_HANDLE algorithm;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return "";
    std::string digest(32, '\0');
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool made = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
                BCryptHashData(hash, (PUCHAR)verifier.data(), (ULONG)verifier.size(), 0) == 0 &&
                BCryptFinishHash(hash, (PUCHAR)&digest[0], (ULONG)digest.size(), 0) == 0;
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return made ? UrlSafe(digest) : "";
}

std::string AuthorizationUrl(const Profile &profile, const std::string &redirectUri, const std::string &state,
                             const std::string &challenge)
{
    std::vector<std::pair<const char *, std::string>> parameters = {
        { "response_type", "code" },  { "client_id", profile.oauth.clientId },
        { "redirect_uri", redirectUri }, { "scope", profile.oauth.scope },
        { "state", state },           { "code_challenge", challenge },
        { "code_challenge_method", "S256" },
    };
    /* The provider's page then asks only for the password of the account being set up. */
    if (!profile.address.empty())
        parameters.push_back({ "login_hint", profile.address });
    /* A provider may already put a query of its own in its address. */
    std::string url = profile.oauth.authorizeUrl;
    char joiner = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto &parameter : parameters) {
        url += joiner + std::string(parameter.first) + "=" + PercentEncode(parameter.second);
        joiner = '&';
    }
    return url;
}
