// The options dialog of the real MAILVN32.EXE, reached from outside as another program would:
// the minutes between checks it sets, the choices kept for the next run, and the installation
// in Wine's own Program Manager.
#include "resources/edition.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

namespace {

const char kMainClass[] = "Mailvane NT 3.62";
const DWORD kTick = 5500; // the check timer's period until a first announcement
const char kOptionsSection[] = "Vivire Options";

class OptionsE2E : public testing::Test {
protected:
    void SetUp() override
    {
        ResetDouble();
        DeleteIniFile("ZURADE.INI");
    }
    void TearDown() override
    {
        if (run.ok) {
            PostMessageA(window, WM_COMMAND, IDM_EXIT, 0);
            WaitForExit(run, 20000);
        }
        DeleteIniFile("ZURADE.INI");
        ResetDouble();
    }
    // Starts the program and waits for its main window.
    void Start(const std::string &program)
    {
        run = StartProgram(program, "");
        ASSERT_TRUE(run.ok);
        window = WaitForWindowOf(run.info.dwProcessId, kMainClass, nullptr, 20000);
        ASSERT_NE(nullptr, window);
    }
    // Chooses the system-menu command as another program can, and waits for the dialog.
    HWND OpenOptions()
    {
        PostMessageA(window, WM_SYSCOMMAND, IDM_SYS_OPTIONS, 0);
        return WaitForWindowOf(run.info.dwProcessId, "#32770", "Configure Mailvane", 10000);
    }
    Started run;
    HWND window = nullptr;
};

// Waits until the mailbox has been looked at more than count times; the time it happened.
DWORD WaitForCheck(size_t count, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (DoubleCallsOf("MAPIFindNext").size() <= count) {
        if (GetTickCount() - start > timeoutMs)
            return 0;
        Sleep(20);
    }
    return GetTickCount();
}

std::string TextOf(HWND control)
{
    char text[64] = "";
    SendMessageA(control, WM_GETTEXT, sizeof text, (LPARAM)text);
    return text;
}

bool WaitUntilGone(HWND window, DWORD timeoutMs)
{
    return PumpUntil([window] { return !IsWindow(window); }, timeoutMs);
}

} // namespace

TEST_F(OptionsE2E, ChoicesMadeFromOutsideTakeEffectAndOutliveTheRun)
{
    Start(kProgramPath);
    // Until then the cycle looks at the mailbox at every tick.
    DWORD lastCheck = WaitForCheck(0, 20000);
    ASSERT_NE(0u, lastCheck) << "no check came";

    HWND dialog = OpenOptions();
    ASSERT_NE(nullptr, dialog) << "1181 opened no dialog";
    EXPECT_EQ(window, GetWindow(dialog, GW_OWNER));
    SendMessageA(GetDlgItem(dialog, IDC_OPTIONS_MINUTES), WM_SETTEXT, 0, (LPARAM) "1");
    SendMessageA(GetDlgItem(dialog, IDC_OPTIONS_SOUND), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(dialog, IDC_OPTIONS_STICKY), BM_CLICK, 0, 0);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntilGone(dialog, 10000));
    EXPECT_EQ("3", ReadIni("ZURADE.INI", kOptionsSection, "BotherAgainIn"));
    EXPECT_EQ("<missing>", ReadIni("ZURADE.INI", kOptionsSection, "Sound")) << "written at the end of the run";

    size_t checks = DoubleCallsOf("MAPIFindNext").size();
    DWORD nextCheck = WaitForCheck(checks, 4 * kTick);
    ASSERT_NE(0u, nextCheck) << "no check came after the dialog";
    EXPECT_EQ(1u, checks) << "the dialog closed within the tick of the first check";
    // The check before the dialog counted as the first of the three ticks.
    EXPECT_GE(nextCheck - lastCheck, 3 * kTick - 1000);
    EXPECT_LE(nextCheck - lastCheck, 3 * kTick + 2000);

    // Closed as the user closes it, the program keeps the choices for its next run.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, WaitForExit(run, 20000));
    EXPECT_EQ("0", ReadIni("ZURADE.INI", kOptionsSection, "Sound"));
    EXPECT_EQ("1", ReadIni("ZURADE.INI", kOptionsSection, "StickyIcon"));
    Start(kProgramPath);
    dialog = OpenOptions();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("1", TextOf(GetDlgItem(dialog, IDC_OPTIONS_MINUTES)));
    EXPECT_EQ(BST_UNCHECKED, SendMessageA(GetDlgItem(dialog, IDC_OPTIONS_SOUND), BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, SendMessageA(GetDlgItem(dialog, IDC_OPTIONS_STICKY), BM_GETCHECK, 0, 0));
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

namespace {

// The start-up group of each edition.
const struct {
    int language;
    const char *group;
} kGroups[] = {
    { LANGUAGE_ENGLISH, "Startup" },
    { LANGUAGE_GERMAN, "Autostart" },
    { LANGUAGE_FRENCH, "D\xE9marrage" },
};

std::string GroupName()
{
    for (const auto &edition : kGroups)
        if (edition.language == EDITION_LANGUAGE_NUMBER)
            return edition.group;
    return "";
}

// A visible top-level window of another process with the caption given, ignoring case.
HWND WaitForCaption(const std::string &caption, DWORD timeoutMs)
{
    struct Search {
        const std::string *caption;
        HWND found;
    } search = { &caption, nullptr };
    DWORD start = GetTickCount();
    while (!search.found && GetTickCount() - start < timeoutMs) {
        EnumWindows(
            [](HWND window, LPARAM param) {
                Search &s = *(Search *)param;
                char text[MAX_PATH] = "";
                GetWindowTextA(window, text, sizeof text);
                if (IsWindowVisible(window) && lstrcmpiA(text, s.caption->c_str()) == 0)
                    s.found = window;
                return s.found ? FALSE : TRUE;
            },
            (LPARAM)&search);
        Sleep(50);
    }
    return search.found;
}

} // namespace

// Wine's desktop answers "PROGMAN" itself: the group command makes the group a folder of the
// Start Menu's programs and opens its window; the item command becomes a shortcut there,
// named by the description, to the program the command names. (Wine starts the items of the
// user's start-up folder only at its log-in step, wineboot without options, not when the
// prefix starts; that step also remakes the desktop under the windows of later tests, so it is
// not run here.)
TEST_F(OptionsE2E, WinesProgramManagerTakesTheProgramIntoTheGroup)
{
    CoInitialize(nullptr);
    // The shared settings allow the installation.
    const char shared[] = "C:\\mvstartup";
    CreateDirectoryA(shared, nullptr);
    WriteIni(std::string(shared) + "\\redizoru.ini", kOptionsSection, { { "InstallInStartup", "1" } });
    WriteIni("MSMAIL.INI", "Microsoft Mail", { { "ServerPath", shared } });
    // The program lies where its path holds a blank.
    const std::string folder = "C:\\Mail vane", program = folder + "\\MAILVN32.EXE";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(kProgramPath, program.c_str(), FALSE));

    const std::string group = FolderPath(CSIDL_PROGRAMS) + "\\" + GroupName();
    const std::string shortcutFile = group + "\\Mailvane.lnk";
    bool groupExisted = GetFileAttributesA(group.c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileA(shortcutFile.c_str());

    Start(program);
    HWND dialog = OpenOptions();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_OPTIONS_STARTUP)));
    PostMessageA(GetDlgItem(dialog, IDC_OPTIONS_STARTUP), BM_CLICK, 0, 0);
    HWND box = WaitForWindowOf(run.info.dwProcessId, "#32770", "Mailvane", 20000);
    ASSERT_NE(nullptr, box) << "no box after the installation";
    EXPECT_EQ("Mailvane 32 has been installed in Startup Group!", DescribeDialog(box).text);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntilGone(box, 10000));
    EXPECT_EQ(BST_CHECKED, SendMessageA(GetDlgItem(dialog, IDC_OPTIONS_STARTUP), BM_GETCHECK, 0, 0));
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);

    HWND groupWindow = WaitForCaption(GroupName(), 20000);
    EXPECT_NE(nullptr, groupWindow) << "the group's window did not open";
    // Hidden, not closed: the group's window belongs to Wine's desktop process, which ends
    // with it, taking the desktop of every later test along.
    if (groupWindow)
        ShowWindow(groupWindow, SW_HIDE);
    Shortcut shortcut = ReadShortcut(shortcutFile);
    EXPECT_TRUE(shortcut.loaded) << "no shortcut " << shortcutFile;
    EXPECT_EQ(0, lstrcmpiA(program.c_str(), shortcut.target.c_str())) << shortcut.target;
    EXPECT_EQ("Mailvane", shortcut.description);
    PostMessageA(window, WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(0, WaitForExit(run, 20000));

    DeleteFileA(shortcutFile.c_str());
    if (!groupExisted)
        RemoveDirectoryA(group.c_str());
    DeleteFileA(program.c_str());
    RemoveDirectoryA(folder.c_str());
    RemoveIniSection("MSMAIL.INI", "Microsoft Mail");
    DeleteIniFile(std::string(shared) + "\\redizoru.ini");
    RemoveDirectoryA(shared);
    CoUninitialize();
}
