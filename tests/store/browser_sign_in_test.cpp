// Signing in through the person's browser: the secrets of a sign-in and the address of the
// provider's page; the listener on loopback, met by test sockets as a browser or a hostile program
// would meet it; and the whole way, with Wine's winebrowser starting the tests' own browser
// (listener_browser.py, named in HKCU\Software\Wine\WineBrowser), and Cancel pressed in the window.
#include "store/accounts/browser_sign_in.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"
#include "tests/store/dialog_driving.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <map>

namespace {

// The state every Waiting listener is told to expect; a redirect carrying another state, or none,
// is refused.
const char kState[] = "good-state";
// The characters RFC 3986 leaves unreserved; a verifier may hold only these, and an encoded URL
// only these plus '%', '&' and '='.
const char kUnreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
const char kOk[] = "HTTP/1.1 200 OK";
const char kBad[] = "HTTP/1.1 400 Bad Request";

// Holds Winsock started for a scope; WSAStartup counts its starts, so holders may nest, each
// cleanup matching one start.
struct Winsock {
    Winsock()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

unsigned short PortOf(const std::string &redirectUri)
{
    const std::string prefix = "http://127.0.0.1:";
    return redirectUri.compare(0, prefix.size(), prefix) == 0 ? (unsigned short)atoi(redirectUri.c_str() + prefix.size())
                                                              : 0;
}

// A connection from the address from to the port at to; INVALID_SOCKET when refused.
SOCKET Connect(unsigned short port, const char *from = "127.0.0.1", const char *to = "127.0.0.1")
{
    // Binding to from with port 0 chooses the connection's source address, so a test can leave
    // from 127.0.0.2.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = {}, remote = {};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    inet_pton(AF_INET, to, &remote.sin_addr);
    remote.sin_port = htons(port);
    // A failed bind or a refused connect both give INVALID_SOCKET, which the tests use to see that
    // the listener is gone.
    if (bind(s, (sockaddr *)&local, sizeof local) != 0 || connect(s, (sockaddr *)&remote, sizeof remote) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    // A receive timeout of 5 s ends Exchange's reading loop even if the listener never closes the
    // connection.
    DWORD wait = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&wait, sizeof wait);
    return s;
}

// The listener's whole answer to the request ("(refused)" when it took no connection).
std::string Exchange(unsigned short port, const std::string &request, const char *from = "127.0.0.1")
{
    SOCKET s = Connect(port, from);
    if (s == INVALID_SOCKET)
        return "(refused)";
    // Sent in pieces of at most 64 KB; when the listener closes early a send fails, sending stops,
    // and whatever it answered is still read.
    for (size_t at = 0; at < request.size();) {
        int sent = send(s, request.data() + at, (int)std::min<size_t>(request.size() - at, 65536), 0);
        if (sent <= 0)
            break;
        at += sent;
    }
    std::string answer;
    char buffer[4096];
    int got;
    // Reads until the listener closes, an error, or the receive timeout.
    while ((got = recv(s, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, got);
    closesocket(s);
    return answer;
}

// Up to the first CRLF, or the whole answer when it has none, so "(refused)" compares as itself.
std::string StatusLine(const std::string &answer) { return answer.substr(0, answer.find("\r\n")); }

std::string Get(const std::string &target)
{
    // A minimal browser-like GET; target goes out as given, so tests write their own escapes.
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n";
}

// The listener waiting on a thread of its own, as the sign-in's window has it.
struct Waiting {
    // Null when opening failed; port then stays 0, which tests assert on.
    LoopbackListener *listener = nullptr;
    unsigned short port = 0;
    // Handed to WaitForRedirect as its whole deadline.
    unsigned long deadlineMs;
    // Set by the destructor so a wait still running returns.
    std::atomic<bool> cancel{ false };
    // Written by the thread; read only after Ended has returned true.
    BrowserSignIn outcome = BROWSER_FAILED;
    std::string code, error;
    HANDLE thread = nullptr;

    explicit Waiting(unsigned long deadline = 20000) : deadlineMs(deadline)
    {
        std::string failure;
        listener = OpenLoopbackListener(failure);
        EXPECT_NE(listener, nullptr) << failure;
        if (!listener)
            return;
        port = PortOf(RedirectUriOf(listener));
        // The thread starts last, once listener and port are set, since Run reads them.
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~Waiting()
    {
        // Cancel is set before the join so a pending wait returns, and the listener is closed only
        // after the thread that uses it has ended.
        cancel = true;
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        CloseLoopbackListener(listener);
    }
    // Also true when no thread was started, so a failed open never blocks a test.
    bool Ended(DWORD ms) const { return !thread || WaitForSingleObject(thread, ms) == WAIT_OBJECT_0; }
    static DWORD WINAPI Run(void *self)
    {
        Waiting &w = *(Waiting *)self;
        w.outcome = WaitForRedirect(w.listener, kState, w.deadlineMs, w.cancel, w.code, w.error);
        return 0;
    }
};

// A query's values, decoded (%XX only: the store encodes a space as %20).
std::map<std::string, std::string> QueryOf(const std::string &url)
{
    // Each part between '?' or '&' and the next '&' becomes one entry: "u?x=1%2F&y" gives x = "1/"
    // and y = ""; a '+' stays a '+'.
    std::map<std::string, std::string> values;
    size_t at = url.find('?');
    while (at != std::string::npos && at < url.size()) {
        size_t end = url.find('&', at + 1);
        std::string pair = url.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        std::string value;
        size_t equals = pair.find('=');
        for (size_t i = equals + 1; equals != std::string::npos && i < pair.size(); i++)
            if (pair[i] == '%' && i + 2 < pair.size()) {
                value += (char)std::stoi(pair.substr(i + 1, 2), nullptr, 16);
                i += 2;
            } else {
                value += pair[i];
            }
        // A name seen twice keeps its last value.
        values[pair.substr(0, equals)] = value;
        at = end;
    }
    return values;
}

} // namespace

TEST(BrowserSignIn, ProofKeyAndTheAddressOfTheProvidersPage)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(CodeChallengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // 32 random bytes in base64url without padding take 43 characters, since 256 bits at 6 per
    // character round up to 43.
    std::string first = RandomUrlSafe(32), second = RandomUrlSafe(32);
    EXPECT_EQ(first.size(), 43u);
    EXPECT_EQ(first.find_first_not_of(kUnreserved), std::string::npos) << first;
    EXPECT_NE(first, second);

    // Values with '&', spaces, '/', '+' and '@' show each character percent-encoded, and the
    // expected string fixes the parameters' order.
    Profile profile;
    profile.oauth.authorizeUrl = "https://login.example/authorize";
    profile.oauth.clientId = "mail&vane client";
    profile.oauth.scope = "https://mail.example/ offline_access";
    profile.address = "tess+news@example.org";
    EXPECT_EQ(AuthorizationUrl(profile, "http://127.0.0.1:4242/", "st/ate=", "c-_"),
              "https://login.example/authorize?response_type=code&client_id=mail%26vane%20client"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4242%2F&scope=https%3A%2F%2Fmail.example%2F%20offline_access"
              "&state=st%2Fate%3D&code_challenge=c-_&code_challenge_method=S256&login_hint=tess%2Bnews%40example.org");
    // A provider's address with a query of its own; no address, no hint.
    profile.oauth.authorizeUrl = "https://login.example/authorize?tenant=t1";
    // An authorize URL that already has a query gets the parameters after '&', and with no address
    // there is no login_hint.
    profile.address.clear();
    EXPECT_EQ(AuthorizationUrl(profile, "http://127.0.0.1:4242/", "s", "c"),
              "https://login.example/authorize?tenant=t1&response_type=code&client_id=mail%26vane%20client"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4242%2F&scope=https%3A%2F%2Fmail.example%2F%20offline_access"
              "&state=s&code_challenge=c&code_challenge_method=S256");
}

// Requests in turn, each on a connection of its own, and how the wait ends; the listener is gone
// once it has, and it was never held long.
TEST(BrowserListener, AnswersOnlyTheRedirectOfThisSignIn)
{
    Winsock winsock;
    struct Step {
        std::string request;
        const char *status; // null: closed or answered, as the listener pleases
    };
    // Thirty-two requests that are never the answer; the last case expects the listener to give up
    // after them.
    std::vector<Step> strays;
    for (int i = 0; i < 32; i++)
        strays.push_back({ Get("/favicon.ico"), kBad });
    // The listener decodes "%2F" to '/' and '+' to a space, so the code comes out as "abc/d e".
    const std::string good = Get(std::string("/?code=abc%2Fd+e&state=") + kState);
    std::string mismatch = StoreText(IDS_BROWSER_MISMATCH);
    struct Case {
        const char *what;
        std::vector<Step> steps;
        BrowserSignIn outcome;
        std::string code, error, page; // page: a text the last answer carries
    } cases[] = {
        { "the code and the state", { { good, kOk } }, BROWSER_DONE, "abc/d e", "", "Mailvane has received your sign-in." },
        { "another state", { { Get("/?code=abc&state=forged"), kBad } }, BROWSER_REFUSED, "", mismatch, mismatch },
        { "no state", { { Get("/?code=abc"), kBad } }, BROWSER_REFUSED, "", mismatch, "" },
        { "the provider's refusal",
          { { Get(std::string("/?error=access_denied&error_description=The+person+said+%3Cno%3E&state=") + kState), kOk } },
          BROWSER_REFUSED, "", "access_denied (The person said <no>)",
          "The sign-in did not succeed: access_denied (The person said &lt;no&gt;)" },
        { "not a GET, another path, no answer in it, a parameter twice, a broken escape, then the answer",
          { { "POST /?code=x&state=good-state HTTP/1.1\r\nContent-Length: 0\r\n\r\n", kBad },
            { Get("/callback?code=x&state=good-state"), kBad },
            { Get("/"), kBad },
            { Get("/?code=x&state=forged&state=good-state"), kBad },
            { Get("/?code=x%2&state=good-state"), kBad },
            { "GET /?code=x&state=good-state HTTP/9\r\n\r\n", kBad },
            { good, kOk } },
          BROWSER_DONE, "abc/d e", "", "" },
        { "a request of a megabyte, then the answer",
          { { "GET /?code=" + std::string(1 << 20, 'a') + "&state=good-state HTTP/1.1\r\n\r\n", nullptr }, { good, kOk } },
          BROWSER_DONE, "abc/d e", "", "" },
        { "request after request that is not the answer", strays, BROWSER_FAILED, "", StoreText(IDS_BROWSER_TOO_MANY), "" },
    };
    // Each case gets a fresh listener and thread.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Waiting waiting;
        ASSERT_NE(waiting.port, 0);
        DWORD started = GetTickCount();
        std::string answer;
        for (const auto &step : c.steps) {
            // Only the last exchange's answer is kept, and that one is checked for the page text.
            answer = Exchange(waiting.port, step.request);
            // A null status skips the check, as for the megabyte request, which the listener may
            // cut off.
            if (step.status) {
                EXPECT_EQ(StatusLine(answer), step.status) << step.request.substr(0, 80);
            }
        }
        // After its last step each case must end the wait by itself, far short of the 20 s
        // deadline.
        ASSERT_TRUE(waiting.Ended(2000));
        EXPECT_LT(GetTickCount() - started, 5000u);
        EXPECT_EQ(waiting.outcome, c.outcome);
        EXPECT_EQ(waiting.code, c.code);
        EXPECT_EQ(waiting.error, c.error);
        // An empty page text is found in any answer, so those cases check nothing here.
        EXPECT_NE(answer.find(c.page), std::string::npos) << answer;
        // Once the wait ended the port refuses connections.
        EXPECT_EQ(Connect(waiting.port), INVALID_SOCKET);
    }
}

// A connection that sends a byte at a time, or nothing at all, keeps the browser's request
// waiting no time; and the whole wait ends at its deadline whatever still trickles in.
TEST(BrowserListener, SlowAndIdleConnectionsHoldNothing)
{
    Winsock winsock;
    {
        Waiting waiting;
        std::vector<SOCKET> idle;
        // Ten connections that never send anything.
        for (int i = 0; i < 10; i++)
            idle.push_back(Connect(waiting.port));
        // Eight bytes at 100 ms each leave this connection half a request old when the real one
        // arrives.
        SOCKET drip = Connect(waiting.port);
        for (char c : std::string("GET /?co")) {
            send(drip, &c, 1, 0);
            Sleep(100);
        }
        DWORD started = GetTickCount();
        // The real request must still be answered within a second despite the idle and dripping
        // connections.
        EXPECT_EQ(StatusLine(Exchange(waiting.port, Get(std::string("/?code=real&state=") + kState))), kOk);
        EXPECT_LT(GetTickCount() - started, 1000u);
        ASSERT_TRUE(waiting.Ended(1000));
        EXPECT_EQ(waiting.outcome, BROWSER_DONE);
        EXPECT_EQ(waiting.code, "real");
        closesocket(drip);
        for (SOCKET s : idle)
            closesocket(s);
    }
    {
        DWORD started = GetTickCount();
        // A deadline of 1.5 s; one byte goes out per 300 ms check, so the request never completes
        // and the wait must end on its deadline, between 1.4 and 2.5 s.
        Waiting waiting(1500);
        SOCKET drip = Connect(waiting.port);
        std::string request = Get(std::string("/?code=late&state=") + kState);
        for (size_t i = 0; i < request.size() && !waiting.Ended(300); i++)
            send(drip, &request[i], 1, 0);
        DWORD spent = GetTickCount() - started;
        EXPECT_GE(spent, 1400u);
        EXPECT_LT(spent, 2500u);
        EXPECT_EQ(waiting.outcome, BROWSER_FAILED);
        EXPECT_EQ(waiting.error, StoreText(IDS_BROWSER_TIMED_OUT));
        closesocket(drip);
    }
}

// The listener is bound to 127.0.0.1 alone: what reaches it comes from this machine. Any address
// of loopback is this machine, so a browser whose connection leaves from 127.0.0.2 is served.
TEST(BrowserListener, OnlyThisMachineReachesIt)
{
    Winsock winsock;
    Waiting waiting;
    EXPECT_EQ(Connect(waiting.port, "127.0.0.1", "127.0.0.2"), INVALID_SOCKET);
    EXPECT_EQ(StatusLine(Exchange(waiting.port, Get(std::string("/?code=c&state=") + kState), "127.0.0.2")), kOk);
    ASSERT_TRUE(waiting.Ended(1000));
    EXPECT_EQ(waiting.outcome, BROWSER_DONE);
}

namespace {

// The caption DialogThread::Wait looks for.
const char kSignInCaption[] = "Mailvane Mail Store - Sign In";

// The whole way: the store opens the page through ShellExecute, Wine hands it to winebrowser, and
// winebrowser to the tests' browser, which keeps what it got in the test's folder.
class BrowserSignInTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // kernel32 exports wine_get_unix_file_name only under Wine, so anywhere else the tests are
        // skipped.
        if (!GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"))
            GTEST_SKIP() << "the browser is Wine's winebrowser, which the test points at a browser of its own";
    }
    // Points winebrowser at the tests' script with a mode and the test folder in Unix form; the
    // size counts the terminating NUL, as REG_SZ needs.
    void UseBrowser(const char *mode)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        std::string command = std::string("python3 \"") + kTestBrowserScript + "\" " + mode + " \"" + unixRoot + "\"";
        RegSetValueExA(key, "Browsers", 0, REG_SZ, (const BYTE *)command.c_str(), (DWORD)command.size() + 1);
        RegCloseKey(key);
    }
    void TearDown() override
    {
        // The key and the deadline variable are removed so later tests see neither.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser");
        SetEnvironmentVariableA("MVSTORE_BROWSER_DEADLINE_MS", nullptr);
        StoreTest::TearDown();
    }
    // What the browser kept under that name, once it is there.
    std::string Kept(const char *name, DWORD timeoutMs = 15000)
    {
        // Polls every 50 ms until the file has text or timeoutMs passes; "" on timeout.
        DWORD started = GetTickCount();
        std::string text;
        while ((text = ReadTextFile(root + "\\" + name)).empty() && GetTickCount() - started < timeoutMs)
            Sleep(50);
        return text;
    }
    static Profile Account()
    {
        Profile profile;
        profile.name = "Provider";
        profile.address = "tess+news@example.org";
        profile.oauth.authorizeUrl = "https://login.example/authorize";
        profile.oauth.tokenUrl = "https://login.example/token";
        profile.oauth.clientId = "mail&vane client";
        profile.oauth.scope = "https://mail.example/ offline_access";
        return profile;
    }
};

} // namespace

TEST_F(BrowserSignInTest, ThePersonsBrowserBringsTheAnswerBack)
{
    struct Case {
        const char *mode;
        const char *deadlineMs; // null: the store's own
        BrowserSignIn outcome;
        std::string code, error, page;
    } cases[] = {
        { "grant", nullptr, BROWSER_DONE, "test code/1+2", "", "200\n" },
        { "deny", nullptr, BROWSER_REFUSED, "", "access_denied (The person said no)",
          "200\n" },
        { "idle", "1500", BROWSER_FAILED, "", StoreText(IDS_BROWSER_TIMED_OUT), "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // Files of the previous case are removed first, so Kept waits for this case's own.
        DeleteFileA((root + "\\url").c_str());
        DeleteFileA((root + "\\page").c_str());
        UseBrowser(c.mode);
        // A null value removes the variable, so the store's own deadline applies.
        SetEnvironmentVariableA("MVSTORE_BROWSER_DEADLINE_MS", c.deadlineMs);
        Profile profile = Account();
        // code starts as "old" so the checks see whether each outcome overwrites it.
        std::string code = "old", verifier, redirectUri, error;
        BrowserSignIn outcome = BROWSER_CANCELLED;
        {
            // The block scope makes DialogThread's destructor cancel any dialog left open before
            // the checks run.
            DialogThread ui([&] { outcome = SignInThroughBrowser(nullptr, profile, code, verifier, redirectUri, error); });
            ASSERT_TRUE(ui.Join(20000));
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(error, c.error);
        std::string url = Kept("url");
        // Every value percent-encoded, so that the page gets them as they are.
        ASSERT_EQ(url.compare(0, 32, "https://login.example/authorize?"), 0) << url;
        EXPECT_EQ(url.find_first_not_of(std::string(kUnreserved) + "%&=", 32), std::string::npos) << url;
        auto query = QueryOf(url);
        EXPECT_EQ(query["response_type"], "code");
        EXPECT_EQ(query["client_id"], "mail&vane client");
        EXPECT_EQ(query["scope"], "https://mail.example/ offline_access");
        EXPECT_EQ(query["login_hint"], "tess+news@example.org");
        EXPECT_EQ(query["code_challenge_method"], "S256");
        EXPECT_EQ(query["state"].size(), 22u);
        // The redirect given to the browser must be a loopback address with a port.
        EXPECT_NE(PortOf(query["redirect_uri"]), 0) << query["redirect_uri"];
        if (c.outcome == BROWSER_DONE) {
            // The verifier is the one the challenge was made from, and the redirect the one given.
            EXPECT_EQ(verifier.size(), 43u);
            EXPECT_EQ(query["code_challenge"], CodeChallengeOf(verifier));
            EXPECT_EQ(query["redirect_uri"], redirectUri);
        } else {
            // On failure verifier and redirectUri are left empty.
            EXPECT_EQ(verifier, "");
            EXPECT_EQ(redirectUri, "");
        }
        // The kept page begins with c.page, here "200" and a newline, followed by the page's text.
        if (!c.page.empty()) {
            std::string page = Kept("page");
            EXPECT_EQ(page.compare(0, c.page.size(), c.page), 0) << page;
            EXPECT_NE(page.find("You may close this window."), std::string::npos) << page;
            EXPECT_NE(page.find(c.outcome == BROWSER_DONE ? "Mailvane has received your sign-in."
                                                          : "The sign-in did not succeed: " + c.error),
                      std::string::npos)
                << page;
        }
        // Winsock is needed here for Connect; the port must be closed once the sign-in has
        // returned.
        Winsock winsock;
        EXPECT_EQ(Connect(PortOf(query["redirect_uri"])), INVALID_SOCKET);
    }
}

// The caller's window, owner of the sign-in's, answers while the person is in the browser; Cancel
// ends the wait within a second.
TEST_F(BrowserSignInTest, CancelInTheWindowEndsTheWaitAtOnce)
{
    // The idle browser sends nothing back, so only Cancel ends this wait.
    UseBrowser("idle");
    Profile profile = Account();
    std::string code, verifier, redirectUri, error = "old";
    BrowserSignIn outcome = BROWSER_FAILED;
    // Written on the dialog's thread and read on the test's, hence atomic.
    std::atomic<HWND> caller{ nullptr };
    DialogThread ui([&] {
        // The caller's window is made on the dialog's thread, so it answers only if that thread
        // keeps handling messages during the wait.
        HWND window = CreateWindowA("STATIC", "Caller", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                    nullptr, nullptr, nullptr);
        caller = window;
        outcome = SignInThroughBrowser(window, profile, code, verifier, redirectUri, error);
        DestroyWindow(window);
    });
    HWND box = ui.Wait(kSignInCaption);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetWindow(box, GW_OWNER), caller.load());
    DWORD_PTR result;
    // SendMessageTimeoutA returns nonzero only if the caller's thread handles WM_NULL within 1 s,
    // showing that the wait does not block its messages.
    EXPECT_NE(SendMessageTimeoutA(caller, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
    EXPECT_EQ(ItemText(box, IDC_BROWSER_TEXT), "Sign in to your account in the browser window that opened");
    // Waiting for the kept URL makes sure the browser was started before Cancel is pressed.
    std::string url = Kept("url");
    ASSERT_FALSE(url.empty());
    Click(box, IDCANCEL);
    // Cancel must end the wait and return within a second.
    ASSERT_TRUE(ui.Join(1000));
    EXPECT_EQ(outcome, BROWSER_CANCELLED);
    EXPECT_EQ(error, "");
    EXPECT_EQ(code + verifier + redirectUri, "");
    Winsock winsock;
    // After the cancel the redirect's port refuses connections.
    EXPECT_EQ(Connect(PortOf(QueryOf(url)["redirect_uri"])), INVALID_SOCKET);
}
