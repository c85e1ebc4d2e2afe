// Add Mail Account driven as a person would (name, address, password, Next) against the tests' own
// DNS and servers of tests/store/discovery_net.sh: each way of finding the servers, signed in to for
// real, saved with Finish and then logged on to through Simple MAPI; and what it says when it
// cannot. The mail host 127.77.2.1 puts TLS in front of a Dovecot of this suite's (see
// discovery_servers.py), which knows tess by the local part of any address. Without that script
// the tests are skipped.
#include "store/accounts/accounts_ui.h"
#include "store/accounts/profiles.h"
#include "store/resources/store_resource.h"
#include "tests/store/dialog_driving.h"
#include "tests/store/discovery_expect.h"
#include "tests/store/mail_servers.h"
#include "tests/store/run_unix.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace {

const Security TLS = SECURITY_TLS;

bool SaveText(const std::string &path, const std::string &text)
{
    FILE *out = fopen(path.c_str(), "wb");
    bool written = out && fwrite(text.data(), 1, text.size(), out) == text.size();
    return (out ? fclose(out) == 0 : false) && written;
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

class AddAccountNetTest : public StoreTest {
protected:
    static std::string dir;                   // the script's folder, in Windows form
    static std::string mailUnix, mailWindows; // the Dovecot's
    static bool serverUp;

    static void SetUpTestSuite()
    {
        dir = DiscoveryNetDir();
        if (dir.empty())
            return;
        std::vector<unsigned short> ports;
        serverUp = StartMailServers("mvaddnet", mailUnix, mailWindows, ports);
        // The mail host passes each connection on to this Dovecot's plain port.
        ASSERT_TRUE(SaveText(dir + "\\relay-port", std::to_string(ports[0])));
    }

    static void TearDownTestSuite()
    {
        if (!mailUnix.empty())
            StopMailServers(mailUnix, mailWindows);
    }

    void SetUp() override
    {
        StoreTest::SetUp();
        if (dir.empty())
            GTEST_SKIP() << "needs the DNS and servers of tests/store/discovery_net.sh";
        ASSERT_TRUE(serverUp);
        DeleteIniFile(StoreIniPath());
        std::string output;
        ASSERT_EQ(Doveadm("expunge -u tess mailbox INBOX all", &output), 0) << output;
    }

    static int Doveadm(const std::string &arguments, std::string *output = nullptr)
    {
        return RunUnix("doveadm -c " + mailUnix + "/dovecot.conf " + arguments, mailUnix, mailWindows, output);
    }

    // The commands the mail host passed on so far, one name a line.
    static std::string Relayed() { return ReadTextFile(dir + "\\relay.log"); }

    // How often a password went to the mail host since the log had that size.
    static size_t PasswordsSent(size_t since)
    {
        std::string relayed = "\n" + Relayed().substr(since);
        return Count(relayed, "\nLOGIN\n") + Count(relayed, "\nAUTHENTICATE\n");
    }

    static void DeliverUnread(int count)
    {
        std::string text = MailText("From: Ann <ann@example.org>\nTo: tess@example.org\nSubject: Waiting", "x\r\n");
        ASSERT_TRUE(SaveText(mailWindows + "\\mail.eml", text));
        for (int i = 0; i < count; i++) {
            std::string output;
            ASSERT_EQ(Doveadm("save -u tess -m INBOX <" + mailUnix + "/mail.eml", &output), 0) << output;
        }
    }
};

std::string AddAccountNetTest::dir, AddAccountNetTest::mailUnix, AddAccountNetTest::mailWindows;
bool AddAccountNetTest::serverUp;

// The Add dialog's first page filled in, and Next pressed.
void TypeAndGoOn(HWND add, const char *address, const char *password)
{
    TypeText(add, IDC_ADD_NAME, "Tess Tester");
    TypeText(add, IDC_ADD_ADDRESS, address);
    TypeText(add, IDC_ADD_PASSWORD, password);
    Click(add, IDC_ADD_NEXT);
}

// The Add dialog opened from the accounts dialog, filled in, and Next pressed.
HWND AddByAddress(const DialogThread &ui, HWND accounts, const char *address, const char *password)
{
    Click(accounts, IDC_ACCOUNTS_ADD);
    HWND add = ui.Wait(kAdd);
    if (add)
        TypeAndGoOn(add, address, password);
    return add;
}

// Waits until the work of the Add dialog has ended on a page that a person answers (the confirm
// page or the result page: Back is enabled there alone) with a text other than the one given.
// The page is read between the dialog's messages: its thread shows a page in several steps.
std::string WaitForAnswerPage(HWND add, const std::string &old, DWORD timeoutMs = 30000)
{
    auto answering = [&] { return IsWindowEnabled(GetDlgItem(add, IDC_ADD_BACK)) && ItemText(add, IDC_ADD_STATUS) != old; };
    auto betweenMessages = [&] { SendMessageTimeoutA(add, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr); };
    DWORD start = GetTickCount();
    do {
        if (answering()) {
            betweenMessages();
            if (answering()) {
                betweenMessages();
                return ItemText(add, IDC_ADD_STATUS);
            }
        }
        Sleep(30);
    } while (GetTickCount() - start < timeoutMs);
    return "(still at: " + ItemText(add, IDC_ADD_STATUS) + ")";
}

struct Way {
    const char *address;
    const char *host; // where the servers were found: all of them at the tests' mail host
    bool confirm;     // shown to the person before the password goes to it
};

// Each way of finding, through the dialog alone: what the page says, what Finish keeps, and
// that the account kept is the one the store then reads.
TEST_F(AddAccountNetTest, EachWayOfFindingSignsInAndFinishKeepsAWorkingAccount)
{
    WritePrivateProfileStringA("Provider provider.test", "Server", "imap.provider.test", StoreIniPath().c_str());
    const Way ways[] = {
        { "tess@provider.test", "imap.provider.test", false }, // the INI file's provider section
        { "tess@autoconf.test", "imap.autoconf.test", false }, // the autoconfiguration document
        { "tess@srv.test", "imap.srv.test", false },           // the service records
        { "tess@guessed.test", "imap.guessed.test", true },    // a guess
    };
    int unread = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.address);
        std::string output;
        ASSERT_EQ(Doveadm("expunge -u tess mailbox INBOX all", &output), 0) << output;
        DeliverUnread(++unread);
        size_t relayedBefore = Relayed().size();

        DialogThread ui([] { RunAccountsDialog(nullptr); });
        HWND accounts = ui.Wait(kAccounts);
        ASSERT_NE(accounts, nullptr);
        HWND add = AddByAddress(ui, accounts, way.address, "secret");
        ASSERT_NE(add, nullptr);
        std::string said = WaitForAnswerPage(add, "");
        if (way.confirm) {
            EXPECT_EQ(said, "Found " + std::string(way.host) +
                                ":993 (TLS), which your provider does not name itself. Send your password to it? "
                                "Press Sign In to do so.");
            EXPECT_EQ(ItemText(add, IDC_ADD_NEXT), "&Sign In");
            Sleep(300);
            EXPECT_EQ(PasswordsSent(relayedBefore), 0u) << "the password went out unasked";
            Click(add, IDC_ADD_NEXT);
            said = WaitForAnswerPage(add, said);
        }
        EXPECT_EQ(said, std::string(way.host) + ", TLS, signed in: " + std::to_string(unread) +
                            " unread\r\n\r\nPress Finish to keep the account.");
        EXPECT_EQ(PasswordsSent(relayedBefore), 1u);
        ASSERT_EQ(ItemText(add, IDC_ADD_NEXT), "&Finish");
        Click(add, IDC_ADD_NEXT);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(add); }, 10000));
        // The second account brings the offer to watch both together, declined here.
        if (&way == &ways[1]) {
            HWND offer = ui.Wait(kAccounts, accounts);
            ASSERT_NE(offer, nullptr);
            Click(offer, IDNO);
        }
        Click(accounts, IDCANCEL);
        ASSERT_TRUE(ui.Join());

        Profile kept;
        ASSERT_TRUE(FindProfile(way.address, kept));
        EXPECT_EQ(kept.address, way.address);
        EXPECT_EQ(kept.displayName, "Tess Tester");
        EXPECT_EQ(kept.imap.host, way.host);
        EXPECT_EQ(kept.imap.port, 993);
        EXPECT_EQ(kept.imap.security, TLS);
        EXPECT_EQ(kept.imap.user, way.address);
        EXPECT_EQ(ProfileState(way.address), "SignedIn");
        // The first account kept is the default; the others are not.
        EXPECT_EQ(DefaultProfileName(), ways[0].address);

        ASSERT_EQ(Mapi().logon(0, (LPSTR)way.address, (LPSTR) "", MAPI_NEW_SESSION, 0, &session), SUCCESS_SUCCESS);
        EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), (size_t)unread);
        Mapi().logoff(session, 0, 0, 0);
        session = 0;
    }
}

struct Refusal {
    const char *address, *password;
    const char *says; // the end of the result page, said once
    size_t logins;    // how often the password went to the mail host
};

// Why an account cannot be added, said once on the result page (no box besides), and nothing
// kept; tried again and again with Back, as a person would. What an earlier search found is not
// offered for another address under Manual Settings.
TEST_F(AddAccountNetTest, WhyItDoesNotWorkIsSaidOnce)
{
    const std::string ini = StoreIniPath();
    WritePrivateProfileStringA("Provider provider.test", "Server", "imap.provider.test", ini.c_str());
    WritePrivateProfileStringA("Provider refuser.test", "Server", "imap.provider.test", ini.c_str());
    WritePrivateProfileStringA("Provider refuser.test", "RefusesPasswords", "1", ini.c_str());
    const Refusal cases[] = {
        { "tess@provider.test", "wrong", "The server refused the user name or password.", 1 },
        { "tess@refuser.test", "secret", "This provider does not accept passwords from mail programs.", 0 },
        { "tess@nothere.test", "secret", "There is no such domain: nothere.test", 0 },
    };
    DialogThread ui([] { RunAccountsDialog(nullptr); });
    HWND accounts = ui.Wait(kAccounts);
    ASSERT_NE(accounts, nullptr);
    Click(accounts, IDC_ACCOUNTS_ADD);
    HWND add = ui.Wait(kAdd);
    ASSERT_NE(add, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        size_t relayedBefore = Relayed().size();
        TypeAndGoOn(add, c.address, c.password);
        std::string said = WaitForAnswerPage(add, "");
        EXPECT_EQ(Count(said, c.says), 1u) << said;
        EXPECT_EQ(said.substr(said.size() - std::min(said.size(), strlen(c.says))), c.says) << said;
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(add, IDC_ADD_NEXT))) << "nothing to finish";
        EXPECT_EQ(ui.Wait(kAccounts, accounts, 300), nullptr) << "said in a box besides";
        EXPECT_EQ(PasswordsSent(relayedBefore), c.logins);
        Click(add, IDC_ADD_BACK);
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(GetDlgItem(add, IDC_ADD_ADDRESS)); }, 10000));
    }
    Click(add, IDC_ADD_MANUAL);
    HWND settings = ui.Wait(kSettings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(ItemText(settings, IDC_SET_ADDRESS), "tess@nothere.test");
    EXPECT_EQ(ItemText(settings, IDC_SET_SERVER), "");
    Click(settings, IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(settings); }, 10000));
    Click(add, IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(add); }, 10000));
    Click(accounts, IDCANCEL);
    ASSERT_TRUE(ui.Join());
    EXPECT_TRUE(ProfileNames().empty());
}

struct Stalled {
    const char *address;
    const char *step; // the step that waits on a server that never answers, as the page tells it
};

// Cancel while a step waits on a server that never answers closes the page within a second, and
// the accounts dialog goes on as before.
TEST_F(AddAccountNetTest, CancelWhileFindingStopsWithinASecond)
{
    const Stalled cases[] = {
        { "tess@slowconf.test", "Asking the provider for its settings..." },
        { "tess@slowdns.test", "Looking up the domain's mail services..." },
        { "tess@tarpit.test", "Trying the usual server names..." },
    };
    DialogThread ui([] { RunAccountsDialog(nullptr); });
    HWND accounts = ui.Wait(kAccounts);
    ASSERT_NE(accounts, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        HWND add = AddByAddress(ui, accounts, c.address, "secret");
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return ItemText(add, IDC_ADD_STATUS).find(c.step) != std::string::npos; }, 20000))
            << ItemText(add, IDC_ADD_STATUS);
        Sleep(700);
        ASSERT_FALSE(IsWindowEnabled(GetDlgItem(add, IDC_ADD_BACK))) << "the step did not wait, as it should";
        DWORD pressed = GetTickCount();
        Click(add, IDCANCEL);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(add); }, 10000));
        EXPECT_LT(GetTickCount() - pressed, 1000u);
    }
    // Still answering: Add opens again, and Close ends it.
    Click(accounts, IDC_ACCOUNTS_ADD);
    HWND again = ui.Wait(kAdd);
    ASSERT_NE(again, nullptr);
    Click(again, IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(again); }, 10000));
    Click(accounts, IDCANCEL);
    ASSERT_TRUE(ui.Join());
    EXPECT_TRUE(ProfileNames().empty());
}

} // namespace
