/* WinHTTP's address parts and the escaping of values, for the store's HTTPS clients. */
#include "store/platform/web.h"

#include <ctype.h>

bool SplitWebAddress(const std::wstring &url, WebAddress &address)
{
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    wchar_t host[256], path[2048];
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    parts.dwExtraInfoLength = 1; /* the query stays with the path */
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), (DWORD)url.size(), 0, &parts))
        return false;
    address.host.assign(host, parts.dwHostNameLength);
    address.path.assign(path, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo)
        address.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.path.empty())
        address.path = L"/";
    address.port = parts.nPort;
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    address.http = address.secure || parts.nScheme == INTERNET_SCHEME_HTTP;
    return true;
}
