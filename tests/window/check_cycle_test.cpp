// The check cycle on the real window, its ticks delivered by the test: the schedule, the
// announcement rules, the icon, a library that makes no progress, nested announcements, and
// a long run that must not grow.
#include "tests/window/in_process.h"



namespace {

class CheckCycle : public InProcess {
protected:
    size_t Checks() { return DoubleCallsOf("MAPIFindNext").size(); }
    HICON ClassIcon() { return (HICON)GetClassLongPtrA(g_app.mainWindow, GCLP_HICON); }
};

// The window class of another program that the cycle looks for, registered for one test.
struct StandInClass {
    explicit StandInClass(const char *name) : name(name)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    ~StandInClass() { UnregisterClassA(name, GetModuleHandleA(nullptr)); }
    const char *name;
};

std::string CountLine(int count)
{
    char line[80];
    snprintf(line, sizeof line, TEXT_COUNT_LINE, count);
    return line;
}

} // namespace

TEST_F(CheckCycle, FirstCheckOnTheFirstTick)
{
    StartRunning();
    EXPECT_EQ(1, g_check.ticksPerCheck);
    Tick();
    auto calls = DoubleCallsOf("MAPIFindNext");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("MAPIFindNext session=1 ui=" + HexHandle(g_app.mainWindow) +
                  " type=(none) seed=\"\" flags=0x20 reserved=0",
              calls[0]);
}

struct BotherCase {
    const char *botherAgainIn; // null: absent
    int ticks;
};
const BotherCase kBotherCases[] = {
    { nullptr, 12 }, { "0", 6 }, { "-3", 6 }, { "often", 6 }, { "4", 4 },
    // At most a day between reminders, however large the stored value.
    { "4320", 4320 }, { "4321", 4320 }, { "99999999999", 4320 },
};
using AfterABox = WithCases<CheckCycle, BotherCase>;

TEST_P(AfterABox, ChecksEveryBotherAgainInTicks)
{
    const BotherCase &c = GetParam();
    if (c.botherAgainIn)
        WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "BotherAgainIn", c.botherAgainIn } });
    StartRunning();
    SetUnread("m1");
    {
        DialogAnswerer answer(IDOK);
        Tick();
        ASSERT_EQ(1u, answer.seen.size());
    }
    EXPECT_EQ(c.ticks, g_check.ticksPerCheck);
    EXPECT_NE(0u, g_check.checkTimerId) << "restarted after the box";
    KillTimer(g_app.mainWindow, g_check.checkTimerId);
    ClearDoubleCalls();
    for (int i = 1; i < c.ticks; i++)
        Tick();
    EXPECT_EQ(0u, Checks()) << (c.botherAgainIn ? c.botherAgainIn : "absent");
    Tick();
    EXPECT_EQ(2u, Checks()) << "one check: a found message and the end of the list";
}
INSTANTIATE_TEST_SUITE_P(BotherAgainIn, AfterABox, testing::ValuesIn(kBotherCases));

TEST_F(CheckCycle, OptionsValueCountsQuickTicks)
{
    StartRunning();
    g_check.ticksPerCheck = 3; // as the options dialog sets it while the cycle still polls quickly
    g_check.ticksSinceCheck = 0;
    Tick();
    Tick();
    EXPECT_EQ(0u, Checks());
    Tick();
    EXPECT_EQ(1u, Checks());
}

TEST_F(CheckCycle, OnlyMoreThanWhatIsAcknowledgedIsAnnounced)
{
    StartRunning();
    DialogAnswerer answer(IDOK);
    SetUnread("a,b,c");
    CheckNow();
    ASSERT_EQ(1u, answer.seen.size());
    EXPECT_EQ(3, g_check.acknowledgedCount);

    SetUnread("a,b"); // one read elsewhere
    CheckNow();
    EXPECT_EQ(1u, answer.seen.size());
    EXPECT_EQ(2, g_check.acknowledgedCount);

    SetUnread("a,b,d");
    CheckNow();
    ASSERT_EQ(2u, answer.seen.size());
    EXPECT_EQ(CountLine(3), answer.seen[1].controlTexts[3]);

    // All read elsewhere, then as many new ones as were acknowledged: they are new all the same.
    SetUnread("");
    CheckNow();
    EXPECT_EQ(0, g_check.acknowledgedCount);
    SetUnread("e,f,g");
    CheckNow();
    EXPECT_EQ(3u, answer.seen.size());
}

TEST_F(CheckCycle, IconFollowsTheMailboxEvenWithoutABox)
{
    StartRunning();
    g_check.acknowledgedCount = 2;
    SetUnread("a,b");
    CheckNow();
    EXPECT_TRUE(g_check.mailIconShown);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), ICON_MAIL), ClassIcon());
    SetUnread("");
    CheckNow();
    EXPECT_FALSE(g_check.mailIconShown);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), ICON_NO_MAIL), ClassIcon());
    EXPECT_TRUE(g_soundCalls.empty());
}

TEST_F(CheckCycle, InvalidSessionMeansNoMail)
{
    StartRunning();
    ShowMailIcon();
    SetUnread("a");
    ScriptDouble("Results", "MAPIFindNext", "19");
    DialogAnswerer answer(IDOK);
    CheckNow();
    EXPECT_TRUE(answer.seen.empty());
    EXPECT_FALSE(g_check.mailIconShown);
    EXPECT_EQ(0, g_check.unreadCount);
    EXPECT_TRUE(g_soundCalls.empty());
}

struct ClosingCase {
    const char *what;
    std::vector<DialogAnswer> answers;
    int acknowledged;
};
const ClosingCase kClosingCases[] = {
    { "escape", { { IDCANCEL, nullptr } }, 0 },
    { "auto-close", { { 0, [](HWND) { CheckForMail(g_app.mainWindow, WM_TIMER, CLOSE_TIMER_ID, 0); } } }, 0 },
    // The mail client is not installed here: its "cannot find" box is answered too.
    { "run email", { { IDC_ZURADE_RUN_EMAIL, nullptr }, { IDOK, nullptr } }, 0 },
    { "ok, I know", { { IDOK, nullptr } }, 2 },
};
using Closing = WithCases<CheckCycle, ClosingCase>;

TEST_P(Closing, WithoutOkAnnouncesTheSameMailAgain)
{
    const ClosingCase &c = GetParam();
    StartRunning();
    SetUnread("a,b");
    {
        DialogAnswerer answer(c.answers);
        CheckNow();
        ASSERT_GE(answer.seen.size(), 1u) << c.what;
    }
    EXPECT_EQ(c.acknowledged, g_check.acknowledgedCount) << c.what;
    EXPECT_EQ(nullptr, g_check.zuradeBoxWindow) << c.what;
    EXPECT_EQ(0u, g_check.closeTimerId) << c.what;
    DialogAnswerer again(IDOK);
    CheckNow();
    EXPECT_EQ(c.acknowledged == 0 ? 1u : 0u, again.seen.size()) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Box, Closing, testing::ValuesIn(kClosingCases));

TEST_F(CheckCycle, ALibraryThatMakesNoProgressDoesNotHangTheCount)
{
    StartRunning();
    SetUnread("a,b,c");
    ScriptDouble("Mailbox", "Stuck", "1");
    g_check.acknowledgedCount = 1;
    CheckNow();
    EXPECT_EQ(1, g_check.unreadCount);
    EXPECT_EQ(2u, Checks());
}

TEST_F(CheckCycle, ACheckDuringReadMessagesCanAnnounceInANestedBox)
{
    StartRunning();
    SetUnread("a");
    g_readWalkResult = 0; // the user cancels the read walk: the first box stays open
    HWND first = nullptr, nestedSeenFirst = nullptr;
    DialogAnswerer answer({
        { IDCANCEL,
          [&](HWND box) {
              first = box;
              SendMessageA(box, WM_COMMAND, IDC_ZURADE_READ, 0);
              // The restarted cycle checks while the first box is still open.
              CheckNow();
              nestedSeenFirst = g_check.zuradeBoxWindow;
          } },
        { IDOK, nullptr },
    });
    CheckNow();
    ASSERT_EQ(2u, answer.seen.size());
    EXPECT_EQ(1, g_readWalkCalls);
    EXPECT_EQ(nullptr, nestedSeenFirst) << "the nested box's end forgets the box window";
    EXPECT_EQ(nullptr, g_check.zuradeBoxWindow);
    EXPECT_NE(0u, g_check.checkTimerId);
}

TEST_F(CheckCycle, TenThousandChecksLeaveNothingBehind)
{
    StartRunning();
    ScriptDouble("Double", "Quiet", "1");
    // Under Wine GetGuiResources answers 0, so the bytes in use on every heap of the process
    // and the thread's windows stand in for it there; on Windows all of them are real.
    auto snapshot = [] {
        HANDLE heaps[64];
        DWORD count = GetProcessHeaps(64, heaps);
        size_t busy = 0;
        for (DWORD i = 0; i < count && i < 64; i++) {
            PROCESS_HEAP_ENTRY entry = {};
            HeapLock(heaps[i]);
            while (HeapWalk(heaps[i], &entry))
                if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                    busy += entry.cbData;
            HeapUnlock(heaps[i]);
        }
        size_t windows = 0;
        EnumThreadWindows(GetCurrentThreadId(), [](HWND, LPARAM n) { ++*(size_t *)n; return TRUE; }, (LPARAM)&windows);
        return std::vector<size_t>{ GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
                                    GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), windows, busy };
    };
    auto run = [&](int checks) {
        for (int i = 0; i < checks; i++) {
            // The icon switches every hundred checks.
            if (i % 100 == 0)
                SetUnread((i / 100) % 2 ? "" : "a,b,c");
            g_check.acknowledgedCount = 3; // known mail: nothing to announce
            CheckNow();
        }
    };
    run(200);
    auto before = snapshot();
    run(10000);
    auto after = snapshot();
    EXPECT_EQ(before[0], after[0]) << "GDI objects";
    EXPECT_EQ(before[1], after[1]) << "USER objects";
    EXPECT_EQ(before[2], after[2]) << "windows";
    EXPECT_GT(before[3], 0u) << "no memory figure to compare";
    EXPECT_LT(after[3], before[3] + 16 * 1024) << "heap bytes grew from " << before[3] << " to " << after[3];
}

struct ProgmanCase {
    const char *what;
    int gotoProgman;
    const char *logonResult;
    bool restored, ended;
};
const ProgmanCase kProgmanCases[] = {
    { "GotoProgman 1 brings it up", 1, "0", true, false },
    { "only exactly 1 does", 2, "0", false, false },
    { "a failed log-on restores it and ends", 0, "3", true, true },
};
using ProgramManager = WithCases<CheckCycle, ProgmanCase>;

TEST_P(ProgramManager, AfterTheLogOnOfTheEnableCommand)
{
    const ProgmanCase &c = GetParam();
    // A stand-in Program Manager, minimised, found by its class as the real one would be.
    StandInClass progmanClass("Progman");
    HWND progman = CreateWindowExA(0, "Progman", "Program Manager", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(progman, SW_SHOWMINIMIZED);
    ASSERT_EQ(progman, FindWindowA("Progman", nullptr)) << "another Program Manager is in the way";
    ScriptDouble("Results", "MAPILogon", c.logonResult);
    ASSERT_EQ(STARTUP_RUNNING, Start());
    g_settings.gotoProgman = c.gotoProgman;
    bool quit = PumpUntilQuit(1000);
    EXPECT_EQ(c.restored, !IsIconic(progman)) << c.what;
    EXPECT_EQ(c.ended, quit) << c.what;
    EXPECT_EQ(c.ended, g_check.checkTimerId == 0) << c.what;
    DestroyWindow(progman);
}
INSTANTIATE_TEST_SUITE_P(Cases, ProgramManager, testing::ValuesIn(kProgmanCases));

TEST_F(CheckCycle, ConsoleIsRestoredOnlyWhenActiveAtThatAnnouncement)
{
    StandInClass consoleClass("tty");
    StartRunning();
    HWND console = CreateWindowExA(0, "tty", "console", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    ShowWindow(console, SW_SHOWNORMAL);
    // Switching the icon shows the main window, which makes it active: have it switched already.
    ShowMailIcon();
    SetActiveWindow(console);
    ASSERT_EQ(console, GetActiveWindow());
    {
        DialogAnswerer answer(IDCANCEL);
        SetUnread("a");
        CheckNow();
        ASSERT_EQ(1u, answer.seen.size());
    }
    EXPECT_TRUE(IsZoomed(console)) << "active at the announcement: shown maximised after it";

    ShowWindow(console, SW_SHOWNORMAL);
    SetActiveWindow(g_app.mainWindow);
    {
        DialogAnswerer answer(IDCANCEL);
        CheckNow();
        ASSERT_EQ(1u, answer.seen.size());
    }
    EXPECT_FALSE(IsZoomed(console)) << "not active at this one";
    DestroyWindow(console);
}
