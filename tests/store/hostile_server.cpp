// The tests' misbehaving mail server.
#include "tests/store/hostile_server.h"
#include "store/accounts/profiles.h"

#include <stdlib.h>

#include <algorithm>

namespace {

// The one message every fetch returns; a header-only fetch cuts it after its first blank line.
const char kMessage[] = "From: Ann <ann@example.org>\r\nSubject: Hello\r\n\r\nBody.\r\n";

} // namespace

// Binds a loopback listener on a port the system picks and stores that port in port before the
// acceptor starts; the smtp flag chooses the protocol that every accepted connection is served
// with.
HostileServer::HostileServer(bool smtp) : smtp(smtp)
{
    listener = ListenOnLoopback(port);
    acceptor = std::thread([this] { AcceptAll(); });
}

HostileServer::~HostileServer()
{
    // Stopping the acceptor first means no client or thread can be added to the lists while they
    // are shut down and joined below. The stopping flag set there also lets Receive, ReadLine,
    // Drip and Idle return within one wait slice.
    StopListening(listener, stopping, acceptor);
    {
        std::lock_guard<std::mutex> guard(lock);
        for (SOCKET client : clients)
            shutdown(client, SD_BOTH);
    }
    // The acceptor has been joined, so threads no longer grows while it is walked.
    for (auto &thread : threads)
        thread.join();
}

void HostileServer::AcceptAll()
{
    // The loop ends when AcceptUnlessStopping gives INVALID_SOCKET, which happens once
    // StopListening closes the listener. The lock keeps connections, clients and threads
    // consistent with the destructor.
    for (SOCKET client; (client = AcceptUnlessStopping(listener, stopping)) != INVALID_SOCKET;) {
        std::lock_guard<std::mutex> guard(lock);
        connections++;
        clients.push_back(client);
        threads.emplace_back([this, client] {
            if (smtp)
                ServeSmtp(client);
            else
                ServeImap(client);
            // The serving thread closes its own socket once the protocol loop returns, whether on
            // LOGOUT, QUIT, a failed send or a gone client.
            closesocket(client);
        });
    }
}

// Returns a copy taken under the lock, so a test can look at the commands seen so far while
// serving threads still append to them.
std::vector<std::string> HostileServer::Commands()
{
    std::lock_guard<std::mutex> guard(lock);
    return commands;
}

// True only when the whole text went out in one send; a short or failed send counts as the client
// being gone and ends the serving loops.
bool HostileServer::Send(SOCKET client, const std::string &text)
{
    return send(client, text.data(), (int)text.size(), 0) == (int)text.size();
}

// Sends the text and then a byte at a time until the client gives up or the test ends.
void HostileServer::Drip(SOCKET client, const std::string &start)
{
    if (!Send(client, start))
        return;
    // Bytes go out DRIP_MS apart until a send fails or the destructor sets stopping, so a client
    // waiting for a complete line never gets one.
    while (!stopping && Send(client, "x"))
        Sleep(DRIP_MS);
}

// The next line (without its end), with an IMAP literal's bytes taken after it; false once
// the client has gone.
// A read that gives up once the server stops: under Wine a socket shut down by another thread
// does not end a wait on it.
int HostileServer::Receive(SOCKET client, char *buffer, int size)
{
    return ReceiveUnlessStopping(client, buffer, size, stopping);
}

// Waits in slices of 200 ms, so stopping is checked at least that often. Returns -1 when stopping
// or when select fails, else what recv gives, which is 0 once the client has closed.
int ReceiveUnlessStopping(SOCKET client, char *buffer, int size, const std::atomic<bool> &stopping)
{
    for (;;) {
        if (stopping)
            return -1;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        timeval slice = { 0, 200 * 1000 };
        int ready = select(0, &readable, nullptr, nullptr, &slice);
        if (ready < 0)
            return -1;
        if (ready > 0)
            return recv(client, buffer, size, 0);
    }
}

bool HostileServer::ReadLine(SOCKET client, std::string &pending, std::string &line)
{
    return ReadLineUnlessStopping(client, pending, line, stopping);
}

// Lines end at CR LF only. Bytes after the line stay in pending for the next call, which is where
// ServeImap finds an APPEND literal and Idle finds DONE. Example: pending "A1 NOOP\r\nA2" gives
// line "A1 NOOP" and leaves "A2".
bool ReadLineUnlessStopping(SOCKET client, std::string &pending, std::string &line, const std::atomic<bool> &stopping)
{
    for (;;) {
        size_t lf = pending.find("\r\n");
        if (lf != std::string::npos) {
            line = pending.substr(0, lf);
            pending.erase(0, lf + 2);
            return true;
        }
        char buffer[4096];
        int n = ReceiveUnlessStopping(client, buffer, sizeof buffer, stopping);
        if (n <= 0)
            return false;
        pending.append(buffer, (size_t)n);
    }
}

void HostileServer::ServeImap(SOCKET client)
{
    // Under DRIP_GREETING the greeting never completes, so the client has to give up on its own.
    if (fault == DRIP_GREETING)
        return Drip(client, "* OK ");
    // moreCapabilities, when set, follows after one blank; alert gives an untagged ALERT line, or
    // nothing for empty text.
    std::string capabilities = "IMAP4rev1 LITERAL+" + (moreCapabilities.empty() ? "" : " " + moreCapabilities);
    auto alert = [](const std::string &text) { return text.empty() ? "" : "* OK [ALERT] " + text + "\r\n"; };
    if (!Send(client, "* OK [CAPABILITY " + capabilities + "] ready\r\n"))
        return;
    std::string pending, line;
    // The first word is the tag and the rest the command; a line without a blank gives an empty
    // command and a plain OK. Each command is recorded before it is answered, so Commands also
    // shows the ones a fault leaves unanswered.
    while (ReadLine(client, pending, line)) {
        size_t space = line.find(' ');
        std::string tag = line.substr(0, space);
        std::string command = space == std::string::npos ? "" : line.substr(space + 1);
        std::string done = tag + " OK done\r\n";
        {
            std::lock_guard<std::mutex> guard(lock);
            commands.push_back(command);
        }
        // An APPEND's message follows its line as a non-synchronising literal.
        size_t brace = command.rfind('{');
        // For a line ending in {n}, n bytes plus the CR LF after them are taken from pending,
        // reading more as needed; no continuation is sent. Example: "APPEND INBOX {12+}" consumes
        // 14 bytes, as strtoul stops at the plus.
        if (brace != std::string::npos && command.back() == '}') {
            size_t count = strtoul(command.c_str() + brace + 1, nullptr, 10) + 2;
            while (pending.size() < count) {
                char buffer[4096];
                int n = Receive(client, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                pending.append(buffer, (size_t)n);
            }
            pending.erase(0, count);
        }
        bool sent = true;
        // DRIP_LOGIN_ANSWER starts a tagged OK and never ends it; otherwise loginAlert, when set,
        // comes before the OK.
        if (command.rfind("LOGIN ", 0) == 0) {
            if (fault == DRIP_LOGIN_ANSWER)
                return Drip(client, tag + " OK ");
            sent = Send(client, alert(loginAlert) + done);
        } else if (command == "CAPABILITY") {
            sent = Send(client, "* CAPABILITY " + capabilities + "\r\n" + done);
        } else if (command.rfind("SELECT ", 0) == 0 || command.rfind("EXAMINE ", 0) == 0) {
            // Every mailbox is reported as holding one message with a fixed UIDVALIDITY.
            sent = Send(client, "* 1 EXISTS\r\n* OK [UIDVALIDITY 7] kept\r\n" + done);
        } else if (command.rfind("UID SEARCH", 0) == 0) {
            // The session's first look at the folder is answered; what follows is not.
            if (searches++ > 0 && fault == SILENT_SEARCH)
                continue;
            // searches was counted up on the line above, so here it exceeds 1 from the second
            // search this server receives. SILENT_SEARCH skips the reply altogether, while
            // DRIP_SEARCH starts one and never ends it.
            if (searches > 1 && fault == DRIP_SEARCH)
                return Drip(client, "* SEARCH ");
            // The search names unreadUid alone, so a test sets that value to change what is
            // unread.
            sent = Send(client, "* SEARCH " + std::to_string(unreadUid) + "\r\n" + done);
        } else if (command.rfind("UID FETCH", 0) == 0 && command.find("(INTERNALDATE)") != std::string::npos) {
            // The UID starts after the ten characters of "UID FETCH "; strtoul stops at the first
            // non-digit, so a set or range yields its first number.
            unsigned long uid = strtoul(command.c_str() + 10, nullptr, 10);
            auto arrived = [](unsigned long uid, const char *date) {
                return "* 1 FETCH (UID " + std::to_string(uid) + " INTERNALDATE \"" + date + "\")\r\n";
            };
            std::string answer = arrived(uid, "17-Jul-2023 10:00:00 +0000");
            // WILD_ARRIVALS appends ten thousand arrivals for UIDs that were never asked for, a
            // second arrival for the asked UID and one for the UID after it, all following the
            // real answer.
            if (fault == WILD_ARRIVALS) {
                for (unsigned long other = 100000; other < 110000; other++)
                    answer += arrived(other, "01-Jan-2000 00:00:00 +0000");
                answer += arrived(uid, "01-Jan-2000 00:00:00 +0000") + arrived(uid + 1, "32-Jul-2023 10:00:00 +0000");
            }
            sent = Send(client, answer + done);
        } else if (command.rfind("UID FETCH", 0) == 0) {
            // Parsing and printing the number again keeps anything after it out of the answer.
            std::string uid = std::to_string(strtoul(command.c_str() + 10, nullptr, 10));
            // The header alone, when that is what is asked for.
            bool header = command.find("BODY.PEEK[HEADER]") != std::string::npos;
            std::string body = kMessage;
            // The literal's count is taken after this cut, so it matches the bytes that are sent.
            if (header)
                body.erase(body.find("\r\n\r\n") + 4);
            std::string literal = "* 1 FETCH (UID " + uid + " FLAGS () BODY[" + (header ? "HEADER" : "") + "] {" +
                                  std::to_string(body.size()) + "}\r\n";
            // DRIP_FETCH announces the full count but sends only a few of its bytes before
            // dripping.
            if (fault == DRIP_FETCH)
                return Drip(client, literal + "From: ");
            sent = Send(client, literal + body + ")\r\n" + alert(fetchAlert) + done);
        } else if (command == "IDLE") {
            // DONE is consumed inside Idle, and the tagged OK goes out only if Idle returns true.
            sent = Idle(client, pending) && Send(client, done);
        } else if (command.rfind("LIST ", 0) == 0) {
            sent = Send(client, "* LIST () \"/\" INBOX\r\n* LIST () \"/\" Sent\r\n" + done);
        } else if (command == "LOGOUT") {
            Send(client, "* BYE\r\n" + done);
            return;
        } else {
            sent = Send(client, done); // NOOP, STORE, APPEND
        }
        if (!sent)
            return;
    }
}

// Idles until the client's DONE; a delivery meanwhile (a new unreadUid) is told of at once by a
// server that pushes, else after the DONE.
bool HostileServer::Idle(SOCKET client, std::string &pending)
{
    // tell sends one EXISTS line, and only once unreadUid differs from its value at the start;
    // told keeps it to one per IDLE. With pushes set it runs on every 100 ms slice, else only once
    // after DONE.
    unsigned long before = unreadUid;
    bool told = false;
    auto tell = [&] { return told || unreadUid == before || (told = Send(client, "* 2 EXISTS\r\n")); };
    if (!Send(client, "+ idling\r\n"))
        return false;
    idles++;
    // The wait lasts until pending begins with DONE CR LF; it returns false when stopping, on a
    // failed tell, or when the client closes.
    while (pending.find("DONE\r\n") != 0) {
        if (stopping || (pushes && !tell()))
            return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        timeval slice = { 0, 100 * 1000 };
        if (select(0, &readable, nullptr, nullptr, &slice) > 0) {
            char buffer[256];
            int n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            pending.append(buffer, (size_t)n);
        }
    }
    // Erases the six bytes of DONE CR LF, leaving any later command in pending for ServeImap.
    pending.erase(0, 6);
    return tell();
}

// Every line not recognised gets 250 ok, so MAIL, RCPT and the like succeed.
void HostileServer::ServeSmtp(SOCKET client)
{
    if (fault == DRIP_SMTP_GREETING)
        return Drip(client, "220 ");
    if (!Send(client, "220 ready\r\n"))
        return;
    std::string pending, line;
    while (ReadLine(client, pending, line)) {
        std::string reply = "250 ok\r\n";
        if (line.rfind("EHLO", 0) == 0) {
            reply = "250-hello\r\n250 AUTH PLAIN\r\n";
        } else if (line.rfind("AUTH", 0) == 0) {
            reply = "235 welcome\r\n";
        } else if (line == "DATA") {
            if (!Send(client, "354 go on\r\n"))
                return;
            // The message lines are read and dropped up to the lone dot; if the client leaves
            // meanwhile, the 250 send after this fails and the session ends.
            while (ReadLine(client, pending, line) && line != ".") {
            }
        } else if (line == "QUIT") {
            Send(client, "221 bye\r\n");
            return;
        }
        if (!Send(client, reply))
            return;
    }
}

// A connection accepted after stopping is set is closed at once, so no thread is started for it.
SOCKET AcceptUnlessStopping(SOCKET listener, const std::atomic<bool> &stopping)
{
    SOCKET client = accept(listener, nullptr, nullptr);
    if (client != INVALID_SOCKET && stopping) {
        closesocket(client);
        client = INVALID_SOCKET;
    }
    return client;
}

// The flag is set before the listener closes, so the accept that then fails ends the acceptor
// loop, and join waits for it.
void StopListening(SOCKET listener, std::atomic<bool> &stopping, std::thread &acceptor)
{
    stopping = true;
    closesocket(listener);
    acceptor.join();
}

Profile LoopbackProfile(const char *name, unsigned short port)
{
    Profile profile;
    profile.name = name;
    profile.displayName = "Tess";
    profile.address = "tess@localhost";
    profile.imap.host = "127.0.0.1";
    profile.imap.port = port;
    profile.imap.security = SECURITY_NONE;
    profile.imap.user = "tess";
    profile.plainLogin = true;
    profile.folder = "INBOX";
    ProtectPassword("secret", profile.protectedPassword);
    return profile;
}

ULONG LogOnToLoopback(const MapiApi &mapi, const char *name, unsigned short port, LHANDLE &session)
{
    Profile profile = LoopbackProfile(name, port);
    if (profile.protectedPassword.empty() || !SaveProfile(profile, false))
        return MAPI_E_FAILURE;
    return mapi.logon(0, (LPSTR)name, (LPSTR) "", MAPI_NEW_SESSION, 0, &session);
}

// Port 0 in the zeroed address lets the system pick a free port, which getsockname reads back.
SOCKET ListenOnLoopback(unsigned short &port)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, (sockaddr *)&address, sizeof address);
    int size = sizeof address;
    getsockname(listener, (sockaddr *)&address, &size);
    port = ntohs(address.sin_port);
    listen(listener, 16);
    return listener;
}

// Accepts on its own loopback port and forwards each connection to target until Cut or the
// destructor ends it.
CuttingRelay::CuttingRelay(unsigned short target) : target(target)
{
    listener = ListenOnLoopback(port);
    acceptor = std::thread([this] { AcceptAll(); });
}

CuttingRelay::~CuttingRelay()
{
    StopListening(listener, stopping, acceptor);
    Cut();
    {
        std::lock_guard<std::mutex> guard(lock);
        for (SOCKET client : held)
            closesocket(client);
    }
    for (auto &thread : threads)
        thread.join();
}

// silent is set first, so connections accepted afterwards are held instead of forwarded. Taking
// sockets out of live also makes each Pump stop at its next check, which under Wine is what ends
// it rather than the shutdown.
void CuttingRelay::Cut()
{
    silent = true;
    std::lock_guard<std::mutex> guard(lock);
    for (SOCKET socket : live)
        shutdown(socket, SD_BOTH);
    live.clear();
}

void CuttingRelay::Forward()
{
    // Only later connections are forwarded; clients already held stay held until the destructor
    // closes them.
    silent = false;
}

void CuttingRelay::AcceptAll()
{
    for (SOCKET client; (client = AcceptUnlessStopping(listener, stopping)) != INVALID_SOCKET;) {
        std::lock_guard<std::mutex> guard(lock);
        // A held client stays open but is never read or answered, so it sees a connection that
        // never replies.
        if (silent) {
            held.push_back(client);
            continue;
        }
        SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(target);
        // If the target cannot be reached, both sockets are closed and the client sees its
        // connection end at once.
        if (connect(server, (sockaddr *)&address, sizeof address) != 0) {
            closesocket(server);
            closesocket(client);
            continue;
        }
        // Both sockets enter live together; Pump checks only for the client, and Cut removes both.
        live.push_back(client);
        live.push_back(server);
        forwarding++;
        threads.emplace_back([this, client, server] { Pump(client, server); });
    }
}

// Carries the bytes both ways until either side ends or the relay cuts them.
void CuttingRelay::Pump(SOCKET client, SOCKET server)
{
    // Each pass checks that client is still in live, then waits up to 200 ms on both sides; a recv
    // of zero or an error, or a short send, ends both directions.
    for (bool open = true; open;) {
        {
            // Cut: under Wine a socket shut down by another thread does not end a wait on it.
            std::lock_guard<std::mutex> guard(lock);
            if (std::find(live.begin(), live.end(), client) == live.end())
                break;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        FD_SET(server, &readable);
        timeval slice = { 0, 200 * 1000 };
        int ready = select(0, &readable, nullptr, nullptr, &slice);
        if (ready < 0)
            break;
        for (SOCKET from : { client, server }) {
            if (!open || !FD_ISSET(from, &readable))
                continue;
            char buffer[16384];
            int n = recv(from, buffer, sizeof buffer, 0);
            open = n > 0 && send(from == client ? server : client, buffer, n, 0) == n;
            // Counts LF bytes forwarded from the client, which gives how many command lines got
            // through.
            if (open && from == client)
                clientLines += std::count(buffer, buffer + n, '\n');
        }
    }
    // Cut may already have taken the sockets out of live; either way the pump shuts down and
    // closes both here.
    forwarding--;
    std::lock_guard<std::mutex> guard(lock);
    for (SOCKET socket : { client, server }) {
        auto at = std::find(live.begin(), live.end(), socket);
        if (at != live.end())
            live.erase(at);
        shutdown(socket, SD_BOTH);
        closesocket(socket);
    }
}
