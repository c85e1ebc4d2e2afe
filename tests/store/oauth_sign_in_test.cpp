// An account whose provider takes no password, as the store meets it: the tests' authorization
// server on loopback, Dovecot and Exim that take its tokens only, and the test browser that signs
// olga in on the provider's page as a person would.
#include "app/settings.h"
#include "store/accounts/profiles.h"
#include "store/resources/store_resource.h"
#include "tests/store/mail_servers.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <fstream>

using Ids = std::vector<std::string>;

static const char kOlga[] = "Olga";

class OAuthTest : public testing::Test {
protected:
    static std::string dirUnix, dirWindows;
    static std::vector<unsigned short> ports;
    static unsigned short oauthPort;
    static bool serverUp;
    LHANDLE session = 0;

    static void SetUpTestSuite()
    {
        ports.resize(4);
        // Access tokens live 5 s, so that a test sees them expire and renewed.
        serverUp = StartMailServersWithOAuth("mvoauthstore", dirUnix, dirWindows, ports, oauthPort,
                                             "--access-lifetime 5") &&
                   TrustCa(dirWindows + "\\ca.pem");
    }

    static void TearDownTestSuite() { StopMailServers(dirUnix, dirWindows); }

    void SetUp() override
    {
        ASSERT_TRUE(serverUp);
        std::string output;
        ASSERT_EQ(Doveadm("expunge -u olga mailbox '*' all", &output), 0) << output;
        DeleteIniFile(StoreIniPath());
        Profile profile;
        profile.name = kOlga;
        profile.displayName = "Olga Example";
        profile.address = "olga@localhost";
        profile.imap.host = profile.smtp.host = "localhost";
        profile.imap.port = ports[1];
        profile.imap.security = SECURITY_TLS;
        profile.smtp.port = ports[2];
        profile.smtp.security = SECURITY_STARTTLS;
        profile.imap.user = profile.smtp.user = "olga";
        profile.folder = "INBOX";
        std::string provider = "http://127.0.0.1:" + std::to_string(oauthPort);
        profile.oauth.authorizeUrl = provider + "/authorize";
        profile.oauth.tokenUrl = provider + "/token";
        profile.oauth.scope = "mail offline_access";
        profile.oauth.clientId = "mailvane-test";
        ASSERT_TRUE(SaveProfile(profile, true));
    }

    void TearDown() override
    {
        if (session)
            Mapi().logoff(session, 0, 0, 0);
        session = 0;
    }

    static int Doveadm(const std::string &arguments, std::string *output = nullptr)
    {
        return RunUnix("doveadm -c " + dirUnix + "/dovecot.conf " + arguments, dirUnix, dirWindows, output);
    }

    static int Servers(const char *command)
    {
        return RunUnix("sh " + std::string(kMailServersScript) + " " + dirUnix + " " + command, dirUnix, dirWindows);
    }

    static void DeliverToOlga(const std::string &subject)
    {
        std::ofstream(dirWindows + "\\mail.eml", std::ios::binary)
            << MailText("From: Ann <ann@example.org>\nTo: olga@localhost\nSubject: " + subject, "Hello\r\n");
        std::string output;
        ASSERT_EQ(Doveadm("save -u olga -m INBOX <" + dirUnix + "/mail.eml", &output), 0) << output;
    }

    // Logs on as a program that allows windows; the dialogs it showed (answered as given) in seen.
    ULONG LogOnWithWindows(int answer, std::vector<SeenDialog> &seen)
    {
        DialogAnswerer answerer(answer);
        ULONG result = Mapi().logon(0, (LPSTR)kOlga, (LPSTR) "", MAPI_NEW_SESSION | MAPI_LOGON_UI, 0, &session);
        seen = answerer.seen;
        return result;
    }

    // The first sign-in, through the test browser.
    void SignIn()
    {
        ASSERT_TRUE(UseTestBrowser(dirUnix, dirWindows, "consent"));
        std::vector<SeenDialog> seen;
        ASSERT_EQ(LogOnWithWindows(IDOK, seen), SUCCESS_SUCCESS);
        Mapi().logoff(session, 0, 0, 0);
        session = 0;
    }

    int Count()
    {
        int count = 0;
        char seed[512] = "", found[512];
        while (Mapi().findNext(session, 0, nullptr, seed, MAPI_UNREAD_ONLY, 0, found) == SUCCESS_SUCCESS && count < 100) {
            count++;
            lstrcpynA(seed, found, sizeof seed);
        }
        return count;
    }

    static size_t Refreshes() { return Occurrences(OAuthProviderLog(dirWindows), "grant_type=refresh_token -> 200"); }

    static size_t Occurrences(const std::string &text, const char *what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            count++;
        return count;
    }
};

std::string OAuthTest::dirUnix, OAuthTest::dirWindows;
std::vector<unsigned short> OAuthTest::ports;
unsigned short OAuthTest::oauthPort;
bool OAuthTest::serverUp;

// The first log-on signs in on the provider's page in the browser; the refresh token is kept
// encrypted, never as text; from then on the program announces new mail without any window.
TEST_F(OAuthTest, TheFirstSignInIsInTheBrowserAndThenNoWindowIsNeeded)
{
    ASSERT_TRUE(UseTestBrowser(dirUnix, dirWindows, "consent"));
    std::vector<SeenDialog> seen;
    ASSERT_EQ(LogOnWithWindows(IDOK, seen), SUCCESS_SUCCESS);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].controlTexts.empty() ? "" : seen[0].controlTexts[0],
              "Sign in to your account in the browser window that opened");
    std::string log = TestBrowserLog(dirWindows);
    EXPECT_NE(log.find("listener-status 200"), std::string::npos) << log;
    Mapi().logoff(session, 0, 0, 0);
    session = 0;

    Profile kept;
    ASSERT_TRUE(FindProfile(kOlga, kept));
    std::string refresh;
    ASSERT_TRUE(UnprotectPassword(kept.oauth.protectedRefresh, refresh));
    std::string ini = ReadTextFile(StoreIniPath());
    EXPECT_EQ(ini.find(refresh), std::string::npos) << "the refresh token is in MVSTORE.INI as text";

    DeliverToOlga("by token");
    Started run = StartProgram(kProgramPath, "");
    ASSERT_TRUE(run.ok);
    ExpectNoticeCount(run, 1);
    WaitForExit(run, 0);
}

// With the access tokens expired, checks, a read and a send still work: the tokens are renewed
// without a word to the person.
TEST_F(OAuthTest, ExpiredTokensAreRenewedSilently)
{
    SignIn();
    DeliverToOlga("first");
    ASSERT_EQ(Mapi().logon(0, (LPSTR)kOlga, (LPSTR) "", MAPI_NEW_SESSION, 0, &session), SUCCESS_SUCCESS);
    EXPECT_EQ(Count(), 1);
    size_t refreshes = Refreshes();
    Sleep(6000); // the access token has expired
    // A server restart makes both connections sign in again.
    ASSERT_EQ(Servers("stop-imap"), 0);
    ASSERT_EQ(Servers("start-imap"), 0);
    DeliverToOlga("second");
    int count = 0;
    for (int i = 0; i < 100 && count != 2; i++) {
        Sleep(200);
        count = Count();
    }
    EXPECT_EQ(count, 2);
    LetterToAnn letter("Sent by token", "Hello");
    EXPECT_EQ(Mapi().sendMail(session, 0, &letter.message, 0, 0), SUCCESS_SUCCESS);
    EXPECT_GT(Refreshes(), refreshes) << OAuthProviderLog(dirWindows);
}

// A sign-in the provider no longer honours (its grants gone) is asked for once; answered No, the
// log-on fails without a storm of windows or requests.
TEST_F(OAuthTest, AWithdrawnSignInIsAskedForOnce)
{
    SignIn();
    ASSERT_EQ(Servers("stop-oauth"), 0); // the provider forgets every grant
    ASSERT_EQ(Servers("start-oauth"), 0);
    Sleep(6000); // and the access token kept has expired
    size_t asked = Occurrences(OAuthProviderLog(dirWindows), "grant_type=refresh_token");
    std::vector<SeenDialog> seen;
    EXPECT_EQ(LogOnWithWindows(IDNO, seen), (ULONG)MAPI_E_LOGIN_FAILURE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].text.find("Sign in again in your browser?"), std::string::npos) << seen[0].text;
    EXPECT_EQ(Occurrences(OAuthProviderLog(dirWindows), "grant_type=refresh_token"), asked + 1);
}

// Cancel in the waiting window ends the log-on as the person's own abort; a provider's answer that
// does not belong to this sign-in (another state) is refused.
TEST_F(OAuthTest, CancelOrAForeignAnswerEndsTheSignIn)
{
    ASSERT_TRUE(UseTestBrowser(dirUnix, dirWindows, "stay"));
    std::vector<SeenDialog> seen;
    EXPECT_EQ(LogOnWithWindows(IDCANCEL, seen), (ULONG)MAPI_E_USER_ABORT);
    EXPECT_EQ(seen.size(), 1u);

    ASSERT_TRUE(UseTestBrowser(dirUnix, dirWindows, "wrong-state"));
    EXPECT_EQ(LogOnWithWindows(IDOK, seen), (ULONG)MAPI_E_LOGIN_FAILURE);
    EXPECT_EQ(seen.size(), 2u); // the waiting window, then why it failed
    Profile kept;
    ASSERT_TRUE(FindProfile(kOlga, kept));
    EXPECT_EQ(kept.oauth.protectedRefresh, "");
}

// The program running when the provider withdraws the sign-in: one question to sign in again,
// asked without holding up the checks, and the count it had stays; answered No, it is not asked
// again.
TEST_F(OAuthTest, TheProgramIsAskedOnceWhenTheSignInIsWithdrawnAndKeepsItsCount)
{
    SignIn();
    DeliverToOlga("one");
    // After a notice the program checks every 20 s times this.
    WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "BotherAgainIn", "1" } });
    Started run = StartProgram(kProgramPath, "");
    ASSERT_TRUE(run.ok);
    DWORD pid = run.info.dwProcessId;
    HWND window = WaitForWindowOf(pid, "Mailvane NT 3.62", nullptr, 20000);
    ASSERT_NE(window, nullptr);
    ExpectNoticeCount(run, 1);
    HWND notice = WaitForWindowOf(pid, "#32770", nullptr, 1000);
    ASSERT_NE(notice, nullptr);
    PostMessageA(notice, WM_COMMAND, IDOK, 0); // "OK, I know"

    ASSERT_EQ(Servers("stop-oauth"), 0); // every grant forgotten
    ASSERT_EQ(Servers("start-oauth"), 0);
    Sleep(6000); // the access token kept has expired
    ASSERT_EQ(Servers("stop-imap"), 0); // and the connections are cut
    ASSERT_EQ(Servers("start-imap"), 0);
    HWND question = WaitForWindowOf(pid, "#32770", "Mail log-on", 120000);
    ASSERT_NE(question, nullptr) << "no question to sign in again";
    EXPECT_NE(DescribeDialog(question).text.find("Sign in again in your browser?"), std::string::npos);
    PostMessageA(question, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(question); }, 5000));
    // A check later: nothing asked again, nothing announced, the count as it was.
    DWORD start = GetTickCount();
    size_t shown = 0;
    while (GetTickCount() - start < 25000) {
        Sleep(250);
        shown += WaitForWindowOf(pid, "#32770", nullptr, 0) != nullptr;
    }
    EXPECT_EQ(shown, 0u);
    EXPECT_EQ(GetWindowLongA(window, 0), 1);
    WaitForExit(run, 0);
    WritePrivateProfileStringA(OPTIONS_SECTION, "BotherAgainIn", nullptr, "ZURADE.INI");
}
