/* The provider's own autoconfiguration document, fetched over HTTPS through WinHTTP: first from
   autoconfig.DOMAIN, then from the domain's well-known place. Certificates are checked as for
   any site; a redirect is followed only to another HTTPS address; a document larger than
   AUTOCONFIG_LIMIT is refused. */
#include "store/accounts/discovery_steps.h"
#include "store/format/mime_text.h"
#include "store/platform/platform.h"
#include "store/platform/web.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>

namespace {

const unsigned long FETCH_DEADLINE_MS = 5000;
const int STEP_TIMEOUT_MS = 3000;
const int REDIRECTS_FOLLOWED = 3;

struct Fetched {
    bool ok = false;
    std::string body;
};

/* The body of what the request answered (status 200), or the HTTPS address it redirects to. */
enum Answer { ANSWER_BODY, ANSWER_REDIRECT, ANSWER_NONE };

Answer Read(HINTERNET request, const std::atomic<bool> &stop, std::string &body, std::wstring &location)
{
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX))
        return ANSWER_NONE;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        wchar_t where[2048];
        size = sizeof where;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, where, &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return ANSWER_NONE;
        location.assign(where, size / sizeof(wchar_t));
        return ANSWER_REDIRECT;
    }
    if (status != 200)
        return ANSWER_NONE;
    DWORD length = 0;
    size = sizeof length;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX) &&
        length > AUTOCONFIG_LIMIT)
        return ANSWER_NONE;
    char buffer[16384];
    for (DWORD got = 0;; body.append(buffer, got)) {
        if (stop || body.size() > AUTOCONFIG_LIMIT)
            return ANSWER_NONE;
        if (!WinHttpReadData(request, buffer, sizeof buffer, &got))
            return ANSWER_NONE;
        if (got == 0)
            return ANSWER_BODY;
    }
}

/* Runs on a thread of its own: WinHTTP's waits are bounded by its time-outs, not by the caller. */
void Fetch(const std::wstring &firstUrl, const std::atomic<bool> &stop, Fetched &fetched)
{
    WinHttpHandle session(WinHttpOpen(L"Mailvane", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session.h)
        return;
    WinHttpSetTimeouts(session.h, STEP_TIMEOUT_MS, STEP_TIMEOUT_MS, STEP_TIMEOUT_MS, STEP_TIMEOUT_MS);
    std::wstring url = firstUrl;
    for (int hop = 0; hop <= REDIRECTS_FOLLOWED && !stop; hop++) {
        WebAddress address;
        /* Only HTTPS, whatever a redirect says: a document over plain HTTP could come from anyone. */
        if (!SplitWebAddress(url, address) || !address.secure)
            return;
        WinHttpHandle connection(WinHttpConnect(session.h, address.host.c_str(), address.port, 0));
        if (!connection.h)
            return;
        WinHttpHandle request(WinHttpOpenRequest(connection.h, L"GET", address.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
        if (!request.h)
            return;
        /* Redirects are looked at here, so that none leads to plain HTTP. */
        DWORD features = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
        if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            stop || !WinHttpReceiveResponse(request.h, nullptr) || stop)
            return;
        std::wstring location;
        Answer answer = Read(request.h, stop, fetched.body, location);
        if (answer == ANSWER_BODY)
            fetched.ok = true;
        if (answer != ANSWER_REDIRECT)
            return;
        /* A path alone stays on the same host, over HTTPS still. */
        url = !location.empty() && location[0] == L'/' && (location.size() < 2 || location[1] != L'/')
                  ? L"https://" + address.host + L":" + std::to_wstring(address.port) + location
                  : location;
    }
}

/* The document at the URL, or false when there is none to take (or the wait was given up). */
WorkEnd FetchDocument(const std::string &url, const std::atomic<bool> &cancel, std::string &body)
{
    auto fetched = std::make_shared<Fetched>();
    std::wstring wide = Utf8ToWide(url);
    WorkEnd end = RunWithin([fetched, wide](const std::atomic<bool> &stop) { Fetch(wide, stop, *fetched); },
                            FETCH_DEADLINE_MS, cancel);
    if (end == WORK_DONE && fetched->ok)
        body.swap(fetched->body);
    return end;
}

} // namespace

DiscoveryOutcome FindByAutoconfig(const AddressParts &address, const std::atomic<bool> &cancel, FoundServers &found)
{
    const std::string urls[] = {
        "https://autoconfig." + address.domain + "/mail/config-v1.1.xml?emailaddress=" + PercentEncode(address.whole),
        "https://" + address.domain + "/.well-known/autoconfig/mail/config-v1.1.xml",
    };
    for (const auto &url : urls) {
        std::string body;
        if (FetchDocument(url, cancel, body) == WORK_CANCELLED)
            return DISCOVERY_CANCELLED;
        FoundServers candidate;
        if (!body.empty() && ParseAutoconfig(body, address, candidate)) {
            found = candidate;
            return DISCOVERY_FOUND;
        }
    }
    return DISCOVERY_NOTHING_FOUND;
}
