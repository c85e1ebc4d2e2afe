/* The listener on loopback that the browser comes back to with the provider's answer. Whatever
   connects is hostile until it shows otherwise: any local program can reach the port, and a page
   open in the browser can make it send requests there. */
/* Winsock's header before any that brings windows.h. */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "store/accounts/accounts_ui.h"
#include "store/accounts/browser_sign_in.h"
#include "store/platform/platform.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <vector>

namespace {

/* A browser's request for the redirect is a line and a dozen headers: well under this. */
const size_t LARGEST_REQUEST = 8 * 1024;
/* A connection brings its whole request within this time, or goes. */
const DWORD REQUEST_MS = 5000;
/* Browsers open spare connections that may never carry a request; a few at once are served side
   by side, and the oldest makes room for a new one. */
const size_t MOST_CONNECTIONS = 8;
/* Requests that are not the answer (a page probing the port, a browser asking for an icon) are
   turned away this many times before the wait gives up. */
const int MOST_STRAY_REQUESTS = 32;
/* How soon Cancel and the deadline are seen. */
const long SLICE_MS = 50;
/* The provider's own words are shown to the person: printable, and not a page of them. */
const size_t LONGEST_PROVIDER_WORDS = 300;

struct Connection {
    SOCKET socket = INVALID_SOCKET;
    DWORD opened = 0;
    std::string request;
    size_t scanned = 0; /* where the search for the end of the headers goes on */
};

/* What the request of the redirect carries. */
struct Redirect {
    std::string code, state, error, description;
    bool hasCode = false, hasState = false, hasError = false, hasDescription = false;
};

/* A value of a query as a form encodes it: %XX a byte, + a space; false for a broken escape. */
bool PercentDecode(const std::string &text, std::string &decoded)
{
    decoded.clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] != '%') {
            decoded += text[i];
        } else {
            int high = i + 2 < text.size() ? HexValue((unsigned char)text[i + 1]) : -1;
            int low = high < 0 ? -1 : HexValue((unsigned char)text[i + 2]);
            if (low < 0)
                return false;
            decoded += (char)(high * 16 + low);
            i += 2;
        }
    }
    return true;
}

/* Takes a parameter the redirect may carry; a second of the same name makes the request not the
   provider's (it sends each once). */
bool TakeParameter(const std::string &name, const std::string &value, Redirect &redirect)
{
    struct Known {
        const char *name;
        std::string Redirect::*value;
        bool Redirect::*seen;
    } static const known[] = {
        { "code", &Redirect::code, &Redirect::hasCode },
        { "state", &Redirect::state, &Redirect::hasState },
        { "error", &Redirect::error, &Redirect::hasError },
        { "error_description", &Redirect::description, &Redirect::hasDescription },
    };
    for (const auto &k : known)
        if (name == k.name) {
            if (redirect.*k.seen)
                return false;
            redirect.*k.seen = true;
            return PercentDecode(value, redirect.*k.value);
        }
    return true;
}

/* True when the request is a GET of the redirect path carrying a code or an error. */
bool ParseRedirect(const std::string &request, Redirect &redirect)
{
    size_t lineEnd = request.find('\n');
    std::string line = request.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    size_t first = line.find(' '), second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || line.compare(0, first, "GET") != 0)
        return false;
    std::string version = line.substr(second + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    std::string target = line.substr(first + 1, second - first - 1);
    size_t query = target.find('?');
    if (target.compare(0, query, "/") != 0 || query == std::string::npos)
        return false;
    for (size_t at = query + 1; at <= target.size();) {
        size_t end = target.find('&', at);
        if (end == std::string::npos)
            end = target.size();
        std::string pair = target.substr(at, end - at);
        size_t equals = pair.find('=');
        std::string name;
        if (!PercentDecode(pair.substr(0, equals), name) ||
            !TakeParameter(name, equals == std::string::npos ? "" : pair.substr(equals + 1), redirect))
            return false;
        at = end + 1;
    }
    return redirect.hasError || (redirect.hasCode && !redirect.code.empty());
}

/* Where the request's headers end (just past the empty line), or npos; looks only at what came
   since the last look, so that a request arriving a byte at a time costs its length once. */
size_t HeadersEnd(Connection &connection)
{
    const std::string &r = connection.request;
    for (size_t i = connection.scanned; i < r.size(); i++) {
        if (r[i] != '\n' || i == 0)
            continue;
        if (r[i - 1] == '\n')
            return i + 1;
        if (r[i - 1] == '\r' && i >= 2 && r[i - 2] == '\n')
            return i + 1;
    }
    connection.scanned = r.size();
    return std::string::npos;
}

std::string Printable(const std::string &text)
{
    std::string shown;
    for (char c : text)
        if (c >= 0x20 && c < 0x7F && shown.size() < LONGEST_PROVIDER_WORDS)
            shown += c;
    return shown;
}

/* The provider's reason: its code, and its description when it gave one. */
std::string ProviderWords(const Redirect &redirect)
{
    std::string words = Printable(redirect.error);
    std::string description = Printable(redirect.description);
    if (words.empty())
        return description;
    return description.empty() ? words : words + " (" + description + ")";
}

std::string HtmlEscaped(const std::string &text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

/* The store's texts come in the ANSI code page of its windows; the page is UTF-8. */
std::string PageText(const std::string &ansi)
{
    return HtmlEscaped(WideToUtf8(AnsiToWide(ansi)));
}

/* The answer to the browser: a short page in the person's language that they may close. */
std::string Answer(bool ok, const std::string &text)
{
    LANGID language = PRIMARYLANGID(StoreLanguage());
    const char *tag = language == LANG_GERMAN ? "de" : language == LANG_FRENCH ? "fr" : "en";
    std::string title = PageText(StoreText(IDS_BROWSER_PAGE_TITLE));
    std::string page = std::string("<!DOCTYPE html>\n<html lang=\"") + tag + "\"><head><meta charset=\"utf-8\"><title>" +
                       title + "</title></head>\n<body><h1>" + title + "</h1>\n<p>" + PageText(text) + "</p>\n<p>" +
                       PageText(StoreText(IDS_BROWSER_CLOSE)) + "</p></body></html>\n";
    return std::string(ok ? "HTTP/1.1 200 OK" : "HTTP/1.1 400 Bad Request") +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n" + page;
}

/* Sends what fits without waiting (the whole of a short page, on a fresh connection) and closes. */
void AnswerAndClose(Connection &connection, const std::string &answer)
{
    send(connection.socket, answer.data(), (int)answer.size(), 0);
    shutdown(connection.socket, SD_SEND);
    closesocket(connection.socket);
    connection.socket = INVALID_SOCKET;
}

} // namespace

struct LoopbackListener {
    SOCKET socket = INVALID_SOCKET;
    unsigned short port = 0;
    bool started = false; /* Winsock, to be let go */
    std::vector<Connection> connections;
};

namespace {

void CloseConnections(LoopbackListener &listener)
{
    for (auto &connection : listener.connections)
        if (connection.socket != INVALID_SOCKET)
            closesocket(connection.socket);
    listener.connections.clear();
    if (listener.socket != INVALID_SOCKET)
        closesocket(listener.socket);
    listener.socket = INVALID_SOCKET;
}

/* Takes a waiting connection: from loopback only (the socket is bound there, but a program
   cannot know what a driver in between does), non-blocking, with room made for it. */
void AcceptOne(LoopbackListener &listener)
{
    sockaddr_in peer = {};
    int size = sizeof peer;
    SOCKET socket = accept(listener.socket, (sockaddr *)&peer, &size);
    if (socket == INVALID_SOCKET)
        return;
    if (peer.sin_family != AF_INET || (ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
        closesocket(socket);
        return;
    }
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    if (listener.connections.size() >= MOST_CONNECTIONS) {
        closesocket(listener.connections.front().socket);
        listener.connections.erase(listener.connections.begin());
    }
    Connection connection;
    connection.socket = socket;
    connection.opened = GetTickCount();
    listener.connections.push_back(std::move(connection));
}

/* Reads what arrived; false when the connection is over (closed, broken, or too big). */
bool ReadMore(Connection &connection)
{
    char buffer[2048];
    size_t room = LARGEST_REQUEST + 1 - connection.request.size();
    int got = recv(connection.socket, buffer, (int)(room < sizeof buffer ? room : sizeof buffer), 0);
    if (got == SOCKET_ERROR)
        return WSAGetLastError() == WSAEWOULDBLOCK;
    if (got == 0)
        return false;
    connection.request.append(buffer, got);
    return true;
}

} // namespace

LoopbackListener *OpenLoopbackListener(std::string &error)
{
    auto failed = [&error](LoopbackListener *listener) -> LoopbackListener * {
        error = FillText(IDS_BROWSER_NO_LISTENER, { std::to_string(WSAGetLastError()) });
        CloseLoopbackListener(listener);
        return nullptr;
    };
    LoopbackListener *listener = new LoopbackListener;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return failed(listener);
    listener->started = true;
    listener->socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener->socket == INVALID_SOCKET)
        return failed(listener);
    /* No other program may take the same port while it is ours, nor inherit the socket. */
    BOOL exclusive = TRUE;
    setsockopt(listener->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char *)&exclusive, sizeof exclusive);
    SetHandleInformation((HANDLE)listener->socket, HANDLE_FLAG_INHERIT, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int size = sizeof address;
    if (bind(listener->socket, (sockaddr *)&address, sizeof address) != 0 || listen(listener->socket, 16) != 0 ||
        getsockname(listener->socket, (sockaddr *)&address, &size) != 0)
        return failed(listener);
    u_long nonBlocking = 1;
    ioctlsocket(listener->socket, FIONBIO, &nonBlocking);
    listener->port = ntohs(address.sin_port);
    return listener;
}

std::string RedirectUriOf(const LoopbackListener *listener)
{
    return "http://127.0.0.1:" + std::to_string(listener->port) + "/";
}

BrowserSignIn WaitForRedirect(LoopbackListener *listener, const std::string &state, unsigned long deadlineMs,
                              const std::atomic<bool> &cancel, std::string &code, std::string &error)
{
    DWORD started = GetTickCount();
    int strays = 0;
    BrowserSignIn outcome = BROWSER_FAILED;
    error = StoreText(IDS_BROWSER_TIMED_OUT);
    while (listener->socket != INVALID_SOCKET) {
        if (cancel) {
            outcome = BROWSER_CANCELLED;
            error.clear();
            break;
        }
        DWORD now = GetTickCount();
        if (now - started >= deadlineMs)
            break;
        auto &connections = listener->connections;
        for (size_t i = connections.size(); i-- > 0;)
            if (now - connections[i].opened >= REQUEST_MS) {
                closesocket(connections[i].socket);
                connections.erase(connections.begin() + i);
            }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener->socket, &readable);
        for (const auto &connection : connections)
            FD_SET(connection.socket, &readable);
        long wait = (long)(deadlineMs - (now - started));
        timeval slice = { 0, (wait < SLICE_MS ? wait : SLICE_MS) * 1000 };
        if (select(0, &readable, nullptr, nullptr, &slice) == SOCKET_ERROR) {
            error = FillText(IDS_BROWSER_NO_LISTENER, { std::to_string(WSAGetLastError()) });
            break;
        }
        for (size_t i = connections.size(); i-- > 0 && listener->socket != INVALID_SOCKET;) {
            Connection &connection = connections[i];
            if (!FD_ISSET(connection.socket, &readable))
                continue;
            bool open = ReadMore(connection);
            size_t end = HeadersEnd(connection);
            Redirect redirect;
            if (end == std::string::npos && open && connection.request.size() <= LARGEST_REQUEST)
                continue;
            if (end == std::string::npos || !ParseRedirect(connection.request.substr(0, end), redirect)) {
                if (open)
                    AnswerAndClose(connection, Answer(false, StoreText(IDS_BROWSER_NOT_THIS)));
                else
                    closesocket(connection.socket);
                bool stray = !connection.request.empty();
                connections.erase(connections.begin() + i);
                if (stray && ++strays >= MOST_STRAY_REQUESTS) {
                    error = StoreText(IDS_BROWSER_TOO_MANY);
                    CloseConnections(*listener);
                }
                continue;
            }
            /* An answer that is not to the request this sign-in made (another tab's, or forged
               by a page the person visited) ends the sign-in rather than be tried again. */
            if (!redirect.hasState || redirect.state != state) {
                outcome = BROWSER_REFUSED;
                error = StoreText(IDS_BROWSER_MISMATCH);
                AnswerAndClose(connection, Answer(false, error));
            } else if (redirect.hasError) {
                outcome = BROWSER_REFUSED;
                error = ProviderWords(redirect);
                AnswerAndClose(connection, Answer(true, FillText(IDS_BROWSER_PAGE_REFUSED, { error })));
            } else {
                outcome = BROWSER_DONE;
                code = redirect.code;
                error.clear();
                AnswerAndClose(connection, Answer(true, StoreText(IDS_BROWSER_PAGE_DONE)));
            }
            connections.erase(connections.begin() + i);
            CloseConnections(*listener);
        }
        if (listener->socket != INVALID_SOCKET && FD_ISSET(listener->socket, &readable))
            AcceptOne(*listener);
    }
    CloseConnections(*listener);
    return outcome;
}

void CloseLoopbackListener(LoopbackListener *listener)
{
    if (!listener)
        return;
    CloseConnections(*listener);
    if (listener->started)
        WSACleanup();
    delete listener;
}
