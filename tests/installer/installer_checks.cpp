// What the installer leaves on the machine, checked inside the prefix it ran in; started by
// scripts/test-installer.sh after each step:
//   installer_checks installed EDITION STORE(yes|no) STARTUP(yes|no) [PREVIOUS-MAIL-CLIENT]
//   installer_checks removed [PREVIOUS-MAIL-CLIENT]
//   installer_checks running    (waits for the installed program's main window)
#include "resources/resource.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <set>
#include <string>

namespace {

// The fixed install folder. Installed() builds every expected file path from it, and the removal
// checks require it to be gone.
const char kInstallDir[] = "C:\\Program Files\\Mailvane";
// The uninstall entry under HKLM, which UninstallEntry reads and the removal checks require to be
// deleted.
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mailvane";
// The default value of this key names the default mail client; the store's subkey under it holds
// the store's DLL paths.
const char kMailKey[] = "Software\\Clients\\Mail";
const char kStoreClient[] = "Mailvane Mail Store";
const char kMainClass[] = "Mailvane NT 3.62";

// main fills this from the command line before RUN_ALL_TESTS, and the Installed and Removed tests
// read it.
struct Expected {
    std::string edition;
    bool store = false;
    bool startup = false;
    // Empty when no previous mail client is given; PreviousDefault turns empty into "<absent>".
    std::string previousClient;
} g_expected;

struct Edition {
    const char *name;
    WORD language;
    const char *countLine; // the notice's line for one new message
};
// There is one row per edition: name is the EDITION argument, and language is the language
// identifier expected in the installed program's version resource.
const Edition kEditions[] = {
    {"en", 0x0409, "You Have 1 New Messages Waiting"},
    {"de", 0x0407, "Sie haben 1 neue Nachrichten"},
    {"fr", 0x040C, "Vous avez 1 nouveaux messages"},
};

// An unknown EDITION records a failure but still returns the first row, so callers get a valid
// reference and compare against the English values.
const Edition &ExpectedEdition()
{
    for (const Edition &edition : kEditions)
        if (g_expected.edition == edition.name)
            return edition;
    ADD_FAILURE() << "unknown edition " << g_expected.edition;
    return kEditions[0];
}

std::string Installed(const char *file) { return std::string(kInstallDir) + "\\" + file; }

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A text value of HKLM, or "<absent>" (a missing key and a missing value alike).
std::string MachineText(const std::string &key, const char *name)
{
    // The buffer holds MAX_PATH bytes; a longer value makes the query fail and so reads as
    // "<absent>".
    char value[MAX_PATH] = "";
    DWORD size = sizeof value;
    DWORD type = 0;
    HKEY opened;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return "<absent>";
    // A null name queries the key's default value, which is how the default mail client is read.
    LONG result = RegQueryValueExA(opened, name, nullptr, &type, (BYTE *)value, &size);
    RegCloseKey(opened);
    // Only REG_SZ counts; a value of any other type reads as "<absent>" even though it exists.
    return result == ERROR_SUCCESS && type == REG_SZ ? value : "<absent>";
}

bool MachineKeyExists(const std::string &key)
{
    HKEY opened;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// Lists the names of plain files directly in the folder, leaving out subfolders and their
// contents. A missing folder gives an empty set.
std::set<std::string> FilesIn(const std::string &folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.insert(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Returns the first language word of the version resource's translation table. It returns 0 when
// there is no resource or the table holds less than one 4-byte entry (a language word and a
// code-page word).
WORD VersionLanguage(const std::string &path)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    std::string block(size, '\0');
    WORD *translation = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, &block[0]) ||
        !VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", (void **)&translation, &length) || length < 4)
        return 0;
    return translation[0];
}

// Compares paths without regard to case, as Windows treats them.
bool SameText(const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// This is what the default mail client should be after a removal, or when the store was not
// chosen: the client named on the command line, or "<absent>" when none is named.
std::string PreviousDefault() { return g_expected.previousClient.empty() ? "<absent>" : g_expected.previousClient; }

} // namespace

TEST(Installed, HoldsExactlyTheChosenFiles)
{
    // The set must match exactly, so an extra or a missing file fails; choosing the store adds its
    // DLL and its setup program.
    std::set<std::string> expected = {"MAILVN32.EXE", "uninstall.exe"};
    if (g_expected.store)
        expected.insert({"MVSTORE.DLL", "MVSETUP.EXE"});
    EXPECT_EQ(FilesIn(kInstallDir), expected);
    // The edition is told by the installed program's version language; for example, "de" expects
    // 0x0407.
    EXPECT_EQ(VersionLanguage(Installed("MAILVN32.EXE")), ExpectedEdition().language)
        << "not the " << g_expected.edition << " edition";
}

TEST(Installed, StartMenuAndStartupEntries)
{
    Shortcut menu = ReadShortcut(FolderPath(CSIDL_COMMON_PROGRAMS) + "\\Mailvane\\Mailvane.lnk");
    ASSERT_TRUE(menu.loaded);
    EXPECT_TRUE(SameText(menu.target, Installed("MAILVN32.EXE"))) << menu.target;
    // The store brings its Mail Accounts dialog to the menu.
    Shortcut accounts = ReadShortcut(FolderPath(CSIDL_COMMON_PROGRAMS) + "\\Mailvane\\Mail Accounts.lnk");
    // The Mail Accounts shortcut must exist exactly when the store was chosen, and the start-up
    // shortcut exactly when start-up was chosen.
    EXPECT_EQ(accounts.loaded, g_expected.store);
    if (accounts.loaded) {
        EXPECT_TRUE(SameText(accounts.target, Installed("MVSETUP.EXE"))) << accounts.target;
    }
    Shortcut startup = ReadShortcut(FolderPath(CSIDL_COMMON_STARTUP) + "\\Mailvane.lnk");
    EXPECT_EQ(startup.loaded, g_expected.startup);
    if (startup.loaded) {
        EXPECT_TRUE(SameText(startup.target, Installed("MAILVN32.EXE"))) << startup.target;
    }
}

TEST(Installed, UninstallEntry)
{
    EXPECT_EQ(MachineText(kUninstallKey, "DisplayName"), "Mailvane");
    EXPECT_EQ(MachineText(kUninstallKey, "DisplayVersion"), MAILVANE_VERSION_TEXT);
    // The uninstaller's path is quoted because the install folder holds a blank; the quiet form
    // adds /S after the quotes.
    EXPECT_EQ(MachineText(kUninstallKey, "UninstallString"), "\"" + Installed("uninstall.exe") + "\"");
    EXPECT_EQ(MachineText(kUninstallKey, "QuietUninstallString"), "\"" + Installed("uninstall.exe") + "\" /S");
    EXPECT_EQ(MachineText(kUninstallKey, "InstallLocation"), kInstallDir);
}

TEST(Installed, MailClientOnlyWhereChosen)
{
    const std::string client = std::string(kMailKey) + "\\" + kStoreClient;
    // With the store, the default client becomes the store and the client it replaced is kept
    // under Software\Mailvane. Without the store, the default stays as it was and no store client
    // key exists.
    if (g_expected.store) {
        EXPECT_EQ(MachineText(kMailKey, nullptr), kStoreClient);
        EXPECT_EQ(MachineText(client, "DLLPath"), Installed("MVSTORE.DLL"));
        EXPECT_EQ(MachineText(client, "DLLPathEx"), Installed("MVSTORE.DLL"));
        // This compares against the raw argument, so an empty PREVIOUS-MAIL-CLIENT needs the value
        // to be present and empty; a missing value would read as "<absent>".
        EXPECT_EQ(MachineText("Software\\Mailvane", "PreviousMailClient"), g_expected.previousClient);
    } else {
        EXPECT_EQ(MachineText(kMailKey, nullptr), PreviousDefault());
        EXPECT_FALSE(MachineKeyExists(client));
    }
}

// The installed program on the installed store: one message waits in a Maildir profile written
// by the installed MVSETUP.EXE, and the notice announces it in the edition's words.
TEST(Installed, ProgramAnnouncesMailFromTheInstalledStore)
{
    // The test is skipped rather than failed when the store was not chosen, because MVSETUP.EXE is
    // not installed then.
    if (!g_expected.store)
        GTEST_SKIP() << "the store is not installed";
    const std::string maildir = TempPath("installed-maildir");
    // The installed MVSETUP.EXE writes a default Maildir profile at a temporary path. It must exit
    // with 0 before the message file is written into that profile.
    Started setup = StartProgram(Installed("MVSETUP.EXE"),
                                 "profile Installed \"" + maildir + "\" \"Ina Stall\" ina@example.org /default");
    ASSERT_EQ(WaitForExit(setup, 20000), 0);
    // A file in the Maildir's new folder is an unread message; CREATE_ALWAYS replaces one left
    // over from an earlier run.
    HANDLE message = CreateFileA((maildir + "\\new\\1700000000.M1P1.installer").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(message, INVALID_HANDLE_VALUE);
    const char text[] = "From: Otto Other <otto@example.com>\r\nTo: ina@example.org\r\nSubject: Welcome\r\n"
                        "Message-ID: <welcome@example.com>\r\n\r\nInstalled and running.\r\n";
    DWORD written = 0;
    // sizeof text - 1 leaves out the array's terminating zero.
    WriteFile(message, text, sizeof text - 1, &written, nullptr);
    CloseHandle(message);

    Started run = StartProgram(Installed("MAILVN32.EXE"), "");
    ASSERT_TRUE(run.ok);
    // The notice is a dialog whose caption is the same text as the main window's class.
    HWND box = WaitForWindowOf(run.info.dwProcessId, "#32770", "Mailvane NT 3.62", 30000);
    ASSERT_NE(box, nullptr) << "no notice of new mail";
    char line[128] = "";
    GetDlgItemTextA(box, IDC_ZURADE_LINE, line, sizeof line);
    // The count line must be in the installed edition's words, for example the German line for
    // "de".
    EXPECT_STREQ(line, ExpectedEdition().countLine);
    // A full BN_CLICKED notification carrying the button's handle, as a click sends it.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
    // The main window is looked for again after the notice. If it is not found, the exit wait
    // below still judges the run.
    HWND main = WaitForWindowOf(run.info.dwProcessId, kMainClass, nullptr, 10000);
    if (main)
        PostMessageA(main, WM_COMMAND, 9001, 0);
    EXPECT_EQ(WaitForExit(run, 20000), 0);
}

TEST(Running, MainWindowIsUp)
{
    // This phase starts no process, so the class is polled across all windows on the desktop.
    EXPECT_TRUE(PumpUntil([] { return FindWindowA(kMainClass, nullptr) != nullptr; }, 30000));
}

TEST(Removed, EveryFileShortcutAndKeyItAdded)
{
    // After removal, none of the install folder, the Start menu folder, the common start-up
    // shortcut or the three registry keys may remain.
    EXPECT_FALSE(Exists(kInstallDir));
    EXPECT_FALSE(Exists(FolderPath(CSIDL_COMMON_PROGRAMS) + "\\Mailvane"));
    EXPECT_FALSE(Exists(FolderPath(CSIDL_COMMON_STARTUP) + "\\Mailvane.lnk"));
    EXPECT_FALSE(MachineKeyExists(kUninstallKey));
    EXPECT_FALSE(MachineKeyExists("Software\\Mailvane"));
    EXPECT_FALSE(MachineKeyExists(std::string(kMailKey) + "\\" + kStoreClient));
}

TEST(Removed, PreviousMailClientIsBack)
{
    // After removal, the default client must be the one named on the command line, or absent when
    // none is named.
    EXPECT_EQ(MachineText(kMailKey, nullptr), PreviousDefault());
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The first argument picks the phase, and a gtest filter then runs only that phase's suite.
    // InitGoogleTest has already removed gtest's own flags from argv.
    std::string phase = argc > 1 ? argv[1] : "";
    // The installed phase needs EDITION, STORE and STARTUP; with fewer arguments it falls through
    // to the usage message.
    if (phase == "installed" && argc >= 5) {
        g_expected.edition = argv[2];
        // Any value other than the exact word yes counts as no.
        g_expected.store = std::string(argv[3]) == "yes";
        g_expected.startup = std::string(argv[4]) == "yes";
        g_expected.previousClient = argc > 5 ? argv[5] : "";
        testing::GTEST_FLAG(filter) = "Installed.*";
    } else if (phase == "running") {
        testing::GTEST_FLAG(filter) = "Running.*";
    } else if (phase == "removed") {
        g_expected.previousClient = argc > 2 ? argv[2] : "";
        testing::GTEST_FLAG(filter) = "Removed.*";
    } else {
        fprintf(stderr, "usage: installer_checks installed EDITION yes|no yes|no [PREVIOUS]\n"
                        "       installer_checks removed [PREVIOUS]\n"
                        "       installer_checks running\n");
        // Exit code 2 marks a bad command line, distinct from test failures, which RUN_ALL_TESTS
        // reports.
        return 2;
    }
    CoInitialize(nullptr);
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
