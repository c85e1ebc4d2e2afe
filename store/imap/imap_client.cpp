/* IMAP commands over a connection (RFC 3501, with STARTTLS, LITERAL+ and UIDPLUS where offered). */
#include "store/imap/imap_client.h"
#include "store/format/mime_text.h"
#include "store/platform/platform.h"
#include "store/imap/token_sasl.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <optional>

namespace {


std::string ToUpperAscii(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    return text;
}

/* The stream changes only through here, so that whoever watches it from another thread learns of
   a new one at once and lets go of an old one before it is closed. */
void SetStream(ImapConnection &connection, NetStream *stream)
{
    NetStream *old = connection.stream;
    if (connection.onStream)
        connection.onStream(stream);
    connection.stream = stream;
    if (old != stream)
        CloseConnection(old);
}

void Broken(ImapConnection &connection, const std::string &why)
{
    connection.error = why;
    SetStream(connection, nullptr);
}

/* The next whole response, read from the server as needed. With a wait (milliseconds), a server
   that sends nothing in that time leaves the connection as it is and timedOut set. */
bool NextResponse(ImapConnection &connection, ImapResponse &response, unsigned long wait = 0,
                  bool *timedOut = nullptr)
{
    std::string raw;
    ULONGLONG deadline = GetTickCount64() + wait;
    while (!connection.framer.Take(raw)) {
        if (connection.framer.broken) {
            Broken(connection, "The server sent a response too large to take.");
            return false;
        }
        if (wait) {
            ULONGLONG now = GetTickCount64();
            int ready = now < deadline ? WaitReadable(connection.stream, (unsigned long)(deadline - now)) : 0;
            if (ready == 0 && timedOut) {
                *timedOut = true;
                return false;
            }
            if (ready <= 0) {
                Broken(connection, ready == 0 ? "The server did not answer in time." : "The connection broke.");
                return false;
            }
        }
        char buffer[16384];
        std::string error;
        int n = ReceiveBytes(connection.stream, buffer, sizeof buffer, error);
        if (n <= 0) {
            Broken(connection, n == 0 ? "The server closed the connection." : error);
            return false;
        }
        connection.framer.Add(buffer, (size_t)n);
    }
    std::string error;
    if (!ParseImapResponse(raw, response, error)) {
        Broken(connection, "The server's answer cannot be read: " + error + ".");
        return false;
    }
    return true;
}

/* Keeps the text of a status that carries [ALERT], for the person. */
void NoteAlert(ImapConnection &connection, const ImapResponse &response)
{
    if (!response.code.items.empty() && response.code.items[0].Is("ALERT") && connection.alerts.size() < 16)
        connection.alerts.push_back(response.text);
}

void TakeCapabilities(ImapConnection &connection, const std::vector<ImapValue> &items, size_t from)
{
    connection.capabilities.clear();
    for (size_t i = from; i < items.size(); i++)
        if (items[i].kind == ImapValue::ATOM)
            connection.capabilities.push_back(ToUpperAscii(items[i].text));
}

bool Send(ImapConnection &connection, const std::string &bytes)
{
    std::string error;
    if (SendBytes(connection.stream, bytes, error))
        return true;
    Broken(connection, error);
    return false;
}

} // namespace

ImapHeldDeadline::ImapHeldDeadline(ImapConnection &held, unsigned long milliseconds) : connection(held)
{
    SetDeadline(connection.stream, milliseconds, Deadlines().bytesPerSecond);
    connection.deadlineHeld = true;
}

ImapHeldDeadline::~ImapHeldDeadline()
{
    connection.deadlineHeld = false;
}

ImapConnection::~ImapConnection()
{
    SetStream(*this, nullptr);
}

bool ImapConnection::Has(const char *capability) const
{
    for (const auto &one : capabilities)
        if (one == capability)
            return true;
    return false;
}

/* Reads the responses to the command of that tag until its own answer; each continuation request
   the server makes goes to onContinue, which answers it (false: the command has nothing more to
   give, and the connection is of no more use). */
static ImapResult AwaitAnswer(ImapConnection &connection, const std::string &tag,
                              const std::function<bool(const ImapResponse &)> &onContinue,
                              const std::function<void(const ImapResponse &)> &onData, ImapResponse *done)
{
    ImapResponse response;
    for (;;) {
        if (!NextResponse(connection, response))
            return IMAP_BROKEN;
        NoteAlert(connection, response);
        if (response.tag == "+") {
            if (!onContinue || !onContinue(response)) {
                if (connection.stream)
                    Broken(connection, "The server asked for more than the command had.");
                return IMAP_BROKEN;
            }
            continue;
        }
        if (response.tag == "*") {
            if (response.kind == "CAPABILITY")
                TakeCapabilities(connection, response.values, 0);
            else if (response.kind == "OK" && !response.code.items.empty() && response.code.items[0].Is("CAPABILITY"))
                TakeCapabilities(connection, response.code.items, 1);
            if (response.kind == "BYE") {
                Broken(connection, "The server ended the session: " + response.text);
                return IMAP_BROKEN;
            }
            if (onData)
                onData(response);
            continue;
        }
        if (response.tag != tag) {
            Broken(connection, "The server answered a command it was not given.");
            return IMAP_BROKEN;
        }
        if (done)
            *done = response;
        if (response.kind == "OK")
            return IMAP_OK;
        connection.error = "The server said: " + response.text;
        return response.kind == "NO" ? IMAP_NO : IMAP_BAD;
    }
}

/* The next command's tag. */
static std::string NextTag(ImapConnection &connection)
{
    char tag[16];
    snprintf(tag, sizeof tag, "m%u", ++connection.tagCounter);
    return tag;
}

ImapResult ImapCommand(ImapConnection &connection, const std::string &command,
                       const std::function<void(const ImapResponse &)> &onData, ImapResponse *done,
                       const std::string *literal)
{
    if (!connection.stream)
        return IMAP_BROKEN;
    if (!connection.deadlineHeld)
        SetDeadline(connection.stream, Deadlines().commandMs, Deadlines().bytesPerSecond);
    std::string tag = NextTag(connection);
    bool nonSync = literal && connection.Has("LITERAL+");
    std::string line = tag + " " + command;
    if (literal) {
        char count[32];
        snprintf(count, sizeof count, " {%lu%s}", (unsigned long)literal->size(), nonSync ? "+" : "");
        line += count;
    }
    line += "\r\n";
    if (nonSync)
        line += *literal + "\r\n";
    if (!Send(connection, line))
        return IMAP_BROKEN;
    bool literalSent = !literal || nonSync;
    return AwaitAnswer(
        connection, tag,
        [&](const ImapResponse &) { return !literalSent && (literalSent = true, Send(connection, *literal + "\r\n")); },
        onData, done);
}

bool ImapNumber(const std::string &text, unsigned long &number)
{
    return DecimalNumber(text, number);
}

void ImapTakeUids(const ImapResponse &response, std::vector<unsigned long> &uids)
{
    if (response.kind != "SEARCH")
        return;
    for (const auto &value : response.values) {
        unsigned long uid;
        if (value.kind == ImapValue::ATOM && ImapNumber(value.text, uid))
            uids.push_back(uid);
    }
}

void ImapSortUids(std::vector<unsigned long> &uids)
{
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
}

std::string ImapAstring(const std::string &text)
{
    std::string quoted;
    return QuoteImap(text, quoted) ? quoted : std::string("\"\"");
}

bool ImapStartIdle(ImapConnection &connection, unsigned long answerMs,
                   const std::function<void(const ImapResponse &)> &onData)
{
    if (!connection.stream || !connection.Has("IDLE"))
        return false;
    SetDeadline(connection.stream, answerMs);
    if (!Send(connection, "idle IDLE\r\n"))
        return false;
    ImapResponse response;
    while (NextResponse(connection, response, answerMs)) {
        if (response.tag == "+")
            return true;
        if (response.tag != "*")
            return false; /* refused */
        onData(response);
    }
    return false;
}

ImapWait ImapWaitInIdle(ImapConnection &connection, unsigned long wait, ImapResponse &response)
{
    bool timedOut = false;
    /* Quiet as long as it likes, but what it begins to say must end within a command's time. */
    SetDeadline(connection.stream, (wait ? wait : 1) + Deadlines().commandMs, Deadlines().bytesPerSecond);
    if (NextResponse(connection, response, wait ? wait : 1, &timedOut))
        return response.tag == "*" ? IDLE_DATA : IDLE_ENDED;
    return timedOut ? IDLE_QUIET : IDLE_BROKEN;
}

bool ImapEndIdle(ImapConnection &connection, unsigned long answerMs,
                 const std::function<void(const ImapResponse &)> &onData)
{
    SetDeadline(connection.stream, answerMs);
    if (!Send(connection, "DONE\r\n"))
        return false;
    ImapResponse response;
    while (NextResponse(connection, response, answerMs)) {
        if (response.tag == "idle")
            return response.kind == "OK";
        if (response.tag == "*")
            onData(response);
    }
    return false;
}

void ImapClose(ImapConnection &connection)
{
    std::string why = connection.error;
    if (connection.stream) {
        /* A server that does not answer is not waited for: the connection ends either way. */
        ImapHeldDeadline goodbye(connection, Deadlines().goodbyeMs);
        ImapCommand(connection, "LOGOUT", nullptr);
    }
    connection.error = why;
    SetStream(connection, nullptr);
}

void ImapSwap(ImapConnection &one, ImapConnection &other)
{
    std::swap(one.stream, other.stream);
    std::swap(one.framer, other.framer);
    std::swap(one.tagCounter, other.tagCounter);
    std::swap(one.capabilities, other.capabilities);
    std::swap(one.error, other.error);
    std::swap(one.alerts, other.alerts);
}

/* Connects and secures the connection as the settings say, within allowed milliseconds (held
   from the connect on): TLS at once or through STARTTLS, never carrying on in plain text when
   STARTTLS was asked for; the greeting in greeting. */
static bool OpenSecured(ImapConnection &connection, const ServerSettings &server, unsigned long allowed,
                        std::optional<ImapHeldDeadline> &held, ImapResponse &greeting)
{
    ImapClose(connection);
    connection.framer = ImapFramer();
    connection.capabilities.clear();
    connection.error.clear();
    ULONGLONG started = GetTickCount64();
    SetStream(connection, OpenConnection(server.host, server.port, (int)((allowed + 999) / 1000), connection.error,
                                         connection.cancel));
    if (!connection.stream)
        return false;
    ULONGLONG spent = GetTickCount64() - started;
    held.emplace(connection, spent < allowed ? (unsigned long)(allowed - spent) : 1);
    if (server.security == SECURITY_TLS && !StartTls(connection.stream, server.host, connection.error)) {
        ImapClose(connection);
        return false;
    }
    if (!NextResponse(connection, greeting))
        return false;
    NoteAlert(connection, greeting);
    if (greeting.tag != "*" || (greeting.kind != "OK" && greeting.kind != "PREAUTH")) {
        Broken(connection, "The server turned the connection away: " + greeting.text);
        return false;
    }
    if (!greeting.code.items.empty() && greeting.code.items[0].Is("CAPABILITY"))
        TakeCapabilities(connection, greeting.code.items, 1);
    if (server.security == SECURITY_STARTTLS) {
        if (connection.capabilities.empty() && ImapCommand(connection, "CAPABILITY", nullptr) != IMAP_OK)
            return false;
        /* Never carry on in plain text when the server will not encrypt. */
        if (!connection.Has("STARTTLS") || ImapCommand(connection, "STARTTLS", nullptr) != IMAP_OK) {
            Broken(connection, "The server offers no encrypted connection (STARTTLS).");
            return false;
        }
        connection.framer = ImapFramer(); /* nothing sent before TLS counts after it */
        connection.capabilities.clear();
        if (!StartTls(connection.stream, server.host, connection.error)) {
            ImapClose(connection);
            return false;
        }
    }
    return true;
}

bool ImapProbe(ImapConnection &connection, const ServerSettings &server, unsigned long allowedMs)
{
    std::optional<ImapHeldDeadline> held;
    ImapResponse greeting;
    bool secured = server.security != SECURITY_NONE && OpenSecured(connection, server, allowedMs, held, greeting) &&
                   IsEncrypted(connection.stream) &&
                   (!connection.capabilities.empty() || ImapCommand(connection, "CAPABILITY", nullptr) == IMAP_OK) &&
                   connection.stream;
    held.reset();
    ImapClose(connection);
    return secured;
}

/* Connects, secures the connection and signs in with the step given, all within the time of one
   log-on; the secret goes over an unencrypted connection only when allowPlain. A refusal of the
   step (NO) closes the connection: LOGON_REFUSED. */
static ImapLogonResult LogOn(ImapConnection &connection, const ServerSettings &server, bool allowPlain,
                             const std::function<ImapResult(ImapResponse &done)> &signIn)
{
    /* Connecting, TLS, the greeting, the capabilities and the password, all within the time of
       one log-on. */
    std::optional<ImapHeldDeadline> logOn;
    ImapResponse greeting;
    if (!OpenSecured(connection, server, Deadlines().logOnMs, logOn, greeting))
        return LOGON_FAILED;
    if (greeting.kind == "PREAUTH")
        return LOGON_DONE;
    if (!IsEncrypted(connection.stream) && !allowPlain) {
        Broken(connection, "The connection is not encrypted: the password is not sent over it.");
        return LOGON_FAILED;
    }
    if (connection.capabilities.empty() && ImapCommand(connection, "CAPABILITY", nullptr) != IMAP_OK)
        return LOGON_FAILED;
    ImapResponse done;
    ImapResult result = signIn(done);
    if (result == IMAP_OK) {
        /* The capabilities may change with the log-in; ask when the answer did not say. */
        if (done.code.items.empty() || !done.code.items[0].Is("CAPABILITY"))
            ImapCommand(connection, "CAPABILITY", nullptr);
        else
            TakeCapabilities(connection, done.code.items, 1);
        return connection.stream ? LOGON_DONE : LOGON_FAILED;
    }
    ImapClose(connection);
    return result == IMAP_NO ? LOGON_REFUSED : LOGON_FAILED;
}

ImapLogonResult ImapLogOn(ImapConnection &connection, const ServerSettings &server, const std::string &password,
                          bool allowPlain)
{
    return LogOn(connection, server, allowPlain, [&](ImapResponse &done) {
        if (connection.Has("LOGINDISABLED")) {
            Broken(connection, "The server does not allow a log-in with a password here.");
            return IMAP_BROKEN;
        }
        std::string user, secret;
        if (!QuoteImap(server.user, user) || !QuoteImap(password, secret)) {
            Broken(connection, "The user name or password holds a line break.");
            return IMAP_BROKEN;
        }
        return ImapCommand(connection, "LOGIN " + user + " " + secret, nullptr, &done);
    });
}

/* AUTHENTICATE with the token (RFC 7628 for OAUTHBEARER): the response at once where SASL-IR
   allows, else after the server's empty challenge. A challenge after the response is the
   server's refusal, with its reason as JSON; the exchange is then ended as the mechanism asks,
   and the server's NO follows. */
static ImapResult AuthenticateWithToken(ImapConnection &connection, const ServerSettings &server,
                                        const std::string &token, ImapResponse &done)
{
    TokenMechanism mechanism =
        ChooseTokenMechanism(connection.Has("AUTH=OAUTHBEARER"), connection.Has("AUTH=XOAUTH2"));
    if (mechanism == TOKEN_MECHANISM_NONE) {
        Broken(connection, "The server offers no sign-in with a token (OAUTHBEARER or XOAUTH2).");
        return IMAP_BROKEN;
    }
    std::string response;
    if (!TokenResponse(mechanism, server.user, token, server.host, server.port, response)) {
        Broken(connection, "The user name or token holds a control character.");
        return IMAP_BROKEN;
    }
    std::string tag = NextTag(connection);
    bool responded = connection.Has("SASL-IR");
    std::string line = tag + " AUTHENTICATE " + TokenMechanismName(mechanism);
    if (!Send(connection, line + (responded ? " " + response : std::string()) + "\r\n"))
        return IMAP_BROKEN;
    bool ended = false;
    std::string status;
    ImapResult result = AwaitAnswer(
        connection, tag,
        [&](const ImapResponse &challenge) {
            if (!responded) {
                responded = true;
                return Send(connection, response + "\r\n");
            }
            if (ended)
                return false;
            ended = true;
            status = TokenRefusalStatus(challenge.text);
            return Send(connection, std::string(TokenFailureAnswer(mechanism)) + "\r\n");
        },
        nullptr, &done);
    if (result == IMAP_NO)
        connection.error = "The server refused the access token" + (status.empty() ? "" : " (" + status + ")") +
                           ": " + done.text;
    return result;
}

ImapLogonResult ImapLogOnWithToken(ImapConnection &connection, const ServerSettings &server, const std::string &token,
                                   bool allowPlain)
{
    return LogOn(connection, server, allowPlain,
                 [&](ImapResponse &done) { return AuthenticateWithToken(connection, server, token, done); });
}
