// Installing in the start-up group over DDE, from the options dialog, against a "PROGMAN"
// server of the test's own on a desktop where no other answers: the exact commands of the
// edition, the boxes the user sees, no Program Manager at all, and no DDE instance left
// behind.
#include "desktop/startup_group.h"
#include "resources/edition.h"
#include "tests/desktop/private_desktop.h"
#include "tests/desktop/progman_server.h"
#include "tests/support/test_support.h"
#include "zurade/options_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string.h>

namespace {

// The group command of each edition, as Program Manager is to receive it: the French "é" is
// the one byte 0xE9 of code page 1252.
const struct {
    // Compared with EDITION_LANGUAGE_NUMBER to pick the entry of the edition being built.
    int language;
    const char *command;
} kGroupCommands[] = {
    { LANGUAGE_ENGLISH, "[CreateGroup(Startup)]" },
    { LANGUAGE_GERMAN, "[CreateGroup(Autostart)]" },
    { LANGUAGE_FRENCH, "[CreateGroup(D\xE9marrage)]" },
};

// Returns the command of the matching edition, or an empty string when no table entry matches.
std::string GroupCommand()
{
    for (const auto &edition : kGroupCommands)
        if (edition.language == EDITION_LANGUAGE_NUMBER)
            return edition.command;
    return "";
}

// The item command naming the program that runs, this test.
std::string ItemCommand()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    // The path is quoted only when it holds a blank, comma, parenthesis or bracket, the same cases
    // that TheItemCommandNamesTheProgram checks against BuildItemCommand.
    std::string quote = strpbrk(path, " ,()[]") ? "\"" : "";
    return "[AddItem(" + quote + path + quote + ", Mailvane)]";
}

// A command as sent: 100 bytes, zero after the text, or the text and its NUL when longer.
Bytes Sent(const std::string &command)
{
    Bytes bytes(command.begin(), command.end());
    // For example, "[CreateGroup(Startup)]" has 22 characters and is padded with 78 zeros to 100
    // bytes. A 120-character command gives 121 bytes.
    bytes.resize(bytes.size() + 1 < 100 ? 100 : bytes.size() + 1, 0);
    return bytes;
}

// The main window the DDE error box belongs to.
HWND g_mainWindow;
// The options request takes a plain function with no context, so the owning window reaches
// InstallInStartupGroup through g_mainWindow.
int InstallForTheDialog()
{
    return InstallInStartupGroup(g_mainWindow);
}

// Holds the request together with the variables it points into, so a DialogRun must outlive
// RunOptionsDialog. The hidden popup stands in for the main window and is destroyed with the
// DialogRun.
struct DialogRun {
    int soundOn = 1, stickyIcon = 0, optionsOpened = 0;
    OptionsRequest request = {};
    DialogRun()
    {
        g_mainWindow = CreateWindowExA(0, "STATIC", "stand-in", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                       nullptr);
        request.instance = GetModuleHandleA(nullptr);
        request.owner = g_mainWindow;
        request.storedBotherAgainIn = 12;
        request.waveFile = "";
        request.installInStartup = 1;
        request.soundOn = &soundOn;
        request.stickyIcon = &stickyIcon;
        request.optionsOpened = &optionsOpened;
        request.installInStartupGroup = InstallForTheDialog;
    }
    ~DialogRun() { DestroyWindow(g_mainWindow); }
};

// Removes every entry equal to name. The list is taken by value, so the caller's snapshot is not
// changed.
std::vector<std::string> WithoutClass(std::vector<std::string> windows, const std::string &name)
{
    windows.erase(std::remove(windows.begin(), windows.end(), name), windows.end());
    return windows;
}

void ClickAddToStartup(HWND dialog)
{
    // Posting queues the click, so the dialog handles it after the answerer's callback returns
    // rather than inside it.
    PostMessageA(GetDlgItem(dialog, IDC_OPTIONS_STARTUP), BM_CLICK, 0, 0);
}

bool StartupChecked(HWND dialog)
{
    return IsDlgButtonChecked(dialog, IDC_OPTIONS_STARTUP) == BST_CHECKED;
}

void Close(HWND dialog)
{
    // Posts IDOK as a WM_COMMAND, as pressing OK would.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

} // namespace

// Each opening answers three windows in order: the dialog gets its click, the result box is
// dismissed with IDOK, and the dialog is then checked and closed.
TEST(StartupGroup, EachInstallationSendsBothCommandsOfTheEdition)
{
    RunOnPrivateDesktop([] {
        DialogRun run;
        ProgmanServer server;
        // The snapshot is taken after the server exists, so only windows left behind by the
        // installations show up as a difference at the end.
        std::vector<std::string> windows = ThreadWindows();
        // The second opening checks that a new conversation sends both commands again after the
        // first has ended.
        for (int opening = 1; opening <= 2; opening++) {
            bool checked = false;
            DialogAnswerer answer({
                { 0, ClickAddToStartup },
                { IDOK, nullptr },
                { 0,
                  [&](HWND dialog) {
                      checked = StartupChecked(dialog);
                      Close(dialog);
                  } },
            });
            RunOptionsDialog(run.request);
            ASSERT_EQ(3u, answer.seen.size()) << "opening " << opening;
            EXPECT_EQ("Mailvane 32 has been installed in Startup Group!", answer.seen[1].text);
            EXPECT_TRUE(checked) << "opening " << opening;
        }
        // Each installation is expected to send the group command and then the item command, four
        // commands in all, each padded as Sent describes.
        Bytes group = Sent(GroupCommand()), item = Sent(ItemCommand());
        EXPECT_EQ((std::vector<Bytes>{ group, item, group, item }), server.Executes());
        // The group command of each listed edition is short enough to be padded to exactly 100
        // bytes.
        EXPECT_EQ(100u, group.size());
        EXPECT_EQ(2, server.Connections());
        EXPECT_EQ(2, server.Disconnections()) << "each conversation ends with its installation";
        EXPECT_EQ(windows, ThreadWindows()) << "a DDE instance was left behind";
    });
}

// The first click finds no server and fails. The server is then created from inside the dialog,
// and the second click succeeds in the same dialog session.
TEST(StartupGroup, WithoutProgramManagerTheUserIsToldAndMayTryAgain)
{
    RunOnPrivateDesktop([] {
        DialogRun run;
        // A unique_ptr is used because the server must come into being only between the two
        // clicks, inside the answerer's fourth step.
        std::unique_ptr<ProgmanServer> server;
        HWND errorOwner = nullptr, dialogSeen = nullptr;
        bool checkedAfterFailure = true, checkedAfterSuccess = false;
        std::vector<std::string> windowsBefore, windowsAfterFailure, windowsWithServer, windowsAfterSuccess;
        // Six windows are answered in order: the dialog's first click, the DDE error box (whose
        // owner is noted), the failure box, the dialog again (start server, click), the success
        // box, and the final close.
        DialogAnswerer answer({
            { 0,
              [&](HWND dialog) {
                  dialogSeen = dialog;
                  windowsBefore = ThreadWindows();
                  ClickAddToStartup(dialog);
              } },
            { IDOK, [&](HWND box) { errorOwner = GetWindow(box, GW_OWNER); } },
            { IDOK, nullptr },
            { 0,
              [&](HWND dialog) {
                  checkedAfterFailure = StartupChecked(dialog);
                  windowsAfterFailure = ThreadWindows();
                  // The server is created on this thread in the middle of the dialog.
                  // windowsWithServer is taken just after, so the server's own windows do not
                  // count as left behind.
                  server.reset(new ProgmanServer);
                  windowsWithServer = ThreadWindows();
                  ClickAddToStartup(dialog);
              } },
            { IDOK, nullptr },
            { 0,
              [&](HWND dialog) {
                  checkedAfterSuccess = StartupChecked(dialog);
                  windowsAfterSuccess = ThreadWindows();
                  Close(dialog);
              } },
        });
        RunOptionsDialog(run.request);
        ASSERT_EQ(6u, answer.seen.size());
        EXPECT_EQ("Mailvane DDE Error", answer.seen[1].caption);
        EXPECT_EQ("DdeConnect failed.  Error #0x400a", answer.seen[1].text) << "DMLERR_NO_CONV_ESTABLISHED";
        EXPECT_EQ(0u, answer.seen[1].iconId);
        EXPECT_EQ(g_mainWindow, errorOwner) << "owned by the main window";
        EXPECT_EQ("Mailvane", answer.seen[2].caption);
        EXPECT_EQ("Mailvane 32 could not be installed in Startup Group!", answer.seen[2].text);
        EXPECT_FALSE(checkedAfterFailure);
        // Wine's DdeConnect leaves the window of a conversation that never began behind, whatever
        // its caller does; the instance itself is gone.
        EXPECT_EQ(windowsBefore, WithoutClass(windowsAfterFailure, "WineDdeClientA")) << "a DDE instance was left behind";
        EXPECT_EQ("Mailvane 32 has been installed in Startup Group!", answer.seen[4].text);
        EXPECT_TRUE(checkedAfterSuccess);
        // The comparison is against the snapshot taken once the server existed, not against
        // windowsBefore.
        EXPECT_EQ(windowsWithServer, windowsAfterSuccess) << "a DDE instance was left behind";
        EXPECT_EQ((std::vector<Bytes>{ Sent(GroupCommand()), Sent(ItemCommand()) }), server->Executes());
        EXPECT_NE(nullptr, dialogSeen);
    });
}

// A program whose path holds a blank: the item command quotes the whole path.
TEST(StartupGroup, TheItemNamesTheProgramsFullPathQuoted)
{
    // The blank in "Mail vane" forces the program's path onto the quoting branch.
    const std::string folder = TempPath("Mail vane"), program = folder + "\\install_probe.exe";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((std::string(kTestBinDir) + "\\install_probe.exe").c_str(), program.c_str(), FALSE));
    RunOnPrivateDesktop([&] {
        ProgmanServer server;
        std::string desktop = ThreadDesktopName();
        STARTUPINFOA startup = { sizeof startup };
        // lpDesktop points the probe, a separate process, at the private desktop, so its DDE
        // conversation reaches this test's server.
        startup.lpDesktop = &desktop[0];
        Started probe;
        // The command line quotes the path because the path holds a blank.
        std::string commandLine = "\"" + program + "\"";
        probe.ok = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &probe.info) != 0;
        EXPECT_EQ(1, WaitForExit(probe, 20000));
        EXPECT_EQ((std::vector<Bytes>{ Sent(GroupCommand()), Sent("[AddItem(\"" + program + "\", Mailvane)]") }),
                  server.Executes());
    });
    // Cleanup runs after the private desktop run has finished, once the probe has been waited for.
    DeleteFileA(program.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(StartupGroup, TheItemCommandNamesTheProgram)
{
    // path78 has 78 characters. Adding "[AddItem(" (9) and ", Mailvane)]" (12) gives a
    // 99-character command, 100 bytes with its NUL. path79 gives 100 characters and 101 bytes.
    std::string path78 = "C:\\" + std::string(75, 'M');
    std::string path79 = path78 + "M";
    struct Case {
        std::string path, command;
        DWORD length;
    } cases[] = {
        { "C:\\MV\\MAILVN32.EXE", "[AddItem(C:\\MV\\MAILVN32.EXE, Mailvane)]", 100 },
        { "C:\\Program Files\\Mailvane\\MAILVN32.EXE",
          "[AddItem(\"C:\\Program Files\\Mailvane\\MAILVN32.EXE\", Mailvane)]", 100 },
        // Program Manager splits an argument at commas and brackets too.
        { "C:\\Mail(old)\\MAILVN32.EXE", "[AddItem(\"C:\\Mail(old)\\MAILVN32.EXE\", Mailvane)]", 100 },
        { "C:\\A,B\\MAILVN32.EXE", "[AddItem(\"C:\\A,B\\MAILVN32.EXE\", Mailvane)]", 100 },
        // 99 characters still fit the fixed length with their NUL; 100 do not.
        { path78, "[AddItem(" + path78 + ", Mailvane)]", 100 },
        { path79, "[AddItem(" + path79 + ", Mailvane)]", 101 },
    };
    for (const auto &c : cases) {
        char command[512];
        ASSERT_TRUE(BuildItemCommand(c.path.c_str(), command, sizeof command)) << c.path;
        EXPECT_EQ(c.command, command);
        EXPECT_EQ(c.length, ExecuteDataLength(command)) << c.path;
    }
    // The 16 bytes here are shorter than the 39-character command for this path plus its NUL.
    char small[16];
    EXPECT_FALSE(BuildItemCommand("C:\\MV\\MAILVN32.EXE", small, sizeof small)) << "a command that does not fit";
}
