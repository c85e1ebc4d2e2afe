/* The token client: form-encoded POSTs to the provider's token endpoint through WinHTTP, over
   HTTPS (plain HTTP only to this machine), each within a deadline and with its answer bounded;
   and the access tokens of this process, one per profile, behind a lock of their own. */
#include "store/imap/oauth_tokens.h"
#include "store/imap/json_reader.h"
#include "store/format/mime_text.h"
#include "store/platform/platform.h"
#include "store/platform/web.h"

#include <windows.h>
#include <winhttp.h>

#include <ctype.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

/* A token request with its answer, whatever the provider trickles. */
const unsigned long TOKEN_DEADLINE_MS = 15 * 1000;
/* An access token whose answer did not say how long it lives is taken for this long; a server
   that refuses it sooner has it renewed. */
const unsigned long long UNSAID_LIFE_MS = 60 * 60 * 1000;
/* A token is renewed before its end by a fifth of its life, at least this much. */
const unsigned long long RENEWAL_MARGIN_MS = 60 * 1000;

unsigned long TokenDeadline()
{
    unsigned long deadline = TOKEN_DEADLINE_MS;
    TimeFromEnvironment("MVSTORE_TOKEN_DEADLINE_MS", deadline);
    return deadline;
}

bool Printable(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

/* A text of the provider's, fit to show: printable and short. */
std::string Shown(const std::string &text)
{
    std::string shown;
    for (char c : text.substr(0, 200))
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    return shown;
}

/* One request, shared by the thread that makes it and the caller that may stop waiting for it. */
struct Post {
    WebAddress address;
    std::string form;
    unsigned long deadlineMs = 0;
    std::atomic<bool> stop{ false };
    DWORD status = 0;
    std::string body, error;
};

bool ReadBody(HINTERNET request, Post &post, ULONGLONG started)
{
    DWORD length = 0, size = sizeof length;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX) &&
        length > TOKEN_ANSWER_LIMIT) {
        post.error = "The provider's answer is too large.";
        return false;
    }
    char buffer[8192];
    for (DWORD got = 0;; post.body.append(buffer, got)) {
        if (post.body.size() > TOKEN_ANSWER_LIMIT) {
            post.error = "The provider's answer is too large.";
            return false;
        }
        if (post.stop || GetTickCount64() - started > post.deadlineMs) {
            post.error = "The provider did not answer in time.";
            return false;
        }
        if (!WinHttpReadData(request, buffer, sizeof buffer, &got)) {
            post.error = "The provider's answer broke off.";
            return false;
        }
        if (got == 0)
            return true;
    }
}

/* Runs on a thread of its own: WinHTTP's waits end by its time-outs, not by the caller's. */
void Send(Post &post)
{
    ULONGLONG started = GetTickCount64();
    WinHttpHandle session(WinHttpOpen(L"Mailvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    post.error = "The provider's token service was not reached.";
    if (!session.h)
        return;
    int timeout = (int)post.deadlineMs;
    WinHttpSetTimeouts(session.h, timeout, timeout, timeout, timeout);
    WinHttpHandle connection(WinHttpConnect(session.h, post.address.host.c_str(), post.address.port, 0));
    WinHttpHandle request(connection.h ? WinHttpOpenRequest(connection.h, L"POST", post.address.path.c_str(), nullptr,
                                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                     post.address.secure ? WINHTTP_FLAG_SECURE : 0)
                                : nullptr);
    if (!request.h)
        return;
    /* A token endpoint that sends the code or the secret on elsewhere is not followed. */
    DWORD features = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    const wchar_t headers[] = L"Content-Type: application/x-www-form-urlencoded\r\nAccept: application/json\r\n";
    if (!WinHttpSendRequest(request.h, headers, (DWORD)-1L, (void *)post.form.data(), (DWORD)post.form.size(),
                            (DWORD)post.form.size(), 0) ||
        post.stop || !WinHttpReceiveResponse(request.h, nullptr) || post.stop)
        return;
    DWORD size = sizeof post.status;
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &post.status, &size, WINHTTP_NO_HEADER_INDEX))
        return;
    post.error.clear();
    if (!ReadBody(request.h, post, started))
        post.status = 0;
}

DWORD PostThread(void *parameter)
{
    /* The thread holds the request until it ends, whether anyone still waits for it or not. */
    std::unique_ptr<std::shared_ptr<Post>> held((std::shared_ptr<Post> *)parameter);
    Send(**held);
    return 0;
}

/* Where a token endpoint may be: HTTPS, or plain HTTP to this machine (a test's provider). */
bool SplitUrl(const std::string &url, Post &post, std::string &error)
{
    WebAddress &address = post.address;
    if (!SplitWebAddress(Utf8ToWide(url), address) || !address.http) {
        error = "The provider's token address cannot be read.";
        return false;
    }
    bool loopback = address.host == L"127.0.0.1" || address.host == L"localhost" || address.host == L"::1" ||
                    address.host == L"[::1]";
    if (!address.secure && !loopback) {
        error = "The provider's token address is not HTTPS.";
        return false;
    }
    return true;
}

/* The request's answer: its status and body, or false with the reason. The caller waits at most
   the deadline (and gives up at a person's cancel), the request's thread is then left to end by
   its own time-outs. */
bool PostForm(const std::string &url, const std::string &form, DWORD &status, std::string &body, std::string &error)
{
    auto post = std::make_shared<Post>();
    if (!SplitUrl(url, *post, error))
        return false;
    post->form = form;
    post->deadlineMs = TokenDeadline();
    auto *handed = new std::shared_ptr<Post>(post);
    HANDLE thread = StartStoreThread(PostThread, handed, 0);
    if (!thread) {
        delete handed;
        error = "The provider's token service was not reached.";
        return false;
    }
    ULONGLONG until = GetTickCount64() + post->deadlineMs;
    bool ended = false;
    for (ULONGLONG now; !ended && !ThreadCancelled() && (now = GetTickCount64()) < until;)
        ended = WaitForSingleObject(thread, (DWORD)std::min<ULONGLONG>(until - now, 100)) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (!ended) {
        post->stop = true;
        error = ThreadCancelled() ? "The sign-in was cancelled." : "The provider did not answer in time.";
        return false;
    }
    status = post->status;
    body.swap(post->body);
    error = post->error;
    return status != 0;
}

std::string Form(std::initializer_list<std::pair<const char *, std::string>> fields)
{
    std::string form;
    for (const auto &field : fields)
        if (!field.second.empty())
            form += (form.empty() ? "" : "&") + std::string(field.first) + "=" + PercentEncode(field.second);
    return form;
}

/* A request to the token endpoint: TOKEN_OK with the tokens, TOKEN_REFUSED when the provider
   refused the grant (invalid_grant), TOKEN_FAILED for anything else. */
TokenResult RequestTokens(const Profile &profile, std::initializer_list<std::pair<const char *, std::string>> grant,
                          TokenAnswer &answer, std::string &error)
{
    std::string form = Form(grant);
    std::string client = Form({ { "client_id", profile.oauth.clientId }, { "client_secret", profile.oauth.clientSecret } });
    if (!client.empty())
        form += "&" + client;
    DWORD status = 0;
    std::string body, why;
    if (!PostForm(profile.oauth.tokenUrl, form, status, body, error))
        return TOKEN_FAILED;
    /* RFC 6749 5.2: an error is answered 400 (401 for the client), its reason in the JSON. */
    if (status != 200 && status != 400 && status != 401) {
        error = "The provider's token service answered HTTP " + std::to_string(status) + ".";
        return TOKEN_FAILED;
    }
    if (!ParseTokenAnswer(body, answer, why)) {
        error = "The provider's answer cannot be read: " + why + ".";
        return TOKEN_FAILED;
    }
    if (!answer.error.empty()) {
        error = "The provider refused (" + Shown(answer.error) + ")" +
                (answer.errorDescription.empty() ? "" : ": " + Shown(answer.errorDescription)) + ".";
        return answer.error == "invalid_grant" ? TOKEN_REFUSED : TOKEN_FAILED;
    }
    if (status != 200 || answer.accessToken.empty()) {
        error = "The provider's answer holds no access token.";
        return TOKEN_FAILED;
    }
    return TOKEN_OK;
}

/* What this process knows of a profile's tokens. */
struct Kept {
    std::string tokenUrl, clientId; /* what they were got from */
    std::string access;
    ULONGLONG gotAt = 0, lifeMs = 0;
    std::string refresh;    /* "" until read from the profile */
    std::string refreshHex; /* how it is kept in MVSTORE.INI */
    bool refreshing = false;
    unsigned long rounds = 0;  /* requests ended */
    unsigned long signIns = 0; /* a request begun before another sign-in has nothing to say */
    TokenResult outcome = TOKEN_OK;
    std::string outcomeError;
};

std::mutex g_lock; /* guards g_kept */
std::condition_variable g_roundEnded;
std::map<std::string, Kept> g_kept; /* by lower-case profile name; never erased, so references hold */

std::string KeyOf(const std::string &name)
{
    std::string key = name;
    for (char &c : key)
        c = (char)tolower((unsigned char)c);
    return key;
}

void Reset(Kept &kept)
{
    kept.access.clear();
    kept.refresh.clear();
    kept.refreshHex.clear();
    kept.signIns++;
}

Kept &KeptFor(const Profile &profile)
{
    Kept &kept = g_kept[KeyOf(profile.name)];
    if (kept.tokenUrl != profile.oauth.tokenUrl || kept.clientId != profile.oauth.clientId) {
        Reset(kept);
        kept.tokenUrl = profile.oauth.tokenUrl;
        kept.clientId = profile.oauth.clientId;
    }
    return kept;
}

bool Fresh(const Kept &kept)
{
    ULONGLONG margin = std::min(std::max(kept.lifeMs / 5, RENEWAL_MARGIN_MS), kept.lifeMs / 2);
    return !kept.access.empty() && GetTickCount64() - kept.gotAt + margin < kept.lifeMs;
}

void KeepAccess(Kept &kept, const TokenAnswer &answer)
{
    kept.access = answer.accessToken;
    kept.gotAt = GetTickCount64();
    kept.lifeMs = answer.expiresIn ? answer.expiresIn * 1000ull : UNSAID_LIFE_MS;
}

/* The profile as MVSTORE.INI holds it now, when it is there and signs in at the same provider:
   a session's copy may be older than a refresh token another thread or process received. */
bool StoredProfile(const Profile &profile, Profile &stored)
{
    return !profile.name.empty() && FindProfile(profile.name, stored) &&
           lstrcmpiA(stored.name.c_str(), profile.name.c_str()) == 0 &&
           stored.oauth.tokenUrl == profile.oauth.tokenUrl;
}

/* Writes the refresh token (its encrypted hex, "" for none) into the profile kept, unless what
   is kept is no longer the one replaced (a sign-in meanwhile). */
void StoreRefresh(const Profile &profile, const std::string &replacedHex, const std::string &hex)
{
    Profile stored;
    if (StoredProfile(profile, stored) && stored.oauth.protectedRefresh == replacedHex) {
        stored.oauth.protectedRefresh = hex;
        if (!SaveProfile(stored, false))
            OutputDebugStringA(("MVSTORE: " + profile.name + ": the refresh token cannot be kept\n").c_str());
    }
}

/* The refresh token to use: the one this process has, else the profile's. */
TokenResult RefreshTokenOf(const Profile &profile, Kept &kept, std::string &error)
{
    if (!kept.refresh.empty())
        return TOKEN_OK;
    Profile stored;
    std::string hex = StoredProfile(profile, stored) ? stored.oauth.protectedRefresh : profile.oauth.protectedRefresh;
    if (hex.empty()) {
        error = "The account is not signed in: a new sign-in is needed.";
        return TOKEN_REFUSED;
    }
    if (!UnprotectPassword(hex, kept.refresh) || kept.refresh.empty()) {
        kept.refresh.clear();
        error = "The account's sign-in cannot be read here: a new sign-in is needed.";
        return TOKEN_REFUSED;
    }
    kept.refreshHex = hex;
    return TOKEN_OK;
}

/* Waits for the request another caller makes to end; false when it did not in time. */
bool AwaitRound(std::unique_lock<std::mutex> &guard, Kept &kept)
{
    unsigned long round = kept.rounds;
    ULONGLONG until = GetTickCount64() + TokenDeadline() + 5000;
    while (kept.rounds == round && !ThreadCancelled() && GetTickCount64() < until)
        g_roundEnded.wait_for(guard, std::chrono::milliseconds(100));
    return kept.rounds != round;
}

} // namespace

bool ParseTokenAnswer(std::string_view body, TokenAnswer &answer, std::string &why)
{
    answer = TokenAnswer();
    std::map<std::string, JsonMember> members;
    if (!ReadJsonObject(body, members, why))
        return false;
    auto text = [&](const char *name, std::string &into) {
        auto found = members.find(name);
        if (found == members.end() || (found->second.kind == JsonMember::LITERAL && found->second.text == "null"))
            return true;
        if (found->second.kind != JsonMember::STRING) {
            why = std::string(name) + " is not a string";
            return false;
        }
        into = found->second.text;
        return true;
    };
    if (!text("error", answer.error) || !text("error_description", answer.errorDescription))
        return false;
    if (!answer.error.empty())
        return true;
    if (!text("access_token", answer.accessToken) || !text("token_type", answer.tokenType) ||
        !text("refresh_token", answer.refreshToken))
        return false;
    if (answer.accessToken.empty()) {
        why = "it holds no access token";
        return false;
    }
    if (!Printable(answer.accessToken) || !Printable(answer.refreshToken) || answer.accessToken.find(' ') != std::string::npos) {
        why = "a token holds characters no token has";
        return false;
    }
    if (!answer.tokenType.empty() && lstrcmpiA(answer.tokenType.c_str(), "Bearer") != 0) {
        why = "the token is not a bearer token";
        return false;
    }
    /* Some providers write the number as a string. */
    auto expires = members.find("expires_in");
    if (expires != members.end() && (expires->second.kind == JsonMember::NUMBER || expires->second.kind == JsonMember::STRING) &&
        !DecimalNumber(expires->second.text, answer.expiresIn)) {
        why = "expires_in is not a number of seconds";
        return false;
    }
    return true;
}

TokenResult ExchangeCode(Profile &profile, const std::string &code, const std::string &verifier,
                         const std::string &redirectUri, std::string &error)
{
    TokenAnswer answer;
    TokenResult result = RequestTokens(profile,
                                       { { "grant_type", "authorization_code" },
                                         { "code", code },
                                         { "redirect_uri", redirectUri },
                                         { "code_verifier", verifier } },
                                       answer, error);
    if (result != TOKEN_OK)
        return result;
    std::string hex;
    if (!answer.refreshToken.empty() && !ProtectPassword(answer.refreshToken, hex)) {
        error = "The sign-in cannot be kept encrypted.";
        return TOKEN_FAILED;
    }
    profile.oauth.protectedRefresh = hex;
    if (!SaveProfile(profile, false)) {
        error = "The sign-in cannot be kept in " + StoreIniPath() + ".";
        return TOKEN_FAILED;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    Kept &kept = KeptFor(profile);
    Reset(kept);
    KeepAccess(kept, answer);
    kept.refresh = answer.refreshToken;
    kept.refreshHex = hex;
    return TOKEN_OK;
}

TokenResult AccessToken(const Profile &profile, bool renew, std::string &token, std::string &error)
{
    std::string refused = renew ? token : std::string();
    token.clear();
    std::unique_lock<std::mutex> guard(g_lock);
    Kept &kept = KeptFor(profile);
    while (kept.refreshing) {
        if (!AwaitRound(guard, kept)) {
            error = "The provider did not answer in time.";
            return TOKEN_FAILED;
        }
        if (kept.outcome != TOKEN_OK) {
            error = kept.outcomeError;
            return kept.outcome;
        }
    }
    if (Fresh(kept) && (!renew || kept.access != refused)) {
        token = kept.access;
        return TOKEN_OK;
    }
    TokenResult result = RefreshTokenOf(profile, kept, error);
    if (result != TOKEN_OK)
        return result;
    std::string refreshToken = kept.refresh, refreshHex = kept.refreshHex;
    unsigned long signIns = kept.signIns;
    kept.refreshing = true;
    guard.unlock();
    TokenAnswer answer;
    result = RequestTokens(profile,
                           { { "grant_type", "refresh_token" },
                             { "refresh_token", refreshToken },
                             { "scope", profile.oauth.scope } },
                           answer, error);
    guard.lock();
    kept.refreshing = false;
    kept.rounds++;
    kept.outcome = result;
    kept.outcomeError = error;
    if (kept.signIns == signIns && result == TOKEN_OK) {
        KeepAccess(kept, answer);
        std::string hex;
        if (!answer.refreshToken.empty() && answer.refreshToken != refreshToken &&
            ProtectPassword(answer.refreshToken, hex)) {
            StoreRefresh(profile, refreshHex, hex);
            kept.refresh = answer.refreshToken;
            kept.refreshHex = hex;
        }
    } else if (kept.signIns == signIns && result == TOKEN_REFUSED) {
        StoreRefresh(profile, refreshHex, std::string());
        Reset(kept);
        error += " A new sign-in is needed.";
        kept.outcomeError = error;
    }
    g_roundEnded.notify_all();
    if (result == TOKEN_OK)
        token = answer.accessToken;
    return result;
}

void ForgetAccessToken(const std::string &profileName)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_kept.find(KeyOf(profileName));
    if (found != g_kept.end())
        Reset(found->second);
}
