/* An SMTP submission client over a connection of its own for each message. */
#include "store/imap/smtp_client.h"
#include "store/format/mime_text.h"
#include "store/imap/net_stream.h"
#include "store/imap/token_sasl.h"

#include <windows.h>

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>

namespace {

/* A reply longer than this is no SMTP server's: the connection is given up. */
const size_t REPLY_LIMIT = 64 * 1024;

struct SmtpConnection {
    NetStream *stream = nullptr;
    std::string pending; /* received, not yet taken as reply lines */
    std::string error;
    std::vector<std::string> extensions; /* upper case, from the EHLO reply */
    bool answering = false; /* the last command had its reply: the server still listens */

    ~SmtpConnection() { CloseConnection(stream); }
    bool Has(const char *extension) const
    {
        size_t n = strlen(extension);
        for (const auto &one : extensions)
            if (one.compare(0, n, extension) == 0 && (one.size() == n || one[n] == ' '))
                return true;
        return false;
    }
};

/* The code of the next reply (all its lines read), or 0 when the connection failed. */
int ReadReply(SmtpConnection &connection, std::vector<std::string> *lines = nullptr)
{
    connection.answering = false; /* until a whole reply has come */
    size_t total = 0;
    for (;;) {
        size_t lf = connection.pending.find('\n');
        if (lf == std::string::npos) {
            if (connection.pending.size() > REPLY_LIMIT) {
                connection.error = "The mail server sent a reply too long to be one.";
                return 0;
            }
            char buffer[4096];
            int n = ReceiveBytes(connection.stream, buffer, sizeof buffer, connection.error);
            if (n <= 0) {
                if (n == 0)
                    connection.error = "The mail server closed the connection.";
                return 0;
            }
            connection.pending.append(buffer, (size_t)n);
            continue;
        }
        std::string line = connection.pending.substr(0, lf);
        connection.pending.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        total += line.size();
        if (line.size() < 3 || total > REPLY_LIMIT || !isdigit((unsigned char)line[0]) ||
            !isdigit((unsigned char)line[1]) || !isdigit((unsigned char)line[2])) {
            connection.error = "The mail server's reply cannot be read.";
            return 0;
        }
        if (lines)
            lines->push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (line.size() == 3 || line[3] == ' ') {
            int code = atoi(line.substr(0, 3).c_str());
            connection.error = "The mail server said: " + line;
            connection.answering = true;
            return code;
        }
    }
}

/* One step: the line sent and the whole reply read within a command's time. */
int Command(SmtpConnection &connection, const std::string &line, std::vector<std::string> *lines = nullptr)
{
    SetDeadline(connection.stream, Deadlines().commandMs, Deadlines().bytesPerSecond);
    connection.answering = false;
    if (!SendBytes(connection.stream, line + "\r\n", connection.error))
        return 0;
    return ReadReply(connection, lines);
}

/* QUIT, with no more than a short wait for its answer: the message's fate is known already. */
void Goodbye(SmtpConnection &connection)
{
    SetDeadline(connection.stream, Deadlines().goodbyeMs);
    if (SendBytes(connection.stream, "QUIT\r\n", connection.error)) {
        std::string error = connection.error;
        ReadReply(connection);
        connection.error = error;
    }
}

bool Hello(SmtpConnection &connection)
{
    std::vector<std::string> lines;
    if (Command(connection, "EHLO localhost", &lines) != 250)
        return false;
    connection.extensions.clear();
    for (size_t i = 1; i < lines.size(); i++) {
        std::string upper = lines[i];
        for (char &c : upper)
            c = (char)toupper((unsigned char)c);
        connection.extensions.push_back(upper);
    }
    return true;
}

/* The message with CRLF line ends and every line that begins with a dot given another. */
std::string DotStuffed(const std::string &data)
{
    std::string out;
    out.reserve(data.size() + data.size() / 50 + 8);
    bool lineStart = true;
    for (size_t i = 0; i < data.size(); i++) {
        char c = data[i];
        if (lineStart && c == '.')
            out += '.';
        if (c == '\n' && (i == 0 || data[i - 1] != '\r'))
            out += '\r';
        out += c;
        lineStart = c == '\n';
    }
    if (!lineStart)
        out += "\r\n";
    return out + ".\r\n";
}

bool SafeInLine(const std::string &text)
{
    return text.find_first_of("\r\n<>") == std::string::npos;
}

/* Connects, starts TLS as the settings say and greets the server, all within allowed
   milliseconds; never on in plain text when STARTTLS was asked for. */
bool OpenSecured(SmtpConnection &connection, const ServerSettings &server, unsigned long allowed)
{
    ULONGLONG started = GetTickCount64();
    connection.stream = OpenConnection(server.host, server.port, (int)((allowed + 999) / 1000), connection.error);
    bool ok = connection.stream != nullptr;
    if (ok) {
        ULONGLONG spent = GetTickCount64() - started;
        SetDeadline(connection.stream, spent < allowed ? (unsigned long)(allowed - spent) : 1);
    }
    if (ok && server.security == SECURITY_TLS)
        ok = StartTls(connection.stream, server.host, connection.error);
    ok = ok && ReadReply(connection) == 220 && Hello(connection);
    if (ok && server.security == SECURITY_STARTTLS) {
        if (!connection.Has("STARTTLS")) {
            connection.error = "The mail server offers no encrypted connection (STARTTLS).";
            ok = false;
        }
        ok = ok && Command(connection, "STARTTLS") == 220;
        if (ok && !StartTls(connection.stream, server.host, connection.error))
            ok = connection.answering = false; /* half a handshake: nothing more can be said on it */
        connection.pending.clear();
        ok = ok && Hello(connection);
    }
    return ok;
}

/* Whether the AUTH extension names the mechanism (an old server writes AUTH=). */
bool OffersMechanism(const SmtpConnection &connection, const char *mechanism)
{
    for (const auto &line : connection.extensions) {
        if (line.compare(0, 5, "AUTH ") != 0 && line.compare(0, 5, "AUTH=") != 0)
            continue;
        std::string words = " " + line.substr(5) + " ";
        if (words.find(" " + std::string(mechanism) + " ") != std::string::npos)
            return true;
    }
    return false;
}

/* AUTH with the token, its response given at once (RFC 4954 lets every mechanism do so). A 334
   challenge after it is the server's refusal with its reason as JSON: the exchange is ended as
   the mechanism asks, and the server's failure code follows. */
int AuthenticateWithToken(SmtpConnection &connection, const ServerSettings &server, const std::string &token)
{
    TokenMechanism mechanism =
        ChooseTokenMechanism(OffersMechanism(connection, "OAUTHBEARER"), OffersMechanism(connection, "XOAUTH2"));
    std::string response;
    if (mechanism == TOKEN_MECHANISM_NONE) {
        connection.error = "The mail server offers no sign-in with a token (OAUTHBEARER or XOAUTH2).";
        return 0;
    }
    if (!TokenResponse(mechanism, server.user, token, server.host, server.port, response)) {
        connection.error = "The user name or token holds a control character.";
        return 0;
    }
    std::vector<std::string> lines;
    int code = Command(connection, std::string("AUTH ") + TokenMechanismName(mechanism) + " " + response, &lines);
    if (code != 334)
        return code;
    std::string status = TokenRefusalStatus(lines.empty() ? std::string() : lines.back());
    code = Command(connection, TokenFailureAnswer(mechanism));
    if (code == 235) {
        connection.error = "The mail server let in a client that had given up."; /* it speaks nonsense */
        return 0;
    }
    if (!status.empty())
        connection.error += " (" + status + ")";
    return code;
}

/* Connects, signs in with the step given (its reply's code), and submits the message. */
SmtpResult Submit(const ServerSettings &server, bool allowPlain, const std::function<int(SmtpConnection &)> &signIn,
                  const std::string &from, const std::vector<std::string> &recipients, const std::string &data,
                  std::string &error)
{
    SmtpConnection connection;
    bool ok = OpenSecured(connection, server, Deadlines().logOnMs);
    SmtpResult result = SMTP_FAILED;
    if (ok && !server.user.empty()) {
        if (!IsEncrypted(connection.stream) && !allowPlain) {
            connection.error = "The connection to the mail server is not encrypted: the password is not sent over it.";
            ok = false;
        } else if (!connection.Has("AUTH")) {
            connection.error = "The mail server offers no log-in (AUTH).";
            ok = false;
        } else {
            int code = signIn(connection);
            if (code == 535 || code == 534)
                result = SMTP_LOGIN_REFUSED;
            ok = code == 235;
        }
    }
    if (ok && (!SafeInLine(from) || Command(connection, "MAIL FROM:<" + from + ">") != 250))
        ok = false;
    for (size_t i = 0; ok && i < recipients.size(); i++) {
        int code = SafeInLine(recipients[i]) ? Command(connection, "RCPT TO:<" + recipients[i] + ">") : 0;
        if (code != 250 && code != 251) {
            result = SMTP_RECIPIENT_REFUSED;
            ok = false;
        }
    }
    ok = ok && Command(connection, "DATA") == 354;
    if (ok) {
        /* The message goes out at a slow but real rate at least. */
        std::string stuffed = DotStuffed(data);
        NetDeadlines deadlines = Deadlines();
        ULONGLONG allowedMs = deadlines.commandMs + (ULONGLONG)stuffed.size() * 1000 / deadlines.bytesPerSecond;
        SetDeadline(connection.stream, allowedMs > ULONG_MAX ? ULONG_MAX : (unsigned long)allowedMs);
        ok = SendBytes(connection.stream, stuffed, connection.error) && ReadReply(connection) == 250;
        if (ok) {
            Goodbye(connection);
            return SMTP_SENT;
        }
    }
    error = connection.error;
    /* A server that refused something is told the session is over, as it expects, rather than
       left to find the connection dropped. */
    if (connection.answering)
        Goodbye(connection);
    return result;
}

} // namespace

SmtpResult SmtpSubmit(const ServerSettings &server, const std::string &password, bool allowPlain,
                      const std::string &from, const std::vector<std::string> &recipients, const std::string &data,
                      std::string &error)
{
    return Submit(
        server, allowPlain,
        [&](SmtpConnection &connection) {
            return Command(connection, "AUTH PLAIN " + Base64Line(std::string(1, '\0') + server.user + '\0' + password));
        },
        from, recipients, data, error);
}

SmtpResult SmtpSubmitWithToken(const ServerSettings &server, const std::string &token, bool allowPlain,
                               const std::string &from, const std::vector<std::string> &recipients,
                               const std::string &data, std::string &error)
{
    return Submit(
        server, allowPlain, [&](SmtpConnection &connection) { return AuthenticateWithToken(connection, server, token); },
        from, recipients, data, error);
}

bool SmtpProbe(const ServerSettings &server, unsigned long allowedMs, std::string &error)
{
    SmtpConnection connection;
    bool ok = server.security != SECURITY_NONE && OpenSecured(connection, server, allowedMs) &&
              IsEncrypted(connection.stream);
    if (connection.answering)
        Goodbye(connection);
    error = connection.error;
    return ok;
}

