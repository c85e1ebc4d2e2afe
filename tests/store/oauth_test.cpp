// Signing in with OAuth 2.0: the SASL exchanges that carry a token against scripted IMAP and
// SMTP servers, the reading of token answers, and the token client against a provider of the
// test's own on loopback (tests/store/hostile_server.h gives the listening sockets).
#include "store/imap/account_logon.h"
#include "store/imap/oauth_tokens.h"
#include "store/imap/token_sasl.h"
#include "store/format/mime_text.h"
#include "tests/store/hostile_server.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Reports success only when one send call wrote every byte; a partial write counts as failure,
// which callers treat as the client having gone.
bool SendText(SOCKET client, const std::string &text)
{
    return send(client, text.data(), (int)text.size(), 0) == (int)text.size();
}

// A mail server that follows a script for each connection in turn: "S: text" is sent, "C: text"
// must be the client's next line ("TAG" standing for an IMAP command's tag, and "<message>" for
// a message up to its lone dot). What departs from the script is noted in faults, and the
// connection ends; after the script a LOGOUT or QUIT is answered, anything else is a fault.
class ScriptedServer {
public:
    // The listener is opened before the acceptor thread starts, so Serve never sees an unset
    // socket, and port holds the number tests connect to by the time the constructor returns.
    ScriptedServer()
    {
        listener = ListenOnLoopback(port);
        acceptor = std::thread([this] { Serve(); });
    }
    // StopListening is handed the listener, the stopping flag and the acceptor so the accept loop
    // and any blocked read can end before the members they use are destroyed.
    ~ScriptedServer() { StopListening(listener, stopping, acceptor); }

    // Tests put this in the ServerSettings they connect with and in the OAUTHBEARER response,
    // which carries the port, so a response built for another port fails the script.
    unsigned short port = 0;
    // The scripts of the connections to come, one each; set before the client connects.
    void Script(std::vector<std::vector<std::string>> each)
    {
        std::lock_guard<std::mutex> guard(lock);
        // The connection counter is not reset here, so scripts are matched by the total number of
        // connections accepted so far; set them once, before the first connection.
        scripts = std::move(each);
    }
    // Returns a copy under the lock because the acceptor thread may still be appending.
    std::vector<std::string> Faults()
    {
        std::lock_guard<std::mutex> guard(lock);
        return faults;
    }
    // Counts every accepted connection, unscripted ones too; atomic so tests read it without the
    // lock.
    int Connections() const { return connections; }

private:
    // Guarded by lock; read by the acceptor thread when each connection arrives.
    std::vector<std::vector<std::string>> scripts;
    SOCKET listener;
    std::atomic<bool> stopping{ false };
    // Index of the next connection; the first gets 0 and takes the first script.
    std::atomic<int> connections{ 0 };
    std::thread acceptor;
    std::mutex lock;
    // Guarded by lock; empty means every connection kept to its script.
    std::vector<std::string> faults;

    // Called from the acceptor thread while tests may read faults, hence the lock.
    void Fault(const std::string &what)
    {
        std::lock_guard<std::mutex> guard(lock);
        faults.push_back(what);
    }
    // Connections are served one at a time on the acceptor thread: each is followed to its end and
    // closed before the next accept, so a second connection waits in the backlog until the first
    // is done.
    void Serve()
    {
        for (SOCKET client; (client = AcceptUnlessStopping(listener, stopping)) != INVALID_SOCKET;) {
            int index = connections++;
            std::vector<std::string> script;
            {
                std::lock_guard<std::mutex> guard(lock);
                // The script is copied under the lock so Follow runs without holding it while it
                // blocks on the socket.
                if (index < (int)scripts.size())
                    script = scripts[index];
            }
            if (index < (int)scripts.size())
                Follow(client, script);
            else
                Fault("a connection more than scripted");
            // Closing here is what the client sees as the end of the connection, whether the
            // script finished or a fault cut it short.
            closesocket(client);
        }
    }
    // Steps are taken in order; the two-letter prefix picks the direction. Example: the client
    // sends "a3 AUTHENTICATE XOAUTH2", matched as "TAG AUTHENTICATE XOAUTH2" with tag "a3"; a
    // later "S: TAG OK in" is sent as "a3 OK in".
    void Follow(SOCKET client, const std::vector<std::string> &script)
    {
        // pending lives for the whole connection and is handed to every ReadLineUnlessStopping
        // call; tag keeps the client's most recent tag for later server steps.
        std::string pending, line, tag;
        for (const auto &step : script) {
            // Any step not starting "S: " is treated as a client step, whatever its first three
            // characters are.
            std::string text = step.substr(3);
            if (step.compare(0, 3, "S: ") == 0) {
                if (text.compare(0, 4, "TAG ") == 0)
                    text = tag + text.substr(3);
                if (!SendText(client, text + "\r\n"))
                    return Fault("the client left before: " + step);
                continue;
            }
            if (text == "<message>") {
                // Lines are discarded until a lone "." or a failed read; a client that leaves
                // mid-message is caught by the next client step, not here.
                while (ReadLineUnlessStopping(client, pending, line, stopping) && line != ".") {
                }
                continue;
            }
            if (!ReadLineUnlessStopping(client, pending, line, stopping))
                return Fault("the client left before: " + step);
            // The client's first word is taken as its tag and swapped for "TAG", so the comparison
            // below ignores whatever tags the client chooses. Example: "A1 CAPABILITY" becomes
            // "TAG CAPABILITY".
            if (text.compare(0, 4, "TAG ") == 0 && line.find(' ') != std::string::npos) {
                tag = line.substr(0, line.find(' '));
                line = "TAG" + line.substr(tag.size());
            }
            // Exact comparison, so trailing spaces count: "C: " demands an empty line, and "S: +"
            // and "S: + " send different lines.
            if (line != text)
                return Fault("expected " + text + ", got " + line);
        }
        // After the script only a LOGOUT (answered with an untagged BYE and an OK under the
        // client's own tag) or an SMTP QUIT (compared as the whole line, SMTP having no tags) is
        // accepted until the client leaves.
        while (ReadLineUnlessStopping(client, pending, line, stopping)) {
            size_t space = line.find(' ');
            std::string command = space == std::string::npos ? line : line.substr(space + 1);
            if (command == "LOGOUT")
                SendText(client, "* BYE\r\n" + line.substr(0, space) + " OK bye\r\n");
            else if (line == "QUIT")
                SendText(client, "221 bye\r\n");
            else
                Fault("unscripted: " + line);
        }
    }
};

// The token endpoint of a provider: answers each POST as answer says, after delayMs, or never
// when silent; keeps the forms it was sent.
class TokenServer {
public:
    // Unlike ScriptedServer, each request gets its own thread, so requests sent at once are held
    // and answered at once; the test of callers sharing one request depends on that.
    TokenServer()
    {
        listener = ListenOnLoopback(port);
        acceptor = std::thread([this] { AcceptAll(); });
    }
    ~TokenServer()
    {
        // Stops accepting first so no thread is added while the list is joined; the answering
        // threads watch stopping, so a silent or delayed one ends too.
        StopListening(listener, stopping, acceptor);
        for (auto &thread : threads)
            thread.join();
    }

    unsigned short port = 0;
    // Plain http on loopback; tests that move the URL off loopback expect it refused.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/token"; }
    // The answer (status and JSON) to the n-th request (from 0) and its form.
    std::function<std::pair<int, std::string>(int n, const std::string &form)> answer;
    // Waited in 50 ms steps, so it rounds up to a multiple of 50: 700 means 14 sleeps.
    std::atomic<unsigned long> delayMs{ 0 };
    // Holds every answer back until the server stops; the answer is then still built and sent to a
    // client that is likely gone.
    std::atomic<bool> silent{ false };
    std::vector<std::string> Forms()
    {
        std::lock_guard<std::mutex> guard(lock);
        return forms;
    }

private:
    SOCKET listener;
    std::atomic<bool> stopping{ false };
    std::thread acceptor;
    std::mutex lock;
    std::vector<std::thread> threads;
    std::vector<std::string> forms;

    void AcceptAll()
    {
        // The lock guards threads and forms alike; a new thread's Answer takes the same lock only
        // after this guard is released.
        for (SOCKET client; (client = AcceptUnlessStopping(listener, stopping)) != INVALID_SOCKET;) {
            std::lock_guard<std::mutex> guard(lock);
            threads.emplace_back([this, client] {
                Answer(client);
                closesocket(client);
            });
        }
    }
    // Reads until the blank line ending the headers, finds Content-Length case-insensitively, then
    // reads until the whole body is in; a request without the header is taken as having an empty
    // body.
    void Answer(SOCKET client)
    {
        std::string request;
        size_t end;
        char buffer[4096];
        while ((end = request.find("\r\n\r\n")) == std::string::npos) {
            int n = ReceiveUnlessStopping(client, buffer, sizeof buffer, stopping);
            if (n <= 0)
                return;
            request.append(buffer, (size_t)n);
        }
        std::string lower = request.substr(0, end);
        for (char &c : lower)
            c = (char)tolower((unsigned char)c);
        size_t length = lower.find("content-length:");
        // 15 is the length of "content-length:"; strtoul skips the space after it. Example:
        // "Content-Length: 42" gives 42, and reading goes on until the request holds the headers,
        // the blank line and 42 more bytes.
        size_t bodySize = length == std::string::npos ? 0 : strtoul(lower.c_str() + length + 15, nullptr, 10);
        while (request.size() < end + 4 + bodySize) {
            int n = ReceiveUnlessStopping(client, buffer, sizeof buffer, stopping);
            if (n <= 0)
                return;
            request.append(buffer, (size_t)n);
        }
        std::string form = request.substr(end + 4, bodySize);
        int n;
        {
            std::lock_guard<std::mutex> guard(lock);
            n = (int)forms.size();
            // The index taken above is the request's arrival order from 0, fed to answer; anything
            // but a POST to /token is recorded as a marker so form checks fail visibly, and it is
            // still answered.
            forms.push_back(request.compare(0, 12, "POST /token ") == 0 ? form : "not a POST to /token");
        }
        // Rechecks stopping every 50 ms, so a silent or long delay never holds up the destructor
        // for long.
        for (unsigned long waited = 0; !stopping && (silent || waited < delayMs); waited += 50)
            Sleep(50);
        auto [status, json] = answer(n, form);
        // Connection: close and an exact Content-Length tell the client where the JSON ends.
        SendText(client, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
                             "Content-Length: " + std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json);
    }
};

// A field of a form, its escapes undone.
std::string FormField(const std::string &form, const std::string &name)
{
    // Putting "&" before the form lets its first field match like the others and keeps "code" from
    // matching inside a longer name: "&code=" is not found in "&code_verifier=...". An absent
    // field gives "(none)", unlike a present but empty one.
    std::string key = "&" + name + "=", padded = "&" + form;
    size_t at = padded.find(key);
    if (at == std::string::npos)
        return "(none)";
    std::string value;
    for (size_t i = at + key.size(); i < padded.size() && padded[i] != '&'; i++) {
        // A "%" with two characters after it is read as two hex digits; "+" becomes a space, as in
        // form encoding.
        if (padded[i] == '%' && i + 2 < padded.size()) {
            value += (char)strtoul(padded.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else {
            value += padded[i] == '+' ? ' ' : padded[i];
        }
    }
    return value;
}

std::string B64(const std::string &bytes)
{
    return Base64Line(bytes);
}

// The OAUTHBEARER response a conforming client should send: a header naming the user, then host,
// port and auth pieces each ended by \x01, with one more \x01 closing the list.
std::string Bearer(const std::string &user, unsigned short port, const std::string &token)
{
    // "\x01" and "auth" are separate literals because a hex escape takes every following hex
    // digit, and "\x01auth" would fold the "a" into the escape.
    return B64("n,a=" + user + ",\x01host=127.0.0.1\x01port=" + std::to_string(port) + "\x01" + "auth=Bearer " +
               token + "\x01\x01");
}

std::string XOAuth2(const std::string &user, const std::string &token)
{
    // Split literals for the same reason as in Bearer.
    return B64("user=" + user + "\x01" + "auth=Bearer " + token + "\x01\x01");
}

// A 200 token answer as a provider sends it; the refresh token is left out when empty.
std::string Tokens(const std::string &access, const std::string &refresh = "")
{
    return "{\"access_token\":\"" + access + "\",\"token_type\":\"Bearer\",\"expires_in\":3600" +
           (refresh.empty() ? "" : ",\"refresh_token\":\"" + refresh + "\"") + "}";
}

// The JSON a server sends in its challenge when it refuses a token; tests expect "invalid_token"
// read from it.
const char kRefusal[] = "{\"status\":\"invalid_token\",\"scope\":\"mail\"}";

ServerSettings Loopback(unsigned short port)
{
    return ServerSettings{ "127.0.0.1", port, SECURITY_NONE, "tess" };
}

// The file's raw bytes, so tests can prove token text never appears in it in clear.
std::string IniText()
{
    std::ifstream file(StoreIniPath(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The script with the SASL responses filled in, after the IMAP greeting with the capabilities
// when there are any.
std::vector<std::string> Filled(const std::string &capabilities, std::vector<std::string> script, unsigned short port,
                                const std::string &token)
{
    // SMTP scripts pass no capabilities, since their greeting and EHLO reply are built by the
    // test.
    if (!capabilities.empty())
        script.insert(script.begin(), "S: * OK [CAPABILITY " + capabilities + "] ready");
    for (auto &step : script) {
        size_t at;
        // Only the first %B and first %X in each step are replaced, which is all the scripts use.
        if ((at = step.find("%B")) != std::string::npos)
            step.replace(at, 2, Bearer("tess", port, token));
        if ((at = step.find("%X")) != std::string::npos)
            step.replace(at, 2, XOAuth2("tess", token));
    }
    return script;
}

} // namespace

// Each case gets a fresh server with one script and the token "tok-QX1"; cases with no script
// require the client to send nothing but LOGOUT after the greeting, so it must not start any
// mechanism.
TEST(TokenSaslTest, ImapExchangesEndAsTheMechanismAsks)
{
    struct Case {
        const char *what;
        const char *capabilities;
        bool allowPlain;
        // The script after the greeting; %B is OAUTHBEARER's response, %X XOAUTH2's.
        std::vector<std::string> script;
        ImapLogonResult expected;
        const char *why;
    } cases[] = {
        { "OAUTHBEARER preferred, with SASL-IR", "IMAP4rev1 SASL-IR AUTH=XOAUTH2 AUTH=OAUTHBEARER", true,
          { "C: TAG AUTHENTICATE OAUTHBEARER %B", "S: TAG OK [CAPABILITY IMAP4rev1 IDLE] in" }, LOGON_DONE, "" },
        { "XOAUTH2 after the continuation", "IMAP4rev1 AUTH=XOAUTH2", true,
          { "C: TAG AUTHENTICATE XOAUTH2", "S: + ", "C: %X", "S: TAG OK in", "C: TAG CAPABILITY",
            "S: * CAPABILITY IMAP4rev1", "S: TAG OK" },
          LOGON_DONE, "" },
        { "OAUTHBEARER refused: %x01 ends it", "IMAP4rev1 SASL-IR AUTH=OAUTHBEARER", true,
          { "C: TAG AUTHENTICATE OAUTHBEARER %B", std::string("S: + ") + B64(kRefusal), "C: AQ==",
            "S: TAG NO [AUTHENTICATIONFAILED] no" },
          LOGON_REFUSED, "refused the access token (invalid_token)" },
        { "XOAUTH2 refused: an empty line ends it", "IMAP4rev1 AUTH=XOAUTH2", true,
          { "C: TAG AUTHENTICATE XOAUTH2", "S: +", "C: %X", std::string("S: + ") + B64(kRefusal), "C: ",
            "S: TAG NO no" },
          LOGON_REFUSED, "(invalid_token)" },
        { "a refusal that is not JSON", "IMAP4rev1 SASL-IR AUTH=OAUTHBEARER", true,
          { "C: TAG AUTHENTICATE OAUTHBEARER %B", "S: + {{{" + B64("{\"status\":") + "!!", "C: AQ==",
            "S: TAG NO no" },
          LOGON_REFUSED, "refused the access token: no" },
        { "a server that asks on after the end", "IMAP4rev1 SASL-IR AUTH=OAUTHBEARER", true,
          { "C: TAG AUTHENTICATE OAUTHBEARER %B", std::string("S: + ") + B64(kRefusal), "C: AQ==", "S: + more?" },
          LOGON_FAILED, "asked for more" },
        { "neither mechanism", "IMAP4rev1 AUTH=PLAIN SASL-IR", true, {}, LOGON_FAILED, "OAUTHBEARER or XOAUTH2" },
        { "no token in plain text", "IMAP4rev1 SASL-IR AUTH=OAUTHBEARER", false, {}, LOGON_FAILED, "not encrypted" },
    };
    for (const auto &c : cases) {
        ScriptedServer server;
        // "AQ==" in these scripts is the %x01 of the case names, in Base64.
        server.Script({ Filled(c.capabilities, c.script, server.port, "tok-QX1") });
        ImapConnection connection;
        EXPECT_EQ(ImapLogOnWithToken(connection, Loopback(server.port), "tok-QX1", c.allowPlain), c.expected)
            << c.what;
        // An empty why is found in any error, so successful cases don't constrain the error text.
        EXPECT_NE(connection.error.find(c.why), std::string::npos) << c.what << ": " << connection.error;
        // Closed before faults are read, so the LOGOUT exchange is part of what the server checks.
        ImapClose(connection);
        EXPECT_EQ(server.Faults(), std::vector<std::string>()) << c.what;
    }
}

// A successful send must run through MAIL, RCPT, DATA and the message up to its lone dot; a
// refused one must answer the refusal challenge as its mechanism asks and then quit.
TEST(TokenSaslTest, SmtpExchangesEndAsTheMechanismAsks)
{
    struct Case {
        const char *what;
        const char *mechanisms;
        std::vector<std::string> script; // after the greeting and EHLO
        SmtpResult expected;
        const char *why;
    } cases[] = {
        { "OAUTHBEARER preferred", "PLAIN XOAUTH2 OAUTHBEARER",
          { "C: AUTH OAUTHBEARER %B", "S: 235 in", "C: MAIL FROM:<tess@localhost>", "S: 250 ok",
            "C: RCPT TO:<ann@example.org>", "S: 250 ok", "C: DATA", "S: 354 go on", "C: <message>", "S: 250 kept" },
          SMTP_SENT, "" },
        { "XOAUTH2 refused: an empty line ends it", "XOAUTH2",
          { "C: AUTH XOAUTH2 %X", std::string("S: 334 ") + B64(kRefusal), "C: ", "S: 535 5.7.8 no" },
          SMTP_LOGIN_REFUSED, "(invalid_token)" },
        { "OAUTHBEARER refused: %x01 ends it", "OAUTHBEARER",
          { "C: AUTH OAUTHBEARER %B", std::string("S: 334 ") + B64(kRefusal), "C: AQ==", "S: 535 5.7.8 no" },
          SMTP_LOGIN_REFUSED, "535 5.7.8 no" },
        { "neither mechanism", "PLAIN LOGIN", {}, SMTP_FAILED, "OAUTHBEARER or XOAUTH2" },
    };
    for (const auto &c : cases) {
        ScriptedServer server;
        // "250-" marks a continued EHLO line; the final "250 AUTH" line lists the mechanisms the
        // client chooses among.
        std::vector<std::string> script = { "S: 220 ready", "C: EHLO localhost", "S: 250-hello",
                                            std::string("S: 250 AUTH ") + c.mechanisms };
        for (const auto &step : Filled("", c.script, server.port, "tok-QX1"))
            script.push_back(step);
        server.Script({ script });
        std::string error;
        EXPECT_EQ(SmtpSubmitWithToken(Loopback(server.port), "tok-QX1", true, "tess@localhost", { "ann@example.org" },
                                      "Subject: Hi\r\n\r\nHello.\r\n", error),
                  c.expected)
            << c.what << ": " << error;
        // For the OAUTHBEARER refusal the server's final reply is expected in the error, so what
        // the server said reaches the user.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(server.Faults(), std::vector<std::string>()) << c.what;
    }
}

// Only the first case yields a status; a duplicate key, a number, a space inside, 65 characters,
// an array, text that is not Base64 and a very long challenge all give "".
TEST(TokenSaslTest, RefusalStatusIsReadFromHostileChallenges)
{
    struct Case {
        std::string challenge;
        const char *status;
    } cases[] = {
        { B64(kRefusal), "invalid_token" },
        { B64("{\"status\":\"invalid_token\",\"status\":\"x\"}"), "" }, // named twice
        { B64("{\"status\":401}"), "" },
        { B64("{\"status\":\"in valid\"}"), "" },
        { B64("{\"status\":\"" + std::string(65, 'x') + "\"}"), "" },
        { B64("[\"status\"]"), "" },
        { "%%%%", "" },
        { B64("{\"status\":\"" + std::string(70000, 'x') + "\"}"), "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TokenRefusalStatus(c.challenge), c.status) << c.challenge.substr(0, 60);
}

// Accepted answers allow surrounding whitespace, a lowercase token type, expires_in as a string, a
// null refresh token and an error answer; refused ones cover missing or bad values, bad escapes
// and surrogates, raw control characters, broken or trailing JSON, duplicate keys, and depth and
// size limits, where twenty nested arrays are already too deep.
TEST(TokenAnswerTest, ReadsGoodAnswersAndRefusesHostileOnes)
{
    struct Case {
        std::string body;
        bool read;
        const char *access, *refresh, *error;
        unsigned long expiresIn;
    } cases[] = {
        { " {\"access_token\":\"a.b-c_d~e+f/g=\", \"token_type\":\"bearer\", \"expires_in\":3599,"
          " \"refresh_token\":\"r1\", \"scope\":\"mail\", \"extra\":{\"x\":[1,-2.5e3,true,null,{}]}}\r\n",
          true, "a.b-c_d~e+f/g=", "r1", "", 3599 },
        { "{\"access_token\":\"a\\u0041\\/b\",\"token_type\":\"Bearer\",\"expires_in\":\"60\"}", true, "aA/b", "", "",
          60 },
        { "{\"access_token\":\"a\",\"token_type\":\"Bearer\",\"refresh_token\":null}", true, "a", "", "", 0 },
        { "{\"error\":\"invalid_grant\",\"error_description\":\"Token has been expired or revoked.\"}", true, "", "",
          "invalid_grant", 0 },
        { "{\"token_type\":\"Bearer\",\"expires_in\":3600}", false, "", "", "", 0 },
        { "{\"access_token\":\"\",\"token_type\":\"Bearer\"}", false, "", "", "", 0 },
        { "{\"access_token\":42}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",\"token_type\":\"mac\"}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\\u0001b\"}", false, "", "", "", 0 },
        { "{\"access_token\":\"a b\"}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",\"expires_in\":99999999999}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",\"expires_in\":-5}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\\q\"}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\\ud800\"}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\\ud800\\u0041\"}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\tb\"}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\"", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\"} {}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",\"access_token\":\"b\"}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",\"n\":01}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",\"n\":tru}", false, "", "", "", 0 },
        { "[{\"access_token\":\"a\"}]", false, "", "", "", 0 },
        { "", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",\"deep\":" + std::string(100000, '[') + "}", false, "", "", "", 0 },
        { "{\"access_token\":\"a\",\"deep\":" + std::string(20, '[') + std::string(20, ']') + "}", false, "", "", "",
          0 },
        { "{\"access_token\":\"" + std::string(70 * 1024, 'a') + "\"}", false, "", "", "", 0 },
    };
    for (const auto &c : cases) {
        TokenAnswer answer;
        std::string why;
        bool read = ParseTokenAnswer(c.body, answer, why);
        EXPECT_EQ(read, c.read) << c.body.substr(0, 80) << ": " << why;
        // Fields are compared only when both the case and the parser say the answer was read.
        if (!read || !c.read)
            continue;
        EXPECT_EQ(answer.accessToken, c.access);
        EXPECT_EQ(answer.refreshToken, c.refresh);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.expiresIn, c.expiresIn);
    }
}

// The token client against the test's own provider, with a profile kept in MVSTORE.INI.
class TokenClientTest : public testing::Test {
protected:
    TokenServer provider;
    Profile profile;

    // Each test starts from an INI holding "Other", saved first, and the provided profile with
    // refresh token "tok-refresh-QX0" and no access token in memory; by default the n-th request
    // from 0 is answered with "tok-access-QX" and n+1, so the first is "tok-access-QX1".
    void SetUp() override
    {
        DeleteIniFile(StoreIniPath());
        Profile other;
        other.name = "Other";
        other.maildir = "C:\\mail";
        ASSERT_TRUE(SaveProfile(other, true));
        profile.name = "Provided";
        profile.address = "tess@localhost";
        profile.imap = Loopback(143);
        profile.plainLogin = true;
        profile.oauth.tokenUrl = provider.Url();
        profile.oauth.scope = "mail offline";
        profile.oauth.clientId = "mailvane-test";
        profile.oauth.clientSecret = "no secret";
        KeepRefresh("tok-refresh-QX0");
        ForgetAccessToken(profile.name);
        provider.answer = [](int n, const std::string &) {
            return std::make_pair(200, Tokens("tok-access-QX" + std::to_string(n + 1)));
        };
    }
    // Clears the deadline one test sets, so it can't shorten requests in later tests.
    void TearDown() override { SetEnvironmentVariableA("MVSTORE_TOKEN_DEADLINE_MS", nullptr); }

    void KeepRefresh(const std::string &refresh)
    {
        // ASSERT in a void helper returns only from the helper; the test goes on after a failure
        // here.
        ASSERT_TRUE(ProtectPassword(refresh, profile.oauth.protectedRefresh));
        ASSERT_TRUE(SaveProfile(profile, false));
    }
    // The refresh token kept in MVSTORE.INI now, in clear ("" for none).
    std::string Kept()
    {
        Profile stored;
        std::string refresh;
        EXPECT_TRUE(FindProfile(profile.name, stored));
        if (!stored.oauth.protectedRefresh.empty()) {
            EXPECT_TRUE(UnprotectPassword(stored.oauth.protectedRefresh, refresh));
        }
        return refresh;
    }
};

TEST_F(TokenClientTest, ExchangesTheCodeAndKeepsOnlyTheRefreshTokenEncrypted)
{
    provider.answer = [](int, const std::string &) {
        return std::make_pair(200, Tokens("tok-access-QX9", "tok-refresh-QX9"));
    };
    profile.oauth.protectedRefresh.clear();
    std::string error;
    // The "&" in the code checks that form values are escaped; FormField's decoding recovers it.
    ASSERT_EQ(ExchangeCode(profile, "code&1", "verifier-QX", "http://127.0.0.1:4711/", error), TOKEN_OK) << error;
    ASSERT_EQ(provider.Forms().size(), 1u);
    std::string form = provider.Forms()[0];
    EXPECT_EQ(FormField(form, "grant_type"), "authorization_code");
    EXPECT_EQ(FormField(form, "code"), "code&1");
    EXPECT_EQ(FormField(form, "code_verifier"), "verifier-QX");
    EXPECT_EQ(FormField(form, "redirect_uri"), "http://127.0.0.1:4711/");
    EXPECT_EQ(FormField(form, "client_id"), "mailvane-test");
    EXPECT_EQ(FormField(form, "client_secret"), "no secret");
    EXPECT_EQ(Kept(), "tok-refresh-QX9");
    std::string ini = IniText();
    // Neither the access nor the refresh token of the exchange may appear in clear in the INI.
    EXPECT_EQ(ini.find("QX9"), std::string::npos) << ini;
    // Saving the provided profile must leave "Other" as the default.
    EXPECT_EQ(DefaultProfileName(), "Other");

    std::string token;
    EXPECT_EQ(AccessToken(profile, false, token, error), TOKEN_OK) << error;
    EXPECT_EQ(token, "tok-access-QX9");
    EXPECT_EQ(provider.Forms().size(), 1u) << "the access token of the exchange is used";
}

// Each case restores the refresh token and forgets the access token, so every case makes exactly
// one request; only invalid_grant drops the refresh token, and a 500 fails even with an access
// token in its body.
TEST_F(TokenClientTest, RefreshesAndKeepsTheRefreshTokenAsTheProviderSays)
{
    struct Case {
        const char *what;
        int status;
        std::string body;
        TokenResult expected;
        const char *kept; // the refresh token in MVSTORE.INI afterwards
    } cases[] = {
        { "a new refresh token replaces the old", 200, Tokens("tok-access-QX1", "tok-refresh-QX1"), TOKEN_OK,
          "tok-refresh-QX1" },
        { "none in the answer: the old stays", 200, Tokens("tok-access-QX1"), TOKEN_OK, "tok-refresh-QX0" },
        { "invalid_grant: a new sign-in", 400, "{\"error\":\"invalid_grant\"}", TOKEN_REFUSED, "" },
        { "another refusal is no reason to forget", 401, "{\"error\":\"invalid_client\"}", TOKEN_FAILED,
          "tok-refresh-QX0" },
        { "a server error", 500, "{\"access_token\":\"tok-access-QX1\"}", TOKEN_FAILED, "tok-refresh-QX0" },
        { "nonsense", 200, "<html>", TOKEN_FAILED, "tok-refresh-QX0" },
    };
    for (const auto &c : cases) {
        KeepRefresh("tok-refresh-QX0");
        ForgetAccessToken(profile.name);
        // Captures c by reference; safe because the request is answered within this iteration's
        // AccessToken call.
        provider.answer = [&](int, const std::string &) { return std::make_pair(c.status, c.body); };
        size_t before = provider.Forms().size();
        std::string token, error;
        EXPECT_EQ(AccessToken(profile, false, token, error), c.expected) << c.what << ": " << error;
        ASSERT_EQ(provider.Forms().size(), before + 1) << c.what;
        std::string form = provider.Forms().back();
        EXPECT_EQ(FormField(form, "grant_type"), "refresh_token") << c.what;
        EXPECT_EQ(FormField(form, "refresh_token"), "tok-refresh-QX0") << c.what;
        EXPECT_EQ(FormField(form, "scope"), "mail offline") << c.what;
        EXPECT_EQ(token, c.expected == TOKEN_OK ? "tok-access-QX1" : "") << c.what;
        EXPECT_EQ(Kept(), c.kept) << c.what;
        // No token text, old or new, may appear in the INI in any case.
        EXPECT_EQ(IniText().find("QX"), std::string::npos) << c.what;
        if (c.expected == TOKEN_REFUSED) {
            EXPECT_NE(error.find("new sign-in"), std::string::npos) << error;
        }
    }
}

TEST_F(TokenClientTest, CallersAtOnceShareOneRequest)
{
    // Holds the request open long enough that all four callers arrive while it is pending.
    provider.delayMs = 700;
    // First none is kept; then every caller was refused the same token: one request serves all.
    for (bool renew : { false, true }) {
        // With renew, each caller passes in the token it was refused and gets the new one back;
        // one request (n is 1, so QX2) must serve them all, two in total.
        std::vector<std::string> tokens(4, renew ? "tok-access-QX1" : "");
        std::vector<TokenResult> results(4);
        std::vector<std::thread> callers;
        for (size_t i = 0; i < tokens.size(); i++)
            callers.emplace_back([&, i] {
                std::string why;
                results[i] = AccessToken(profile, renew, tokens[i], why);
            });
        for (auto &caller : callers)
            caller.join();
        for (size_t i = 0; i < tokens.size(); i++) {
            EXPECT_EQ(results[i], TOKEN_OK);
            EXPECT_EQ(tokens[i], renew ? "tok-access-QX2" : "tok-access-QX1") << renew;
        }
        EXPECT_EQ(provider.Forms().size(), renew ? 2u : 1u);
    }
}

TEST_F(TokenClientTest, RequestsAreBoundedAndStayOnSafeAddresses)
{
    // Sets a 1500 ms deadline; the 3000 ms beyond it allows for slow test machines.
    SetEnvironmentVariableA("MVSTORE_TOKEN_DEADLINE_MS", "1500");
    provider.silent = true;
    std::string token, error;
    ULONGLONG started = GetTickCount64();
    EXPECT_EQ(AccessToken(profile, false, token, error), TOKEN_FAILED);
    EXPECT_LT(GetTickCount64() - started, 1500u + 3000u);
    EXPECT_NE(error.find("in time"), std::string::npos) << error;
    EXPECT_EQ(Kept(), "tok-refresh-QX0");

    // A plain-http URL off loopback must be refused before any connection, so well under a second.
    profile.oauth.tokenUrl = "http://192.0.2.1/token";
    started = GetTickCount64();
    EXPECT_EQ(AccessToken(profile, false, token, error), TOKEN_FAILED);
    EXPECT_NE(error.find("HTTPS"), std::string::npos) << error;
    EXPECT_LT(GetTickCount64() - started, 1000u);
}

// A server refuses the token it was given: the store renews it once and tries again; a refresh
// token the provider refuses asks for a new sign-in without troubling the server.
TEST_F(TokenClientTest, ARefusedTokenIsRenewedOnce)
{
    // "refused again" proves renewal happens once: exactly two connections and two requests; a
    // refused grant forgets the refresh token and never connects.
    struct Case {
        const char *what;
        bool secondAccepted;
        bool grantRefused;
        ImapLogonResult expected;
        int connections, requests;
    } cases[] = {
        { "accepted after a renewal", true, false, LOGON_DONE, 2, 2 },
        { "refused again", false, false, LOGON_REFUSED, 2, 2 },
        { "the refresh token refused", false, true, LOGON_REFUSED, 0, 1 },
    };
    for (const auto &c : cases) {
        KeepRefresh("tok-refresh-QX0");
        ForgetAccessToken(profile.name);
        provider.answer = [&](int n, const std::string &) {
            return c.grantRefused ? std::make_pair(400, std::string("{\"error\":\"invalid_grant\"}"))
                                  : std::make_pair(200, Tokens("tok-access-QX" + std::to_string(n + 1)));
        };
        size_t before = provider.Forms().size();
        ScriptedServer server;
        const char *capabilities = "IMAP4rev1 SASL-IR AUTH=OAUTHBEARER";
        std::vector<std::string> refused = { "C: TAG AUTHENTICATE OAUTHBEARER %B",
                                             std::string("S: + ") + B64(kRefusal), "C: AQ==", "S: TAG NO no" };
        std::vector<std::string> accepted = { "C: TAG AUTHENTICATE OAUTHBEARER %B",
                                              "S: TAG OK [CAPABILITY IMAP4rev1] in" };
        // The provider's request index runs across all cases, and the default answer names the
        // token after it plus one; after two requests in the first case, the second case expects
        // QX3, then QX4 once renewed.
        int firstToken = (int)before + 1;
        // One script per connection in order; a third connection would be a fault.
        server.Script({ Filled(capabilities, refused, server.port, "tok-access-QX" + std::to_string(firstToken)),
                        Filled(capabilities, c.secondAccepted ? accepted : refused, server.port,
                               "tok-access-QX" + std::to_string(firstToken + 1)) });
        profile.imap = Loopback(server.port);
        ImapConnection connection;
        EXPECT_EQ(LogOnToAccount(connection, profile, ""), c.expected) << c.what << ": " << connection.error;
        if (c.expected == LOGON_REFUSED) {
            EXPECT_NE(connection.error.find("new sign-in"), std::string::npos) << connection.error;
        }
        ImapClose(connection);
        EXPECT_EQ(server.Connections(), c.connections) << c.what;
        EXPECT_EQ(provider.Forms().size() - before, (size_t)c.requests) << c.what;
        EXPECT_EQ(server.Faults(), std::vector<std::string>()) << c.what;
        // The refresh token survives a refused access token and is forgotten only when the
        // provider refuses the grant.
        EXPECT_EQ(Kept(), c.grantRefused ? "" : "tok-refresh-QX0") << c.what;
    }
}
