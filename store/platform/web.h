/* What the store's HTTPS clients (the provider's autoconfiguration, OAuth 2.0 tokens) share: a
   WinHTTP handle closed when it goes out of scope, and an address cut into the parts WinHTTP
   asks for. */
#ifndef MVSTORE_WEB_H
#define MVSTORE_WEB_H

#include <windows.h>
#include <winhttp.h>

#include <string>

struct WinHttpHandle {
    HINTERNET h;
    explicit WinHttpHandle(HINTERNET handle) : h(handle) {}
    ~WinHttpHandle()
    {
        if (h)
            WinHttpCloseHandle(h);
    }
    WinHttpHandle(const WinHttpHandle &) = delete;
    WinHttpHandle &operator=(const WinHttpHandle &) = delete;
};

/* An HTTP or HTTPS address as WinHTTP connects to it: the path keeps its query. */
struct WebAddress {
    std::wstring host, path;
    INTERNET_PORT port = 0;
    bool secure = false; /* HTTPS */
    bool http = false;   /* HTTP or HTTPS at all */
};
/* False when the address cannot be read. */
bool SplitWebAddress(const std::wstring &url, WebAddress &address);

#endif
