// The Mail Accounts dialog and its pages, run for real on a thread of their own and driven from
// the test's thread as a person would; against a Maildir and the tests' Dovecot, signed in to in
// plain text on loopback: a process reads the trusted roots at its first TLS log-on, and one here
// would come before the other suites have added their test CAs.
// Also MVSETUP list, remove and its gatherings, its OAuth profiles and their first sign-in, the
// providers that want OAuth, and the log-on box offering the dialog when there is no profile.
#include "store/accounts/accounts_ui.h"
#include "store/accounts/discovery_steps.h"
#include "store/accounts/profiles.h"
#include "store/resources/store_resource.h"
#include "tests/store/dialog_driving.h"
#include "tests/store/hostile_server.h"
#include "tests/store/run_unix.h"
#include "tests/store/mail_servers.h"
#include "tests/store/store_fixture.h"
#include "tests/store/trust_ca.h"
#include "tests/support/test_support.h"

#include <commctrl.h>
#include <winsock2.h>

#include <stdio.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <thread>

namespace {

// The rows of the accounts list, each its four columns joined by " | ".
std::vector<std::string> Rows(HWND accounts)
{
    HWND list = GetDlgItem(accounts, IDC_ACCOUNTS_LIST);
    std::vector<std::string> rows;
    int count = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < count; row++) {
        std::string line;
        for (int column = 0; column < 4; column++) {
            char text[256] = "";
            LVITEMA item = {};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
            line += (column ? " | " : "") + std::string(text);
        }
        rows.push_back(line);
    }
    return rows;
}

void SelectRow(HWND accounts, int row)
{
    LVITEMA item = {};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageA(accounts, IDC_ACCOUNTS_LIST, LVM_SETITEMSTATE, row, (LPARAM)&item);
}

// Mail Accounts, opened on ui's thread, with Test pressed on its first account (null when it did
// not open).
HWND TestFirstAccount(const DialogThread &ui)
{
    HWND accounts = ui.Wait(kAccounts);
    if (accounts) {
        SelectRow(accounts, 0);
        Click(accounts, IDC_ACCOUNTS_TEST);
    }
    return accounts;
}

// What a Test pressed says in the end, once the status is no longer the one before. A read of
// the status while it changes may catch "Signing in to ..." cut to the length of the text before.
std::string TestOutcome(HWND accounts, const std::string &before)
{
    std::string said = WaitForNewText(accounts, IDC_ACCOUNTS_STATUS, before);
    for (int reads = 0; reads < 3 && said.compare(0, 11, "Signing in ") == 0; reads++)
        said = WaitForNewText(accounts, IDC_ACCOUNTS_STATUS, said);
    return said;
}

// An IMAP account of tess's; plain text only where the security is none.
Profile Imap(const char *name, const char *host, unsigned short port, Security security)
{
    Profile profile;
    profile.name = name;
    profile.displayName = kOwnerName;
    profile.address = "tess@localhost";
    profile.imap.host = host;
    profile.imap.port = port;
    profile.imap.security = security;
    profile.imap.user = "tess";
    profile.folder = "INBOX";
    profile.plainLogin = security == SECURITY_NONE;
    return profile;
}

// Every key of a profile's section, as the INI file holds it.
std::map<std::string, std::string> Section(const std::string &profile)
{
    std::vector<char> keys(16384);
    DWORD n = GetPrivateProfileSectionA(("Profile " + profile).c_str(), keys.data(), (DWORD)keys.size(),
                                        StoreIniPath().c_str());
    std::map<std::string, std::string> section;
    for (const char *p = keys.data(); p < keys.data() + n && *p; p += strlen(p) + 1) {
        std::string line = p;
        size_t eq = line.find('=');
        section[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
    }
    return section;
}

// Opens Add, then Manual Settings, from the accounts dialog; the settings dialog.
HWND OpenManualSettings(const DialogThread &ui, HWND accounts)
{
    Click(accounts, IDC_ACCOUNTS_ADD);
    HWND add = ui.Wait(kAdd);
    EXPECT_NE(add, nullptr);
    Click(add, IDC_ADD_MANUAL);
    return ui.Wait(kSettings);
}

struct Fields {
    const char *profile, *displayName, *address, *password;
    bool imap;
    const char *server, *port;
    int security;
    const char *user, *folder, *smtpServer, *smtpPort;
    int smtpSecurity;
    const char *smtpUser;
    bool plain;
    std::string maildir;
};

void Fill(HWND settings, const Fields &f)
{
    TypeText(settings, IDC_SET_PROFILE, f.profile);
    SendDlgItemMessageA(settings, f.imap ? IDC_SET_IMAP : IDC_SET_MAILDIR, BM_CLICK, 0, 0);
    TypeText(settings, IDC_SET_DISPLAY_NAME, f.displayName);
    TypeText(settings, IDC_SET_ADDRESS, f.address);
    TypeText(settings, IDC_SET_PASSWORD, f.password);
    if (!f.imap) {
        TypeText(settings, IDC_SET_MAILDIR_PATH, f.maildir);
        return;
    }
    TypeText(settings, IDC_SET_SERVER, f.server);
    TypeText(settings, IDC_SET_PORT, f.port);
    SendDlgItemMessageA(settings, IDC_SET_SECURITY, CB_SETCURSEL, f.security, 0);
    TypeText(settings, IDC_SET_USER, f.user);
    TypeText(settings, IDC_SET_FOLDER, f.folder);
    TypeText(settings, IDC_SET_SMTP_SERVER, f.smtpServer);
    TypeText(settings, IDC_SET_SMTP_PORT, f.smtpPort);
    SendDlgItemMessageA(settings, IDC_SET_SMTP_SECURITY, CB_SETCURSEL, f.smtpSecurity, 0);
    TypeText(settings, IDC_SET_SMTP_USER, f.smtpUser);
    CheckDlgButton(settings, IDC_SET_PLAIN, f.plain ? BST_CHECKED : BST_UNCHECKED);
}

// Runs MVSETUP.EXE with its standard output in a file; its exit code and what it printed.
long RunSetup(const std::string &arguments, std::string *printed = nullptr)
{
    std::string outFile = TempPath("mvsetup-out.txt");
    SECURITY_ATTRIBUTES inherit = { sizeof inherit, nullptr, TRUE };
    HANDLE out = CreateFileA(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = { sizeof startup };
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = out;
    Started setup;
    std::string command = "\"" + std::string(kBuildDir) + "\\MVSETUP.EXE\" " + arguments;
    setup.ok = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                              &setup.info) != FALSE;
    CloseHandle(out);
    long code = setup.ok ? WaitForExit(setup, 20000) : -1;
    if (printed)
        *printed = ReadTextFile(outFile);
    DeleteFileA(outFile.c_str());
    return code;
}

struct Refusal {
    const char *arguments, *says; // after "MVSETUP profile"; the line after "MVSETUP: "
};

// Each MVSETUP profile refused with its one line, and nothing written.
void ExpectProfilesRefused(std::initializer_list<Refusal> refusals)
{
    std::string before = ReadTextFile(StoreIniPath()), printed;
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(RunSetup("profile " + std::string(c.arguments), &printed), 1);
        EXPECT_EQ(printed, "MVSETUP: " + std::string(c.says) + "\r\n");
        EXPECT_EQ(ReadTextFile(StoreIniPath()), before);
    }
}

} // namespace

class AccountsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        DeleteIniFile(StoreIniPath());
    }
};

// Without any profile the log-on box offers the dialog; the account made there is logged on to.
TEST_F(AccountsTest, TheLogOnOffersMailAccountsWhenNoProfileExists)
{
    Put("new", "1700000001.M1P1.host", MailText("Subject: Waiting", "x"));
    ULONG result = MAPI_E_FAILURE;
    LHANDLE handle = 0;
    DialogThread ui([&] {
        result = Mapi().logon(0, (LPSTR) "", (LPSTR) "", MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &handle);
    });
    HWND ask = ui.Wait(kAccounts);
    ASSERT_NE(ask, nullptr) << "nothing was offered";
    EXPECT_EQ(DescribeDialog(ask).text, "No mail account is set up yet. Set one up now?");
    Click(ask, IDYES);
    HWND accounts = ui.Wait(kAccounts, ask);
    ASSERT_NE(accounts, nullptr);
    HWND settings = OpenManualSettings(ui, accounts);
    ASSERT_NE(settings, nullptr);
    Fields mine = { "Mine", "Tess Tester", "tess@example.org", "", false };
    mine.maildir = root;
    Fill(settings, mine);
    Click(settings, IDOK);
    ASSERT_TRUE(PumpUntil([&] { return Rows(accounts).size() == 1; }, 10000));
    EXPECT_EQ(Rows(accounts)[0], "Mine (default) | tess@example.org | Maildir | Not tried yet");
    Click(accounts, IDCANCEL);
    ASSERT_TRUE(ui.Join());
    ASSERT_EQ(result, SUCCESS_SUCCESS);
    char found[512] = "";
    EXPECT_EQ(Mapi().findNext(handle, 0, nullptr, (LPSTR) "", 0, 0, found), SUCCESS_SUCCESS);
    EXPECT_STREQ(found, "1700000001.M1P1.host");
    Mapi().logoff(handle, 0, 0, 0);

    // Declined while the profile is gone again: the default Maildir, as before.
    DeleteIniFile(StoreIniPath());
    DialogThread declined([&] {
        result = Mapi().logon(0, (LPSTR) "", (LPSTR) "", MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &handle);
    });
    HWND again = declined.Wait(kAccounts);
    ASSERT_NE(again, nullptr);
    Click(again, IDNO);
    ASSERT_TRUE(declined.Join());
    EXPECT_EQ(result, SUCCESS_SUCCESS);
    Mapi().logoff(handle, 0, 0, 0);
}

// What the settings page writes is, key for key, what MVSETUP profile writes; and a profile
// opened with Change and left as it is stays the same.
TEST_F(AccountsTest, TheSettingsPageWritesWhatMvsetupWrites)
{
    std::string maildir = root + "\\Kept";
    ASSERT_EQ(RunSetup("profile Cli imaps://tess@mail.example.org:1993 \"Tess Tester\" tess@example.org "
                       "/folder Work /smtp smtp://tess.smtp@smtp.example.org:2587 /password s3cret"),
              0);
    ASSERT_EQ(RunSetup("profile Plain imap://tess@localhost:1143 \"Tess Tester\" tess@example.org /plain "
                       "/smtp smtp://tess@localhost:1025 /password s3cret"),
              0);
    ASSERT_EQ(RunSetup("profile Box \"" + maildir + "\" \"Tess Tester\" tess@example.org /password s3cret"), 0);
    struct Case {
        const char *cli;
        Fields typed;
    } cases[] = {
        { "Cli", { "DlgCli", "Tess Tester", "tess@example.org", "s3cret", true, "mail.example.org", "1993", 0, "tess",
                   "Work", "smtp.example.org", "2587", 1, "tess.smtp", false } },
        { "Plain", { "DlgPlain", "Tess Tester", "tess@example.org", "s3cret", true, "localhost", "1143", 2, "tess",
                     "INBOX", "localhost", "1025", 2, "tess", true } },
        { "Box", { "DlgBox", "Tess Tester", "tess@example.org", "s3cret", false } },
    };
    cases[2].typed.maildir = maildir;

    DialogThread ui([] { RunAccountsDialog(nullptr); });
    HWND accounts = ui.Wait(kAccounts);
    ASSERT_NE(accounts, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cli);
        HWND settings = OpenManualSettings(ui, accounts);
        ASSERT_NE(settings, nullptr);
        Fill(settings, c.typed);
        Click(settings, IDOK);
        // Saved once the pages have closed.
        ASSERT_TRUE(PumpUntil([&] { return !ui.Wait(kAdd, nullptr, 0); }, 10000));
        auto written = Section(c.cli), typed = Section(c.typed.profile);
        // Encrypted anew each time: compared as what they hide.
        std::string one, other;
        EXPECT_EQ(UnprotectPassword(written["ImapPassword"], one), UnprotectPassword(typed["ImapPassword"], other));
        EXPECT_EQ(one, other);
        // Hashed with a new salt each time: compared as what they accept.
        Profile typedProfile;
        ASSERT_TRUE(FindProfile(c.typed.profile, typedProfile));
        EXPECT_TRUE(PasswordMatches(typedProfile, "s3cret"));
        EXPECT_EQ(written.count("Password"), typed.count("Password"));
        for (auto *section : { &written, &typed })
            section->erase("ImapPassword"), section->erase("Password");
        EXPECT_EQ(typed, written);

        // Change, and OK with nothing touched.
        auto before = Section(c.cli);
        int row = 0;
        for (const auto &line : Rows(accounts)) {
            if (line.compare(0, strlen(c.cli) + 1, std::string(c.cli) + " ") == 0)
                break;
            row++;
        }
        SelectRow(accounts, row);
        Click(accounts, IDC_ACCOUNTS_CHANGE);
        HWND change = ui.Wait(kSettings);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(ItemText(change, IDC_SET_PROFILE), c.cli);
        EXPECT_EQ(ItemText(change, IDC_SET_PASSWORD), "");
        Click(change, IDOK);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(change); }, 10000));
        EXPECT_EQ(Section(c.cli), before);
    }
    // A field that is not right is named, and nothing is written.
    HWND settings = OpenManualSettings(ui, accounts);
    ASSERT_NE(settings, nullptr);
    Fields bad = cases[0].typed;
    bad.profile = "Bad";
    bad.port = "70000";
    Fill(settings, bad);
    Click(settings, IDOK);
    HWND complaint = ui.Wait(kAccounts, accounts);
    ASSERT_NE(complaint, nullptr);
    EXPECT_EQ(DescribeDialog(complaint).text, "A port is a number from 1 to 65535.");
    Click(complaint, IDOK);
    Click(settings, IDCANCEL);
    HWND add = ui.Wait(kAdd);
    if (add)
        Click(add, IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(add); }, 10000));
    Click(accounts, IDCANCEL);
    ASSERT_TRUE(ui.Join());
    EXPECT_TRUE(Section("Bad").empty());
}

TEST_F(AccountsTest, MvsetupListsAndRemovesProfiles)
{
    ASSERT_EQ(RunSetup("profile Home \"" + root + "\" \"Tess Tester\" tess@example.org /default"), 0);
    ASSERT_EQ(RunSetup("profile Work imaps://tess@mail.example.org \"Tess Tester\" tess@example.org"), 0);
    SaveProfileState("Work", "WrongPassword");
    std::string printed;
    ASSERT_EQ(RunSetup("list", &printed), 0);
    EXPECT_EQ(printed, "*Home\tMaildir\ttess@example.org\t" + root + "\r\n" +
                           "Work\tIMAP\ttess@example.org\tmail.example.org:993\tWrongPassword\r\n");
    ASSERT_EQ(RunSetup("remove Home", &printed), 0);
    EXPECT_EQ(ProfileNames(), std::vector<std::string>{ "Work" });
    EXPECT_EQ(DefaultProfileName(), "Work") << "the default moves to a profile that is left";
    EXPECT_EQ(RunSetup("remove Home", &printed), 1);
    EXPECT_EQ(printed, "MVSETUP: there is no profile \"Home\"\r\n");
    // A mistyped option is refused, not taken for the display name.
    EXPECT_EQ(RunSetup("profile Other imaps://tess@mail.example.org /name \"Tess Tester\"", &printed), 1);
    EXPECT_EQ(printed, "MVSETUP: /name is no option of profile, or lacks its value\r\n");
    EXPECT_EQ(ProfileNames(), std::vector<std::string>{ "Work" });
}

// A gathering that could not be opened, or would make a chain either way, is refused with one
// line saying why, and nothing is written.
TEST_F(AccountsTest, MvsetupRefusesAGatheringThatCannotBe)
{
    for (const char *account : { "Home", "Work", "Box" })
        ASSERT_EQ(RunSetup("profile " + std::string(account) + " \"" + root + "\\" + account + "\""), 0);
    std::string printed;
    ASSERT_EQ(RunSetup("profile All /accounts Home,Work /default", &printed), 0);
    EXPECT_EQ(printed, "Profile \"All\" watches Home, Work together; new messages go from Home.\r\n");
    ExpectProfilesRefused({
        { "Self /accounts Home,Self", "the gathering \"Self\" cannot name itself" },
        { "Gone /accounts Home,Nobody", "there is no profile \"Nobody\" to gather" },
        { "Chain /accounts Home,All", "\"All\" is a gathering itself: a gathering gathers accounts only" },
        { "Work /accounts Home,Box", "\"Work\" is an account of the gathering \"All\": a gathering gathers accounts only" },
        { "Twice /accounts Home,Work,home", "\"home\" is named twice" },
        { "Other /accounts Home,Work /sendfrom Box", "/sendfrom \"Box\" is not one of the accounts gathered" },
    });
}

// Removing an account takes it out of the gathering (out of SendFrom too), and the gathering
// goes with its last account: none is left naming a profile that is gone.
TEST_F(AccountsTest, MvsetupRemoveTakesTheAccountOutOfItsGathering)
{
    for (const char *account : { "Home", "Work" })
        ASSERT_EQ(RunSetup("profile " + std::string(account) + " \"" + root + "\\" + account + "\""), 0);
    ASSERT_EQ(RunSetup("profile All /accounts Home,Work /sendfrom Work /default \"Tess Tester\""), 0);
    std::string printed;
    ASSERT_EQ(RunSetup("list", &printed), 0);
    EXPECT_NE(printed.find("\r\n*All\tGathering\tHome,Work\tsends from Work\r\n"), std::string::npos) << printed;
    ASSERT_EQ(RunSetup("remove Work", &printed), 0);
    EXPECT_EQ(printed, "Profile \"Work\" removed.\r\nThe gathering \"All\" no longer names it.\r\n");
    auto all = Section("All");
    EXPECT_EQ(all["Accounts"], "Home");
    EXPECT_EQ(all.count("SendFrom"), 0u);
    std::string problem;
    Profile gathering;
    ASSERT_TRUE(FindProfile("All", gathering));
    EXPECT_EQ(CheckGathering(gathering, problem), GATHERING_OK) << problem;
    ASSERT_EQ(RunSetup("remove Home", &printed), 0);
    EXPECT_EQ(printed, "Profile \"Home\" removed.\r\nThe gathering \"All\" gathered nothing else and is removed too.\r\n");
    EXPECT_EQ(ProfileNames(), std::vector<std::string>{});
}

// The second account added brings the offer to watch both together; "Watch all my accounts
// together" makes the gathering of every account the default, or takes it away; an account
// added later joins it, one removed leaves it, one renamed keeps its place.
TEST_F(AccountsTest, TheDialogWatchesEveryAccountTogether)
{
    DialogThread ui([] { RunAccountsDialog(nullptr); });
    HWND accounts = ui.Wait(kAccounts);
    ASSERT_NE(accounts, nullptr);
    auto add = [&](const char *name) {
        HWND settings = OpenManualSettings(ui, accounts);
        ASSERT_NE(settings, nullptr);
        std::string address = std::string(name) + "@example.org";
        Fields account = { name, "Tess Tester", address.c_str(), "", false };
        account.maildir = root + "\\" + name;
        Fill(settings, account);
        Click(settings, IDOK);
        ASSERT_TRUE(PumpUntil([&] { return !ui.Wait(kAdd, nullptr, 0); }, 10000));
    };
    add("Home");
    EXPECT_EQ(ui.Wait(kAccounts, accounts, 300), nullptr) << "offered with one account";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(accounts, IDC_ACCOUNTS_TOGETHER)));
    add("Work");
    HWND offer = ui.Wait(kAccounts, accounts);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(DescribeDialog(offer).text,
              "You have two accounts now. Watch them together as \"All accounts\", and open that by default?");
    Click(offer, IDYES);
    ASSERT_TRUE(PumpUntil([&] { return Rows(accounts).size() == 3; }, 10000));
    const std::vector<std::string> together = { "Home | Home@example.org | Maildir | Not tried yet",
                                                "Work | Work@example.org | Maildir | Not tried yet",
                                                "All accounts (default) | Home@example.org | Home, Work | Not tried yet" };
    EXPECT_EQ(Rows(accounts), together);
    EXPECT_EQ(IsDlgButtonChecked(accounts, IDC_ACCOUNTS_TOGETHER), BST_CHECKED);
    auto all = Section("All accounts");
    EXPECT_EQ(all["Accounts"], "Home,Work");
    EXPECT_EQ(all["SendFrom"], "Home");
    EXPECT_EQ(all["EveryAccount"], "1");

    // Unticked, the gathering goes and its sending account is the default again; ticked, back.
    Click(accounts, IDC_ACCOUNTS_TOGETHER);
    ASSERT_TRUE(PumpUntil([&] { return Rows(accounts).size() == 2; }, 10000));
    EXPECT_EQ(DefaultProfileName(), "Home");
    EXPECT_EQ(IsDlgButtonChecked(accounts, IDC_ACCOUNTS_TOGETHER), BST_UNCHECKED);
    Click(accounts, IDC_ACCOUNTS_TOGETHER);
    ASSERT_TRUE(PumpUntil([&] { return Rows(accounts).size() == 3; }, 10000));
    EXPECT_EQ(Rows(accounts), together);
    EXPECT_EQ(DefaultProfileName(), "All accounts");

    add("Box");
    EXPECT_EQ(ui.Wait(kAccounts, accounts, 300), nullptr) << "offered again";
    EXPECT_EQ(Section("All accounts")["Accounts"], "Home,Work,Box");
    SelectRow(accounts, 1);
    Click(accounts, IDC_ACCOUNTS_REMOVE);
    HWND ask = ui.Wait(kAccounts, accounts);
    ASSERT_NE(ask, nullptr);
    Click(ask, IDYES);
    ASSERT_TRUE(PumpUntil([&] { return Rows(accounts).size() == 3; }, 10000));
    EXPECT_TRUE(Section("Work").empty());
    EXPECT_EQ(Section("All accounts")["Accounts"], "Home,Box");
    // Renamed with Change, it keeps its place.
    SelectRow(accounts, 2);
    Click(accounts, IDC_ACCOUNTS_CHANGE);
    HWND change = ui.Wait(kSettings);
    ASSERT_NE(change, nullptr);
    TypeText(change, IDC_SET_PROFILE, "Mailbox");
    Click(change, IDOK);
    ASSERT_TRUE(PumpUntil([&] { return Section("Box").empty(); }, 10000));
    EXPECT_EQ(Section("All accounts")["Accounts"], "Home,Mailbox");
    Click(accounts, IDCANCEL);
    ASSERT_TRUE(ui.Join());
}

// A Test that waits on a server that never greets stops within a second of Cancel, and a
// cancelled Test says nothing of the account.
TEST_F(AccountsTest, ATestIsCancelledWithinASecond)
{
    unsigned short port = 0;
    SOCKET silent = ListenOnLoopback(port);
    Profile profile = Imap("Silent", "127.0.0.1", port, SECURITY_NONE);
    ASSERT_EQ(SaveAccount(profile, "secret", true), SAVED);
    DialogThread ui([] { RunAccountsDialog(nullptr); });
    HWND accounts = TestFirstAccount(ui);
    ASSERT_NE(accounts, nullptr);
    std::string waiting = WaitForNewText(accounts, IDC_ACCOUNTS_STATUS, "");
    EXPECT_EQ(waiting, "Signing in to 127.0.0.1...");
    EXPECT_EQ(ItemText(accounts, IDC_ACCOUNTS_TEST), "Cancel");
    Sleep(500);
    DWORD pressed = GetTickCount();
    Click(accounts, IDC_ACCOUNTS_TEST);
    EXPECT_EQ(WaitForNewText(accounts, IDC_ACCOUNTS_STATUS, waiting, 5000), "Cancelled.");
    EXPECT_LT(GetTickCount() - pressed, 1500u);
    EXPECT_EQ(ProfileState("Silent"), "");
    Click(accounts, IDCANCEL);
    EXPECT_TRUE(ui.Join());
    closesocket(silent);
}

class AccountsImapTest : public AccountsTest {
protected:
    static std::string dirUnix, dirWindows;
    static unsigned short imapPort;
    static bool serverUp;

    static void SetUpTestSuite()
    {
        std::vector<unsigned short> ports;
        serverUp = StartMailServers("mvaccounts", dirUnix, dirWindows, ports);
        imapPort = ports[0];
    }

    static void TearDownTestSuite() { StopMailServers(dirUnix, dirWindows); }

    void SetUp() override
    {
        ASSERT_TRUE(serverUp);
        AccountsTest::SetUp();
        std::string output;
        ASSERT_EQ(Doveadm("expunge -u tess mailbox INBOX all", &output), 0) << output;
    }

    static int Doveadm(const std::string &arguments, std::string *output = nullptr)
    {
        return RunUnix("doveadm -c " + dirUnix + "/dovecot.conf " + arguments, dirUnix, dirWindows, output);
    }

};
std::string AccountsImapTest::dirUnix, AccountsImapTest::dirWindows;
unsigned short AccountsImapTest::imapPort;
bool AccountsImapTest::serverUp;

// Add (through the settings page), Test, Make Default and Remove on the list, against Dovecot and
// a Maildir; each Test says how many unread messages wait and keeps how it went.
TEST_F(AccountsImapTest, TheListAddsTestsChoosesTheDefaultAndRemoves)
{
    std::string output;
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(RunUnix("printf 'Subject: Waiting\\n\\nx\\n' | doveadm -c " + dirUnix +
                              "/dovecot.conf save -u tess -m INBOX",
                          dirUnix, dirWindows, &output),
                  0)
            << output;
    Put("new", "1700000001.M1P1.host", MailText("Subject: One", "x"));
    Put("cur", "1700000002.M2P1.host:2,S", MailText("Subject: Read", "x"));

    DialogThread ui([] { RunAccountsDialog(nullptr); });
    HWND accounts = ui.Wait(kAccounts);
    ASSERT_NE(accounts, nullptr);
    Fields account[] = {
        { "Dovecot", "Tess Tester", "tess@localhost", "secret", true, "localhost", "", 2, "tess", "INBOX", "", "", 0,
          "", true },
        { "Local", "Tess Tester", "tess@example.org", "", false },
    };
    account[1].maildir = root;
    for (const auto &f : account) {
        HWND settings = OpenManualSettings(ui, accounts);
        ASSERT_NE(settings, nullptr);
        Fill(settings, f);
        // The port left empty is the security's own.
        if (f.imap)
            TypeText(settings, IDC_SET_PORT, std::to_string(imapPort));
        Click(settings, IDOK);
        ASSERT_TRUE(PumpUntil([&] { return Rows(accounts).size() == (size_t)(&f - account) + 1; }, 10000));
    }
    // The second account brings the offer to watch both together; declined, nothing is made.
    HWND offer = ui.Wait(kAccounts, accounts);
    ASSERT_NE(offer, nullptr);
    Click(offer, IDNO);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(offer); }, 10000));
    EXPECT_EQ(ProfileNames().size(), 2u);
    EXPECT_EQ(Rows(accounts), (std::vector<std::string>{ "Dovecot (default) | tess@localhost | IMAP | Not tried yet",
                                                        "Local | tess@example.org | Maildir | Not tried yet" }));
    struct Tested {
        int row;
        const char *says, *state, *listed;
    } tests[] = {
        { 0, "Signed in: 2 unread", "SignedIn", "Dovecot (default) | tess@localhost | IMAP | Signed in" },
        { 1, "Signed in: 1 unread", "SignedIn", "Local | tess@example.org | Maildir | Signed in" },
    };
    for (const auto &t : tests) {
        SelectRow(accounts, t.row);
        std::string before = ItemText(accounts, IDC_ACCOUNTS_STATUS);
        Click(accounts, IDC_ACCOUNTS_TEST);
        std::string said = TestOutcome(accounts, before);
        EXPECT_EQ(said, t.says);
        EXPECT_EQ(ProfileState(account[t.row].profile), t.state);
        EXPECT_EQ(Rows(accounts)[t.row], t.listed);
    }
    SelectRow(accounts, 1);
    Click(accounts, IDC_ACCOUNTS_DEFAULT);
    ASSERT_TRUE(PumpUntil([&] { return DefaultProfileName() == "Local"; }, 10000));
    EXPECT_EQ(Rows(accounts)[1].compare(0, 16, "Local (default) "), 0);

    // Remove asks first: No keeps it, Yes removes it.
    for (int answer : { IDNO, IDYES }) {
        SelectRow(accounts, 0);
        Click(accounts, IDC_ACCOUNTS_REMOVE);
        HWND ask = ui.Wait(kAccounts, accounts);
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(DescribeDialog(ask).text, "Remove the account \"Dovecot\"? Its mail stays where it is.");
        Click(ask, answer);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(ask); }, 10000));
        Sleep(200);
        EXPECT_EQ(ProfileNames().size(), answer == IDNO ? 2u : 1u);
    }
    Click(accounts, IDCANCEL);
    ASSERT_TRUE(ui.Join());
}

// Why a Test did not sign in, said exactly and once, and kept as the profile's state.
TEST_F(AccountsImapTest, ATestThatFailsSaysWhyOnce)
{
    unsigned short closed = 0;
    closesocket(ListenOnLoopback(closed));
    struct Case {
        Profile profile;
        const char *password, *says, *state;
    } cases[] = {
        { Imap("Wrong", "localhost", imapPort, SECURITY_NONE), "guess", "The server refused the user name or password.",
          "WrongPassword" },
        { Imap("Gone", "localhost", closed, SECURITY_NONE), "secret", "The server was not reached: ", "NotReached" },
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.profile.name);
        ASSERT_EQ(SaveAccount(c.profile, c.password, true), SAVED);
        DialogThread ui([] { RunAccountsDialog(nullptr); });
        HWND accounts = TestFirstAccount(ui);
        ASSERT_NE(accounts, nullptr);
        std::string said = TestOutcome(accounts, "");
        EXPECT_EQ(said.compare(0, strlen(c.says), c.says), 0) << said;
        EXPECT_EQ(ProfileState(c.profile.name), c.state);
        // Said in the dialog, not in a box besides.
        EXPECT_EQ(ui.Wait(kAccounts, accounts, 300), nullptr);
        Click(accounts, IDCANCEL);
        ASSERT_TRUE(ui.Join());
        RemoveProfile(c.profile.name);
    }
}

// --- accounts whose provider takes no password: OAuth 2.0 settings and the first sign-in ------

namespace {

// The [Profile NAME] section as MVSTORE.INI holds it, one "Key=value" a line.
std::string IniSection(const std::string &section)
{
    char text[8192];
    DWORD n = GetPrivateProfileSectionA(section.c_str(), text, sizeof text, StoreIniPath().c_str());
    std::string lines;
    for (const char *line = text; line < text + n && *line; line += strlen(line) + 1)
        lines += std::string(line) + "\n";
    return lines;
}

} // namespace

// /oauth writes the provider's endpoints (the table's by the address's domain, or those given)
// and no password or token; what it cannot sign in with it refuses, writing nothing.
TEST_F(AccountsTest, SetupOAuthWritesTheSignInAndRefusesWhatCannotSignIn)
{
    std::string printed;
    ASSERT_EQ(RunSetup("profile Mail imaps://ann@imap.gmail.com \"Ann\" ann@gmail.com /oauth 123.apps /oauthsecret GX",
                       &printed),
              0)
        << printed;
    EXPECT_EQ(IniSection("Profile Mail"),
              "OAuthTokenUrl=https://oauth2.googleapis.com/token\n"
              "OAuthAuthorizeUrl=https://accounts.google.com/o/oauth2/v2/auth\n"
              "OAuthScope=https://mail.google.com/\nOAuthClient=123.apps\nOAuthSecret=GX\n"
              "Server=imap.gmail.com\nPort=993\nSecurity=TLS\nUser=ann\nFolder=INBOX\nName=Ann\nAddress=ann@gmail.com\n");
    ASSERT_EQ(RunSetup("profile Own imaps://bo@mail.example.org bo@example.org /oauth cid /authorize https://id.example/a "
                       "/token https://id.example/t /scope \"mail offline_access\"",
                       &printed),
              0)
        << printed;
    Profile own;
    ASSERT_TRUE(FindProfile("Own", own));
    EXPECT_EQ(own.oauth.authorizeUrl, "https://id.example/a");
    EXPECT_EQ(own.oauth.tokenUrl, "https://id.example/t");
    EXPECT_EQ(own.oauth.scope, "mail offline_access");
    EXPECT_EQ(own.oauth.clientId, "cid");
    EXPECT_EQ(own.oauth.protectedRefresh, "");
    EXPECT_EQ(own.protectedPassword, "");
    ASSERT_EQ(RunSetup("list", &printed), 0);
    EXPECT_NE(printed.find("Own\tIMAP/OAuth (not signed in)\t"), std::string::npos) << printed;

    ExpectProfilesRefused({
        { "Nope imaps://bo@mail.example.org Bo bo@example.org /oauth cid",
          "no provider known for \"bo@example.org\" signs in with OAuth: give /authorize, /token and /scope" },
        { "Both imaps://ann@imap.gmail.com Ann ann@gmail.com /oauth cid /password secret",
          "/oauth signs in without a password: give /oauth or /password, not both" },
        { "Half imaps://bo@mail.example.org /oauth cid /token https://id.example/t", "/authorize and /token go together" },
        { "Box C:\\mail /oauth cid", "/oauth takes a client ID, with an IMAP account" },
        { "Lone imaps://ann@imap.gmail.com /scope mail", "/oauthsecret, /authorize, /token and /scope go with /oauth" },
    });
}

// A provider section with OAuth keys, the table's providers, and the administrator's client.
TEST_F(AccountsTest, ProvidersSayWhoWantsOAuthAndWhichClientSignsIn)
{
    std::string ini = StoreIniPath();
    WritePrivateProfileStringA("Provider corp.test", "Server", "imap.corp.test", ini.c_str());
    WritePrivateProfileStringA("Provider corp.test", "OAuthAuthorizeUrl", "https://id.corp.test/a", ini.c_str());
    WritePrivateProfileStringA("Provider corp.test", "OAuthTokenUrl", "https://id.corp.test/t", ini.c_str());
    WritePrivateProfileStringA("Provider corp.test", "OAuthScope", "mail", ini.c_str());
    WritePrivateProfileStringA("Provider corp.test", "OAuthClient", "corp-client", ini.c_str());
    WritePrivateProfileStringA("Provider corp.test", "OAuthSecret", "corp-secret", ini.c_str());
    WritePrivateProfileStringA("Provider half.test", "Server", "imap.half.test", ini.c_str());
    WritePrivateProfileStringA("Provider half.test", "OAuthTokenUrl", "https://id.half.test/t", ini.c_str());
    const struct {
        const char *address, *tokenUrl, *scope, *client, *secret;
    } cases[] = {
        { "ann@corp.test", "https://id.corp.test/t", "mail", "corp-client", "corp-secret" },
        { "ann@half.test", "", "", "", "" }, // a token endpoint alone is no sign-in
        { "ann@gmail.com", "https://oauth2.googleapis.com/token", "https://mail.google.com/", "", "" },
        { "ann@hotmail.com", "https://login.microsoftonline.com/common/oauth2/v2.0/token",
          "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send offline_access", "",
          "" },
        { "ann@gmx.net", "", "", "", "" },
    };
    for (int admin = 0; admin < 2; admin++) {
        if (admin) {
            WritePrivateProfileStringA("OAuth", "Client", "org-client", ini.c_str());
            WritePrivateProfileStringA("OAuth", "Secret", "org-secret", ini.c_str());
        }
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.address) + (admin ? " with [OAuth] Client=" : ""));
            AddressParts parts;
            ASSERT_TRUE(SplitAddress(c.address, parts));
            FoundServers found;
            ASSERT_EQ(FindInProviders(ini, parts, found), DISCOVERY_FOUND);
            EXPECT_EQ(found.oauth.tokenUrl, c.tokenUrl);
            EXPECT_EQ(found.oauth.scope, c.scope);
            bool wants = *c.tokenUrl != 0;
            // The administrator's client serves where neither the table nor the section names one.
            bool takesAdmin = admin && wants && !*c.client;
            EXPECT_EQ(found.oauth.clientId, takesAdmin ? "org-client" : c.client);
            EXPECT_EQ(found.oauth.clientSecret, takesAdmin ? "org-secret" : c.secret);
            EXPECT_EQ(found.oauth.protectedRefresh, "");
        }
    }
    // An organisation's own domain whose servers are Microsoft's wants its sign-in too.
    AddressParts parts;
    ASSERT_TRUE(SplitAddress("ann@org.example", parts));
    FoundServers found;
    found.imap.host = "outlook.office365.com";
    AddOAuthOfHost(ini, parts, found);
    EXPECT_EQ(found.oauth.authorizeUrl, "https://login.microsoftonline.com/common/oauth2/v2.0/authorize");
    EXPECT_EQ(found.oauth.clientId, "org-client");
}

// The first sign-in through MVSETUP against the tests' provider, Dovecot and browser: consent
// keeps the refresh token encrypted and the sign-in test counts olga's unread mail; Cancel in the
// waiting window changes nothing.
class AccountsOAuthTest : public AccountsTest {
protected:
    std::string dirUnix, dirWindows;
    std::vector<unsigned short> ports = std::vector<unsigned short>(4);
    unsigned short oauthPort = 0;

    void SetUp() override
    {
        AccountsTest::SetUp();
        if (!StartMailServersWithOAuth("mvoauthacc", dirUnix, dirWindows, ports, oauthPort))
            GTEST_SKIP() << "the tests' mail servers and OAuth provider did not start";
    }
    void TearDown() override
    {
        if (!dirUnix.empty())
            StopMailServers(dirUnix, dirWindows);
        AccountsTest::TearDown();
    }
    // That many unread messages in olga's INBOX.
    void DeliverToOlga(int count)
    {
        std::string text = MailText("From: Ann <ann@example.org>\nTo: olga@localhost\nSubject: Waiting", "x\r\n");
        FILE *out = fopen((dirWindows + "\\olga.eml").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
        for (int i = 0; i < count; i++) {
            std::string output;
            ASSERT_EQ(RunUnix("doveadm -c " + dirUnix + "/dovecot.conf save -u olga -m INBOX <" + dirUnix + "/olga.eml",
                              dirUnix, dirWindows, &output),
                      0)
                << output;
        }
    }
};

TEST_F(AccountsOAuthTest, SetupSignInKeepsTheTokenEncryptedAndCancelChangesNothing)
{
    DeliverToOlga(2);
    std::string provider = "http://127.0.0.1:" + std::to_string(oauthPort);
    std::string printed;
    ASSERT_EQ(RunSetup("profile Olga imap://olga@127.0.0.1:" + std::to_string(ports[0]) +
                           " Olga olga@localhost /plain /oauth mailvane-test /authorize " + provider +
                           "/authorize /token " + provider + "/token /scope \"mail offline_access\"",
                       &printed),
              0)
        << printed;

    // Cancel in the waiting window, the browser never coming back.
    ASSERT_TRUE(UseTestBrowser(dirUnix, dirWindows, "stay"));
    std::string before = ReadTextFile(StoreIniPath());
    long cancelled = -1;
    std::thread setup([&] { cancelled = RunSetup("signin Olga", &printed); });
    HWND waiting = nullptr;
    for (int waited = 0; waited < 200 && !waiting; waited++, Sleep(50))
        waiting = FindWindowA(nullptr, "Mailvane Mail Store - Sign In");
    EXPECT_NE(waiting, nullptr);
    if (waiting)
        PostMessageA(waiting, WM_COMMAND, IDCANCEL, 0);
    setup.join();
    EXPECT_EQ(cancelled, 3);
    EXPECT_EQ(printed, "MVSETUP: the sign-in was cancelled; the profile is unchanged\r\n");
    EXPECT_EQ(ReadTextFile(StoreIniPath()), before);

    ASSERT_TRUE(UseTestBrowser(dirUnix, dirWindows, "consent"));
    EXPECT_EQ(RunSetup("signin Olga", &printed), 0) << printed;
    EXPECT_EQ(printed, "Profile \"Olga\" is signed in; 2 unread.\r\n");
    Profile olga;
    ASSERT_TRUE(FindProfile("Olga", olga));
    std::string refresh;
    ASSERT_TRUE(UnprotectPassword(olga.oauth.protectedRefresh, refresh));
    EXPECT_GE(refresh.size(), 16u);
    EXPECT_EQ(ReadTextFile(StoreIniPath()).find(refresh), std::string::npos) << "the token is kept readable";
    EXPECT_EQ(ProfileState("Olga"), "SignedIn");
    ASSERT_EQ(RunSetup("list", &printed), 0);
    EXPECT_NE(printed.find("Olga\tIMAP/OAuth\t"), std::string::npos) << printed;
}

// Add Mail Account for an address whose provider section wants OAuth and names no client: the
// page asks for the client, the browser signs olga in, the test counts her mail, and Finish keeps
// the account with its token and no password, which Test then signs in with. The dialog is MVSETUP's, in a process of its own,
// which meets the servers' TLS with the test CA trusted before its first connection.
TEST_F(AccountsOAuthTest, AddSignsInInTheBrowserAndFinishKeepsTheToken)
{
    ASSERT_TRUE(TrustCa(dirWindows + "\\ca.pem"));
    DeliverToOlga(3);
    std::string ini = StoreIniPath(), provider = "http://127.0.0.1:" + std::to_string(oauthPort);
    const char *section = "Provider oauth.test";
    WritePrivateProfileStringA(section, "Server", "localhost", ini.c_str());
    WritePrivateProfileStringA(section, "Port", std::to_string(ports[1]).c_str(), ini.c_str());
    WritePrivateProfileStringA(section, "User", "%EMAILLOCALPART%", ini.c_str());
    WritePrivateProfileStringA(section, "OAuthAuthorizeUrl", (provider + "/authorize").c_str(), ini.c_str());
    WritePrivateProfileStringA(section, "OAuthTokenUrl", (provider + "/token").c_str(), ini.c_str());
    WritePrivateProfileStringA(section, "OAuthScope", "mail offline_access", ini.c_str());
    ASSERT_TRUE(UseTestBrowser(dirUnix, dirWindows, "consent"));

    Started setup = StartProgram(std::string(kBuildDir) + "\\MVSETUP.EXE", "");
    ASSERT_TRUE(setup.ok);
    HWND accounts = nullptr, add = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (accounts = FindWindowA(nullptr, kAccounts)) != nullptr; }, 15000));
    Click(accounts, IDC_ACCOUNTS_ADD);
    ASSERT_TRUE(PumpUntil([&] { return (add = FindWindowA(nullptr, kAdd)) != nullptr; }, 10000));
    TypeText(add, IDC_ADD_NAME, "Olga");
    TypeText(add, IDC_ADD_ADDRESS, "olga@oauth.test");
    TypeText(add, IDC_ADD_PASSWORD, "never-sent");
    Click(add, IDC_ADD_NEXT);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(GetDlgItem(add, IDC_ADD_CLIENT)) != FALSE; }, 15000))
        << ItemText(add, IDC_ADD_STATUS) << "|" << ItemText(add, IDC_ADD_ADDRESS);
    EXPECT_EQ(ItemText(add, IDC_ADD_NEXT), "&Sign In");
    EXPECT_NE(ItemText(add, IDC_ADD_STATUS).find("in your browser"), std::string::npos);
    TypeText(add, IDC_ADD_CLIENT, "mailvane-test");
    Click(add, IDC_ADD_NEXT);
    EXPECT_TRUE(PumpUntil([&] { return ItemText(add, IDC_ADD_NEXT) == "&Finish"; }, 30000));
    EXPECT_EQ(ItemText(add, IDC_ADD_STATUS), "localhost, TLS, signed in: 3 unread\r\n\r\nPress Finish to keep the account.");
    // Not kept before Finish.
    EXPECT_EQ(IniSection("Profile olga@oauth.test"), "");
    Click(add, IDC_ADD_NEXT);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(add); }, 10000));
    // Test, on the account just added, signs in with its token: no password is asked for.
    std::string before = ItemText(accounts, IDC_ACCOUNTS_STATUS);
    Click(accounts, IDC_ACCOUNTS_TEST);
    EXPECT_EQ(TestOutcome(accounts, before), "Signed in: 3 unread");
    Click(accounts, IDCANCEL);
    EXPECT_EQ(WaitForExit(setup, 10000), 0);

    Profile olga;
    ASSERT_TRUE(FindProfile("olga@oauth.test", olga));
    EXPECT_EQ(olga.imap.user, "olga");
    EXPECT_EQ(olga.oauth.clientId, "mailvane-test");
    EXPECT_EQ(olga.oauth.tokenUrl, provider + "/token");
    EXPECT_EQ(olga.protectedPassword, "");
    std::string refresh;
    ASSERT_TRUE(UnprotectPassword(olga.oauth.protectedRefresh, refresh));
    std::string kept = ReadTextFile(ini);
    EXPECT_EQ(kept.find(refresh), std::string::npos) << "the token is kept readable";
    EXPECT_EQ(kept.find("never-sent"), std::string::npos);
    EXPECT_EQ(ProfileState(olga.name), "SignedIn");
}
