// MainWindowProc on the real window: log on and off with their menu states, the toggles, the
// empty send form, close versus exit, the sticky icon, the settings saved on destruction.
#include "tests/window/in_process.h"

#include <functional>

namespace {

// The order matters: kLoggedOn and kLoggedOff are compared with SessionMenu() position by
// position.
const UINT kSessionItems[] = { IDM_SYS_SHOW_ICON, IDM_SYS_LOGON, IDM_SYS_LOGOFF, IDM_SYS_READ_NEW,
                               IDM_SYS_NOTIFY_ONOFF, IDM_SYS_SEND_MESSAGE };

class MainWindow : public InProcess {
protected:
    // Greyed state of the items that log on and off change, in kSessionItems order.
    std::vector<bool> SessionMenu()
    {
        std::vector<bool> greyed;
        for (UINT id : kSessionItems)
            greyed.push_back(MenuGreyed(id));
        return greyed;
    }
    // Runs the window's posted work.
    void Pump() { PumpUntil([] { return false; }, 100); }
};

// Logged on, only the log-on item is greyed. Logged off, every item but log-on is greyed.
const std::vector<bool> kLoggedOn = { false, true, false, false, false, false };
const std::vector<bool> kLoggedOff = { true, false, true, true, true, true };

} // namespace

TEST_F(MainWindow, LogOnAndLogOffSetTheMenuAndTheFlags)
{
    StartRunning();
    EXPECT_EQ(kLoggedOn, SessionMenu());
    EXPECT_EQ(1, g_session.loggedOn);

    // WM_COMMAND is sent, so the log off has finished when SendMessageA returns. The system-menu
    // items below are posted instead.
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_LOGOFF, 1);
    EXPECT_EQ(kLoggedOff, SessionMenu());
    EXPECT_EQ(0, g_session.loggedOn);
    EXPECT_EQ(1, g_app.loggedOffByUser);
    EXPECT_EQ(0u, g_check.checkTimerId) << "log off stops the cycle";
    EXPECT_FALSE(MenuChecked(IDM_SYS_NOTIFY_ONOFF));

    // Log on after the user's log off turns notification on again.
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_LOGON, 1);
    EXPECT_EQ(kLoggedOn, SessionMenu());
    // The log on restarts the cycle through posted work, so the test pumps until the check timer
    // exists again.
    ASSERT_TRUE(PumpUntil([] { return g_check.checkTimerId != 0; }, 5000));
    EXPECT_TRUE(MenuChecked(IDM_SYS_NOTIFY_ONOFF));
}

TEST_F(MainWindow, FailedLogOnOrLogOffChangesNothing)
{
    StartRunning();
    // A non-zero Simple MAPI result is a failure. The session, the menu and loggedOffByUser must
    // all stay as they were.
    ScriptDouble("Results", "MAPILogoff", "3");
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_LOGOFF, 1);
    EXPECT_EQ(kLoggedOn, SessionMenu());
    EXPECT_EQ(1, g_session.loggedOn);
    EXPECT_EQ(0, g_app.loggedOffByUser);

    // Success is scripted back so that a real log off can run and the failed log on can then be
    // tried from the logged-off state.
    ScriptDouble("Results", "MAPILogoff", "0");
    ScriptDouble("Counters", "MAPILogoff", "0");
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_LOGOFF, 1);
    ASSERT_EQ(kLoggedOff, SessionMenu());
    ScriptDouble("Results", "MAPILogon", "3");
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_LOGON, 1);
    EXPECT_EQ(kLoggedOff, SessionMenu());
    EXPECT_EQ(0, g_session.loggedOn);
}

TEST_F(MainWindow, SystemMenuLogOnAndLogOffArePosted)
{
    StartRunning();
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_LOGOFF, 0);
    EXPECT_EQ(1, g_session.loggedOn) << "posted, not sent";
    // The posted log off runs only once the queue is pumped.
    Pump();
    EXPECT_EQ(0, g_session.loggedOn);
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_LOGON, 0);
    Pump();
    EXPECT_EQ(1, g_session.loggedOn);
}

TEST_F(MainWindow, TopMostToggleIsWrittenAtOnce)
{
    StartRunning();
    // The ON_TOP item reaches ZURADE.INI at once. The sound and sticky-icon choices wait until the
    // window is destroyed.
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_ON_TOP, 0);
    EXPECT_TRUE(MenuChecked(IDM_SYS_ON_TOP));
    EXPECT_TRUE(GetWindowLongA(g_app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ("1", ReadIni("ZURADE.INI", OPTIONS_SECTION, "TopMost"));
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_ON_TOP, 0);
    EXPECT_FALSE(MenuChecked(IDM_SYS_ON_TOP));
    EXPECT_FALSE(GetWindowLongA(g_app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ("0", ReadIni("ZURADE.INI", OPTIONS_SECTION, "TopMost"));
}

TEST_F(MainWindow, HiddenIconComesBackWithTheNextIconChange)
{
    StartRunning();
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_SHOW_ICON, 0);
    EXPECT_FALSE(IsWindowVisible(g_app.mainWindow));
    EXPECT_FALSE(MenuChecked(IDM_SYS_SHOW_ICON));

    // Any icon change shows the hidden window again, minimised. The menu item is not told, so it
    // still reads "hidden".
    SetZuradeIcon(g_app.mainWindow, ICON_MAIL);
    EXPECT_TRUE(IsWindowVisible(g_app.mainWindow));
    EXPECT_TRUE(IsIconic(g_app.mainWindow));
    EXPECT_FALSE(MenuChecked(IDM_SYS_SHOW_ICON)) << "the item still says hidden";

    // The toggle now finds the window already visible, and it only sets the check mark again.
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_SHOW_ICON, 0);
    EXPECT_TRUE(IsWindowVisible(g_app.mainWindow));
    EXPECT_TRUE(MenuChecked(IDM_SYS_SHOW_ICON));
}

TEST_F(MainWindow, TheIconCannotBeOpened)
{
    StartRunning();
    // Returning 0 from WM_QUERYOPEN refuses the restore, so SC_RESTORE leaves the window iconic.
    EXPECT_EQ(0, SendMessageA(g_app.mainWindow, WM_QUERYOPEN, 0, 0));
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsIconic(g_app.mainWindow));
}

TEST_F(MainWindow, SendMailOffersAnEmptyForm)
{
    StartRunning();
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_SEND_MESSAGE, 0);
    // The send-mail command is posted, so the double records MAPISendMail only after the pump.
    Pump();
    EXPECT_EQ(std::vector<std::string>{ "MAPISendMail session=1 ui=" + HexHandle(g_app.mainWindow) +
                                        " flags=0x8 subject=\"\" text=\"\" recipients=0 files=0" },
              DoubleCallsOf("MAPISendMail"));
}

// sound and disableGoodbye are copied into g_settings before the message is sent. sounds is the
// exact list of recorded sound calls, and logoffs is the number of MAPILogoff calls.
struct EndCase {
    const char *what;
    UINT message;
    WPARAM command;
    int sound, disableGoodbye;
    std::vector<std::string> sounds;
    size_t logoffs;
};
// Only a close with sound on and goodbye not disabled plays the built-in goodbye image. Every
// close logs off once; exit plays nothing and logs off no times.
const EndCase kEndCases[] = {
    { "close", WM_CLOSE, 0, 1, 0, { "play memory:GOODBYE flags=4" }, 1 },
    { "close with sound off", WM_CLOSE, 0, 0, 0, {}, 1 },
    { "close with goodbye disabled", WM_CLOSE, 0, 1, 1, {}, 1 },
    { "exit", WM_COMMAND, IDM_EXIT, 1, 0, {}, 0 },
};
using CloseAndExit = WithCases<MainWindow, EndCase>;

TEST_P(CloseAndExit, EndTheLoop)
{
    const EndCase &c = GetParam();
    StartRunning();
    // These are set after start-up, so the INI that start-up reads cannot overwrite them.
    g_settings.soundOn = c.sound;
    g_settings.disableGoodbye = c.disableGoodbye;
    SendMessageA(g_app.mainWindow, c.message, c.command, 0);
    // The loop must end: a WM_QUIT has to arrive within 1000.
    EXPECT_TRUE(PumpUntilQuit(1000)) << c.what;
    EXPECT_EQ(c.sounds, g_soundCalls) << c.what;
    EXPECT_EQ(c.logoffs, DoubleCallsOf("MAPILogoff").size()) << c.what;
    // The stopped timer is checked only for WM_CLOSE. Exit takes a path that these expectations do
    // not cover.
    if (c.message == WM_CLOSE) {
        EXPECT_EQ(0u, g_check.checkTimerId) << c.what;
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, CloseAndExit, testing::ValuesIn(kEndCases));

// When topRight is set, x and y are unused and the expected place is worked out from the desktop.
struct PlacementCase {
    const char *what;
    Keys local;
    bool topRight;
    int x, y;
};
const PlacementCase kPlacementCases[] = {
    { "no stored place: top right", { { "StickyIcon", "1" } }, true, 0, 0 },
    { "stored place", { { "StickyIcon", "1" }, { "XPos", "300" }, { "YPos", "200" } }, false, 300, 200 },
};
using StickyIcon = WithCases<MainWindow, PlacementCase>;

TEST_P(StickyIcon, Placement)
{
    const PlacementCase &c = GetParam();
    WriteIni("ZURADE.INI", OPTIONS_SECTION, c.local);
    // Start alone is enough, because the window is placed during start-up.
    ASSERT_EQ(STARTUP_RUNNING, Start());
    RECT desktop, rect;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(g_app.mainWindow, &rect);
    // The expected left edge lies four menu heights plus a caption height in from the desktop's
    // right edge. With SM_CYMENU 20, SM_CYCAPTION 23 and a desktop 1920 wide, that gives 1920 -
    // (80 + 23) = 1817.
    int x = c.topRight ? desktop.right - (4 * GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION)) : c.x;
    int y = c.topRight ? desktop.top : c.y;
    EXPECT_EQ(x, rect.left) << c.what;
    EXPECT_EQ(y, rect.top) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Cases, StickyIcon, testing::ValuesIn(kPlacementCases));

// "<missing>" is what ReadIni answers for a key the file lacks.
struct SavedOptionsCase {
    const char *what;
    Keys stored;
    int optionsOpened, stickyIcon, soundOn;
    // What the file holds afterwards; "place" stands for the window's place when it ended.
    const char *botherAgainIn, *stickyIconWritten, *position, *sound;
};
// With nothing stored, an opened dialog leads to BotherAgainIn "12" being written at destruction.
// That is the same 12 the options cases write when nothing was stored.
const SavedOptionsCase kSavedOptionsCases[] = {
    { "options never opened", {}, 0, 1, 1, "<missing>", "<missing>", "<missing>", "<missing>" },
    { "opened, sticky", {}, 1, 1, 0, "12", "1", "place", "0" },
    // A stored BotherAgainIn is kept; a non-sticky icon stores no place.
    { "opened, not sticky", { { "BotherAgainIn", "9" } }, 1, 0, 1, "9", "0", "<missing>", "1" },
};
using DestructionSaves = WithCases<MainWindow, SavedOptionsCase>;

TEST_P(DestructionSaves, TheOptionsOnlyWhenTheDialogWasOpened)
{
    const SavedOptionsCase &c = GetParam();
    if (!c.stored.empty())
        WriteIni("ZURADE.INI", OPTIONS_SECTION, c.stored);
    StartRunning();
    // These are set after start-up, so they describe the program's state at the end of the run.
    g_settings.optionsOpened = c.optionsOpened;
    g_settings.stickyIcon = c.stickyIcon;
    g_settings.soundOn = c.soundOn;
    RECT rect;
    // The rectangle is read before ShutDown destroys the window, because afterwards the window is
    // gone.
    GetWindowRect(g_app.mainWindow, &rect);
    ShutDown();
    // "place" makes the expected XPos and YPos the rectangle's left and top, as read before
    // shutdown.
    bool place = std::string(c.position) == "place";
    EXPECT_EQ(c.botherAgainIn, ReadIni("ZURADE.INI", OPTIONS_SECTION, "BotherAgainIn")) << c.what;
    EXPECT_EQ(c.stickyIconWritten, ReadIni("ZURADE.INI", OPTIONS_SECTION, "StickyIcon")) << c.what;
    EXPECT_EQ(place ? std::to_string(rect.left) : c.position, ReadIni("ZURADE.INI", OPTIONS_SECTION, "XPos")) << c.what;
    EXPECT_EQ(place ? std::to_string(rect.top) : c.position, ReadIni("ZURADE.INI", OPTIONS_SECTION, "YPos")) << c.what;
    EXPECT_EQ(c.sound, ReadIni("ZURADE.INI", OPTIONS_SECTION, "Sound")) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Cases, DestructionSaves, testing::ValuesIn(kSavedOptionsCases));

TEST_F(MainWindow, AboutBox)
{
    StartRunning();
    // The answerer presses IDOK in the box and records its caption and control texts. Exactly one
    // box must be seen.
    DialogAnswerer answer(IDOK);
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_ABOUT, 0);
    ASSERT_EQ(1u, answer.seen.size());
    EXPECT_EQ("Mailvane NT 3.62", answer.seen[0].caption);
    EXPECT_EQ((std::vector<std::string>{ "New eMail Message Notification", "Ok" }), answer.seen[0].controlTexts);
}

TEST_F(MainWindow, CenterDialogOverTheReferenceOrTheScreen)
{
    HWND reference = CreateWindowExA(0, "STATIC", "", WS_POPUP, 100, 100, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND placed = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
    RECT rect;
    CenterDialog(placed, reference);
    GetWindowRect(placed, &rect);
    // The reference spans 100..500 by 100..400, so its centre is (300, 250). A window 100 by 50
    // centred there has its left at 300 - 50 = 250 and its top at 250 - 25 = 225.
    EXPECT_EQ(250, rect.left);
    EXPECT_EQ(225, rect.top);

    // Centring over a window near the edge would leave the screen: the screen centre instead.
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Centring over this reference would put the left edge at -150 + 100 - 50 = -100, which is off
    // the screen.
    MoveWindow(reference, -150, -100, 200, 100, FALSE);
    CenterDialog(placed, reference);
    GetWindowRect(placed, &rect);
    EXPECT_EQ((screenWidth - 100) / 2, rect.left);
    EXPECT_EQ((screenHeight - 50) / 2, rect.top);
    // These windows were created by the test, so the test destroys them; TearDown does not know of
    // them.
    DestroyWindow(placed);
    DestroyWindow(reference);
}

TEST_F(MainWindow, LogOnHidesTheSpoolerWindow)
{
    // The window is created visible before start-up. The log on inside StartRunning must hide it.
    HWND spooler = CreateWindowExA(0, "STATIC", "ms mail32 spooler (AUTO)", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(IsWindowVisible(spooler));
    StartRunning();
    EXPECT_FALSE(IsWindowVisible(spooler));
    DestroyWindow(spooler);
}

TEST_F(MainWindow, ReadNewMessagesRestartsARunningCycle)
{
    StartRunning();
    // Top-most is turned on first so the test can show that the restart sets it again.
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_ON_TOP, 0);
    // Non-default counts are set so that a fresh start can be seen putting them back to 0 and 1.
    g_check.acknowledgedCount = 5;
    g_check.ticksPerCheck = 12;
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_READ_NEW, 0);
    Pump(); // the stop and the start posted around the read walk
    EXPECT_NE(0u, g_check.checkTimerId);
    EXPECT_EQ(0, g_check.acknowledgedCount) << "started afresh";
    EXPECT_EQ(1, g_check.ticksPerCheck);
    EXPECT_TRUE(GetWindowLongA(g_app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) << "top-most again";

    // Logged off, the command does nothing.
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_LOGOFF, 1);
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_READ_NEW, 0);
    Pump();
    EXPECT_EQ(0u, g_check.checkTimerId);
}

// The view commands run the real read walk on the scripted double, with the cycle stopped
// around it; its end leaves the no-mail icon, recorded by the cycle; Cancel leaves the icon.
struct ViewCase {
    const char *what;
    WPARAM command;
    int button;                       // pressed in the read box
    // This is matched as a substring of the first recorded MAPIFindNext call. View new and view
    // all search with different flags.
    const char *firstSearchFlags;     // of the walk's first MAPIFindNext
    bool mailIconAfter;
};
const ViewCase kViewCases[] = {
    { "view new, next to the end", IDM_VIEW_NEW, IDOK, "flags=0x20", false },
    { "view all, next to the end", IDM_VIEW_ALL, IDOK, "flags=0x0", false },
    { "view new, cancelled", IDM_VIEW_NEW, IDCANCEL, "flags=0x20", true },
};
using ViewCommands = WithCases<MainWindow, ViewCase>;

TEST_P(ViewCommands, StopTheCycleAroundTheWalk)
{
    const ViewCase &c = GetParam();
    StartRunning();
    // The mail icon is shown first, so the case shows whether the end of the walk replaced it.
    ShowMailIcon();
    SetUnread("m1");
    ScriptDouble("Message.m1", "Subject", "hello");
    // The value starts non-zero, so a callback that never ran fails the check.
    UINT_PTR timerDuringWalk = 1;
    // The callback runs while the read box is up, inside the walk, and captures the timer id at
    // that moment.
    DialogAnswerer answer(c.button, [&](HWND) { timerDuringWalk = g_check.checkTimerId; });
    SendMessageA(g_app.mainWindow, WM_COMMAND, c.command, 0);
    ASSERT_EQ(1u, answer.seen.size()) << c.what;
    EXPECT_EQ(0u, timerDuringWalk) << c.what;
    EXPECT_NE(0u, g_check.checkTimerId) << c.what << ": started again";
    auto searches = DoubleCallsOf("MAPIFindNext");
    ASSERT_FALSE(searches.empty());
    EXPECT_NE(std::string::npos, searches[0].find(c.firstSearchFlags)) << searches[0];
    EXPECT_EQ(c.mailIconAfter, g_check.mailIconShown != FALSE) << c.what;
    // LoadIconA hands back the shared handle for a module's icon, so the class icon can be
    // compared with it handle for handle.
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), c.mailIconAfter ? ICON_MAIL : ICON_NO_MAIL),
              (HICON)GetClassLongPtrA(g_app.mainWindow, GCLP_HICON))
        << c.what;
}
INSTANTIATE_TEST_SUITE_P(Cases, ViewCommands, testing::ValuesIn(kViewCases));

// In a session that watches several accounts together, the store's IDs name the account: the
// shown box's caption names it too, and an ordinary ID leaves the caption as it was.
TEST_F(MainWindow, TheReadBoxNamesTheAccountThatAnIdNames)
{
#if defined(MAILVANE_EDITION_DE)
    const char *withAccount = "Neue Nachrichten von Alice Example an Work";
#elif defined(MAILVANE_EDITION_FR)
    const char *withAccount = "Info Messagerie de Alice Example \xE0 Work";
#else
    const char *withAccount = "New Message from Alice Example to Work";
#endif
    const struct {
        const char *id, *caption;
    } cases[] = { { "<Work>#0123456789abcdef", withAccount }, { "1733990000.42", TEXT_READ_CAPTION "Alice Example" } };
    StartRunning();
    for (const auto &c : cases) {
        // One walk each: the double finds no message after one that reading took off its list.
        SetUnread(c.id);
        ScriptDouble((std::string("Message.") + c.id).c_str(), "From", "Alice Example");
        // A fresh answerer for each pass means seen holds only that pass's box.
        DialogAnswerer answer(IDOK);
        SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_VIEW_NEW, 0);
        ASSERT_EQ(1u, answer.seen.size()) << c.id;
        EXPECT_EQ(c.caption, answer.seen[0].caption);
    }
}

TEST_F(MainWindow, AWalkEndsWhereTheLibraryHandsBackItsSeed)
{
    StartRunning();
    SetUnread("a,b");
    // With Stuck set, the double hands the walk back the ID it searched from. The walk must end
    // there after the first message.
    ScriptDouble("Mailbox", "Stuck", "1");
    // Without an end, the same message would come again and again.
    DialogAnswerer answer({ { IDOK, nullptr }, { IDOK, nullptr }, { IDCANCEL, nullptr } });
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_VIEW_NEW, 0);
    EXPECT_EQ(1u, answer.seen.size());
    EXPECT_FALSE(g_check.mailIconShown);
}
