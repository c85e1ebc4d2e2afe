// A new user's first hour, end to end: after the silent installer, the Start menu's "Mail
// Accounts" opens the store's dialog, which is filled in as a person fills it in (name, address,
// password; Next; Finish; Close); a message then comes to the account's IMAP server, and the
// installed program, started from the Start menu, announces it and shows it. No command line in
// between: only what stands for the world outside is prepared here, the provider's published
// servers (an administrator's [Provider] section, as the store reads one) and the CA that its
// certificate chains to. tests/installer/first_account.sh installs, runs the tests' Dovecot and
// Exim, and starts this program in the same Wine prefix:
//   first_account WORK-DIR IMAPS-PORT SMTP-PORT
// WORK-DIR (Unix form) holds the servers' folder, servers/, as tests/store/mail_servers.sh made it.
#include "resources/edition.h"
#include "resources/resource.h"
#include "store/resources/store_resource.h"
#include "tests/store/run_unix.h"
#include "tests/store/trust_ca.h"
#include "tests/support/test_support.h"

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

const char kMainClass[] = "Mailvane NT 3.62";
const int kExitCommand = 9001; // the main window's exit command, which any program may post
const char kAddress[] = "tess@example.org";
const char kPassword[] = "secret"; // tess's at the tests' Dovecot, which takes her address's local part

struct World {
    std::string unixDir, windowsDir; // the script's work folder
    std::string imapsPort, smtpPort;
} g_world;

// A program the Start menu holds, started as a click on its entry starts it: the shortcut's
// target with its arguments, in its working folder.
Started StartFromMenu(const char *entry)
{
    Shortcut link = ReadShortcut(FolderPath(CSIDL_COMMON_PROGRAMS) + "\\Mailvane\\" + entry);
    if (!link.loaded)
        return Started();
    return StartProgram(link.target, link.arguments, {}, link.workingDir.empty() ? nullptr : link.workingDir.c_str());
}

// A person can press only a button that is there to see and enabled.
::testing::AssertionResult Press(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button))
        return ::testing::AssertionFailure() << "button " << id << " cannot be pressed";
    PostMessageA(button, BM_CLICK, 0, 0);
    return ::testing::AssertionSuccess();
}

// The rows of a list view of another process, each its columns joined by " | ", as the person
// reads them. The texts live in that process: the request and the answer go through its memory.
std::vector<std::string> ListRows(HWND list, int columns)
{
    std::vector<std::string> rows;
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process)
        return rows;
    const int textSize = 256;
    char *remote = (char *)VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + textSize, MEM_COMMIT | MEM_RESERVE,
                                          PAGE_READWRITE);
    int count = remote ? (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) : 0;
    for (int row = 0; row < count; row++) {
        std::string line;
        for (int column = 0; column < columns; column++) {
            LVITEMA item = {};
            item.iSubItem = column;
            item.pszText = remote + sizeof item;
            item.cchTextMax = textSize;
            char text[textSize] = "";
            WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
            SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)remote);
            ReadProcessMemory(process, remote + sizeof item, text, textSize - 1, nullptr);
            line += (column ? " | " : "") + std::string(text);
        }
        rows.push_back(line);
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return rows;
}

// The message that comes to tess's INBOX at the tests' Dovecot, as mail from outside comes.
void DeliverWelcome()
{
    std::string file = g_world.windowsDir + "\\welcome.eml";
    FILE *out = fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr) << file;
    fputs("From: Otto Other <otto@example.com>\r\nTo: Tess Tester <tess@example.org>\r\nSubject: Welcome aboard\r\n"
          "Message-ID: <welcome@example.com>\r\n\r\nYour mail has found you.\r\n",
          out);
    fclose(out);
    std::string output;
    ASSERT_EQ(RunUnix("doveadm -c " + g_world.unixDir + "/servers/dovecot.conf save -u tess -m INBOX <" +
                          g_world.unixDir + "/welcome.eml",
                      g_world.unixDir, g_world.windowsDir, &output),
              0)
        << output;
}

} // namespace

TEST(FirstAccount, FromTheStartMenuToTheNoticeOfAMessageOnTheServer)
{
    // The world outside: the provider publishes its servers, its certificate chains to a root
    // the machine trusts.
    ASSERT_TRUE(TrustCa(g_world.windowsDir + "\\servers\\ca.pem"));
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    WriteIni(std::string(windows) + "\\MVSTORE.INI", "Provider example.org",
             { { "Server", "localhost" },
               { "Port", g_world.imapsPort },
               { "Security", "TLS" },
               { "SmtpServer", "localhost" },
               { "SmtpPort", g_world.smtpPort },
               { "SmtpSecurity", "STARTTLS" } });

    Started setup = StartFromMenu("Mail Accounts.lnk");
    ASSERT_TRUE(setup.ok) << "the Start menu's Mail Accounts did not start";
    DWORD setupId = setup.info.dwProcessId;
    HWND accounts = WaitForWindowOf(setupId, "#32770", "Mail Accounts", 30000);
    ASSERT_NE(accounts, nullptr) << "no Mail Accounts dialog";
    HWND list = GetDlgItem(accounts, IDC_ACCOUNTS_LIST);
    EXPECT_TRUE(ListRows(list, 4).empty());

    ASSERT_TRUE(Press(accounts, IDC_ACCOUNTS_ADD));
    HWND add = WaitForWindowOf(setupId, "#32770", "Add Mail Account", 10000);
    ASSERT_NE(add, nullptr) << "Add opened nothing";
    TypeText(add, IDC_ADD_NAME, "Tess Tester");
    TypeText(add, IDC_ADD_ADDRESS, kAddress);
    TypeText(add, IDC_ADD_PASSWORD, kPassword);
    ASSERT_TRUE(Press(add, IDC_ADD_NEXT));
    // The found page (Back comes back with it): the provider's server, signed in to with the
    // password, and Finish.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(GetDlgItem(add, IDC_ADD_BACK)) != FALSE; }, 30000))
        << "still finding: " << ItemText(add, IDC_ADD_STATUS);
    // (The page changes its buttons one after the other.)
    PumpUntil([&] { return ItemText(add, IDC_ADD_NEXT) == "&Finish"; }, 2000);
    ASSERT_EQ(ItemText(add, IDC_ADD_NEXT), "&Finish") << ItemText(add, IDC_ADD_STATUS);
    EXPECT_EQ(ItemText(add, IDC_ADD_STATUS),
              "localhost, TLS, signed in: 0 unread\r\n\r\nPress Finish to keep the account.");
    ASSERT_TRUE(Press(add, IDC_ADD_NEXT));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(add); }, 10000)) << "Finish did not keep the account";
    // The list is filled again a moment after the page has gone.
    const std::vector<std::string> kept = { "tess@example.org (default) | tess@example.org | IMAP | Signed in" };
    PumpUntil([&] { return ListRows(list, 4) == kept; }, 10000);
    EXPECT_EQ(ListRows(list, 4), kept);
    ASSERT_TRUE(Press(accounts, IDCANCEL));
    EXPECT_EQ(WaitForExit(setup, 10000), 0) << "Close did not end Mail Accounts";

    DeliverWelcome();

    Started program = StartFromMenu("Mailvane.lnk");
    ASSERT_TRUE(program.ok) << "the Start menu's Mailvane did not start";
    DWORD programId = program.info.dwProcessId;
    // The first check comes 5.5 s after the start.
    HWND notice = WaitForWindowOf(programId, "#32770", kMainClass, 30000);
    ASSERT_NE(notice, nullptr) << "no notice of new mail";
    char expected[128];
    snprintf(expected, sizeof expected, TEXT_COUNT_LINE, 1);
    EXPECT_EQ(ItemText(notice, IDC_ZURADE_LINE), expected);
    // Read shows the very message the server holds.
    ASSERT_TRUE(Press(notice, IDC_ZURADE_READ));
    HWND read = WaitForWindowOf(programId, "#32770", TEXT_READ_CAPTION "Otto Other", 20000);
    ASSERT_NE(read, nullptr) << "Read showed no message";
    std::string shown = ItemText(read, IDC_READ_TEXT);
    EXPECT_NE(shown.find("Subject: Welcome aboard\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Your mail has found you."), std::string::npos) << shown;
    ASSERT_TRUE(Press(read, IDCANCEL));
    HWND main = WaitForWindowOf(programId, kMainClass, nullptr, 10000);
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_COMMAND, kExitCommand, 0);
    EXPECT_EQ(WaitForExit(program, 20000), 0) << "Mailvane did not end on its exit command";
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        fprintf(stderr, "usage: first_account WORK-DIR IMAPS-PORT SMTP-PORT\n");
        return 2;
    }
    g_world.unixDir = argv[1];
    g_world.windowsDir = "Z:" + g_world.unixDir;
    for (char &c : g_world.windowsDir)
        if (c == '/')
            c = '\\';
    g_world.imapsPort = argv[2];
    g_world.smtpPort = argv[3];
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
