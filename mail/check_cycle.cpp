/* The new-mail check cycle: the enable/disable command and the timer routine CheckForMail. */
#include "mail/check_cycle.h"
#include "mail/mail_session.h"
#include "resources/resource.h"
#include "winutil/menu_items.h"
#include "winutil/top_most.h"
#include "winutil/zurade_icon.h"

#include <limits.h>
#include <string.h>

static CheckState InitialCheckState(void)
{
    CheckState state = {};
    state.ticksSinceCheck = 1;
    state.ticksPerCheck = 1;
    return state;
}

CheckState g_check = InitialCheckState();
static CycleHooks s_hooks;
/* The main window whose timers drive the cycle, known once a check has run. */
static HWND s_mainWindow;

void SetCycleHooks(const CycleHooks &hooks)
{
    s_hooks = hooks;
}

void ResetCheckState(void)
{
    g_check = InitialCheckState();
    s_mainWindow = nullptr;
}

/* Counts one tick; true when this tick makes a mailbox check. */
static bool CountTick(CheckState &state)
{
    state.ticksSinceCheck++;
    if (state.ticksSinceCheck < state.ticksPerCheck) {
        state.unreadCount = 0;
        return false;
    }
    return true;
}

/* Compares a fresh count with what the user knows; true when it is to be announced. */
static bool TakeUnreadCount(CheckState &state, int unreadCount)
{
    state.unreadCount = unreadCount;
    /* Read elsewhere: a later rise above the new value announces again. This holds for a
       fall to none as well, or new mail matching the old count would never be announced. */
    if (unreadCount < state.acknowledgedCount) {
        state.acknowledgedCount = unreadCount;
        return false;
    }
    return unreadCount > state.acknowledgedCount;
}

void SetTicksPerCheck(int ticks)
{
    g_check.ticksPerCheck = ticks;
}

int TicksAfterBox(void)
{
    /* Read each time: the options dialog may have changed the file meanwhile. */
    int botherAgainIn = s_hooks.readBotherAgainIn(DEFAULT_BOTHER_AGAIN_IN);
    if (botherAgainIn <= 0)
        return FALLBACK_BOTHER_AGAIN_IN;
    /* A huge value would silence notification for good; a day between reminders is the most. */
    return botherAgainIn < MAX_BOTHER_AGAIN_IN ? botherAgainIn : MAX_BOTHER_AGAIN_IN;
}

int ReminderTicks(void)
{
    return (TicksAfterBox() * SLOW_CHECK_PERIOD + QUICK_CHECK_PERIOD - 1) / QUICK_CHECK_PERIOD;
}

/* Read each tick, like BotherAgainIn, so a change in the options takes effect at once. */
static bool AnnouncesAtOnce(void)
{
    return s_hooks.readAnnounceAtOnce && s_hooks.readAnnounceAtOnce();
}

static void ShowProgramManager(HWND progman, bool focus)
{
    if (progman && IsIconic(progman))
        ShowWindow(progman, SW_SHOWNORMAL);
    if (progman && focus)
        SetFocus(progman);
}

void ToggleNotification(HWND mainWindow, int gotoProgman)
{
    HMENU systemMenu = GetSystemMenu(mainWindow, FALSE);
    if (g_check.checkTimerId) {
        KillTimer(mainWindow, g_check.checkTimerId);
        SetMenuItemChecked(systemMenu, IDM_SYS_NOTIFY_ONOFF, false);
        g_check.checkTimerId = 0;
        return;
    }
    if (!g_session.loggedOn) {
        SendMessageA(mainWindow, WM_COMMAND, IDM_LOGON, 0);
        HWND progman = FindWindowA("Progman", nullptr);
        if (!g_session.loggedOn) {
            if (IsIconic(mainWindow))
                ShowProgramManager(progman, false);
            PostMessageA(mainWindow, WM_COMMAND, IDM_EXIT, 1);
            return;
        }
        if (gotoProgman == 1)
            ShowProgramManager(progman, true);
    }
    g_check.ticksPerCheck = 1;
    g_check.acknowledgedCount = 0;
    g_check.announcedCount = 0;
    g_check.checkTimerId = SetTimer(mainWindow, CHECK_TIMER_ID, QUICK_CHECK_PERIOD, CheckForMail);
    if (g_check.checkTimerId)
        SetMenuItemChecked(systemMenu, IDM_SYS_NOTIFY_ONOFF, true);
}

/* One FindNext of the unread messages after the seed. */
static bool FindNextUnread(HWND window)
{
    return g_mapi.api.findNext(g_session.handle, (ULONG_PTR)window, nullptr, g_check.ids.seed,
                               MAPI_UNREAD_ONLY, 0, g_check.ids.found) == SUCCESS_SUCCESS;
}

/* Counts the unread messages, seeding each call with the last found ID. A library that hands
   back its seed makes no progress; the count stops there instead of looping for ever. */
static int CountUnreadMessages(HWND window, bool firstFound)
{
    int count = 0;
    if (!firstFound)
        return 0;
    do {
        lstrcpynA(g_check.ids.seed, g_check.ids.found, MAPI_MESSAGE_ID_SIZE);
        count++;
    } while (FindNextUnread(window) && strcmp(g_check.ids.found, g_check.ids.seed) != 0);
    return count;
}

static void StartCloseTimer(HWND window)
{
    g_check.closeTimerId = SetTimer(window, CLOSE_TIMER_ID, AUTO_CLOSE_DELAY, CheckForMail);
}

static void StopCloseTimer(HWND window)
{
    if (g_check.closeTimerId)
        KillTimer(window, g_check.closeTimerId);
    g_check.closeTimerId = 0;
}

/* The notice's "Read Messages". The walk shares the message IDs with the check, so the cycle
   is stopped around it and started afresh afterwards. */
static int ReadFromNotice(HWND notice)
{
    HWND window = s_mainWindow;
    StopCloseTimer(window);
    SendMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    int readThrough = s_hooks.openReadBox(MAPI_UNREAD_ONLY, notice, g_check.ids);
    SendMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    g_check.ticksPerCheck = TicksAfterBox();
    return readThrough;
}

static INT_PTR RunNotice(HWND window)
{
    NoticeCall call = {};
    call.unreadCount = g_check.unreadCount;
    call.readMessages = ReadFromNotice;
    call.openNotice = &g_check.zuradeBoxWindow;
    INT_PTR result = s_hooks.runNotice(call);
    g_check.zuradeBoxWindow = nullptr;
    StopCloseTimer(window);
    if (call.acknowledged)
        g_check.acknowledgedCount = g_check.unreadCount;
    return result;
}

/* atOnce: the check timer keeps its fast pace through the notice, so more mail reaches the
   open notice, and the reminder is counted from the notice's end. */
static void Announce(HWND window, HWND console, HWND active, bool atOnce)
{
    s_hooks.playNewMailSound();

    if (console && console == active) {
        WINDOWPLACEMENT placement = { sizeof placement };
        if (GetWindowPlacement(console, &placement) && (placement.showCmd & 3) != 0)
            g_check.restoreConsole = TRUE;
    }
    if (window == active) {
        if (IsMenuItemChecked(GetSystemMenu(window, FALSE), IDM_SYS_ON_TOP)) {
            SetTopMost(window, false);
            g_check.restoreTopmost = TRUE;
        } else {
            g_check.restoreTopmost = FALSE;
        }
    }

    if (!atOnce)
        KillTimer(window, g_check.checkTimerId);
    StartCloseTimer(window);
    INT_PTR result = RunNotice(window);

    if (g_check.restoreTopmost) {
        SetTopMost(window, true);
        g_check.restoreTopmost = FALSE;
    }
    /* Cleared after use, so a console is brought back only when it was active at this
       announcement. */
    if (g_check.restoreConsole) {
        ShowWindow(console, SW_SHOWMAXIMIZED);
        SetFocus(console);
        g_check.restoreConsole = FALSE;
    }
    if (atOnce) {
        g_check.checkTimerId = SetTimer(window, CHECK_TIMER_ID, QUICK_CHECK_PERIOD, CheckForMail);
        g_check.ticksPerCheck = 1;
        g_check.ticksSinceAnnounce = 0;
    } else {
        g_check.checkTimerId = SetTimer(window, CHECK_TIMER_ID, SLOW_CHECK_PERIOD, CheckForMail);
        g_check.ticksPerCheck = TicksAfterBox();
    }

    if (result == ZURADE_STOP) {
        if (IsIconic(window))
            PostMessageA(window, WM_CLOSE, 0, 0);
        else
            PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    }
}

static void OnAutoCloseTimer(HWND window)
{
    if (!g_check.zuradeBoxWindow)
        return;
    KillTimer(window, g_check.closeTimerId);
    EndDialog(g_check.zuradeBoxWindow, ZURADE_OK);
}

static void ShowIcon(HWND window, bool hasMail)
{
    SetZuradeIcon(window, hasMail ? ICON_MAIL : ICON_NO_MAIL);
    g_check.mailIconShown = hasMail;
}

void ShowNoMailIcon(HWND mainWindow)
{
    ShowIcon(mainWindow, false);
}

/* With AnnounceAtOnce: more mail than was told and acknowledged is told at once, in the open
   notice if there is one (silently: its sound was played); the same mail again only at the
   reminder time. */
static void CheckAtOnce(HWND window, int count)
{
    /* Read elsewhere: a later rise above the new value is new mail again. */
    if (count < g_check.acknowledgedCount)
        g_check.acknowledgedCount = count;
    if (count < g_check.announcedCount)
        g_check.announcedCount = count;
    bool newMail = count > g_check.announcedCount && count > g_check.acknowledgedCount;
    if (g_check.zuradeBoxWindow) {
        if (newMail) {
            g_check.unreadCount = count;
            g_check.announcedCount = count;
            s_hooks.showNoticeCount(g_check.zuradeBoxWindow, count);
            /* The new count gets the whole time to be read. */
            StartCloseTimer(window);
        }
        return;
    }
    g_check.unreadCount = count;
    bool reminderDue = count > g_check.acknowledgedCount && g_check.ticksSinceAnnounce >= ReminderTicks();
    if (!newMail && !reminderDue)
        return;
    g_check.announcedCount = count;
    Announce(window, FindWindowA("tty", nullptr), GetActiveWindow(), true);
}

void CALLBACK CheckForMail(HWND window, UINT message, UINT_PTR timerId, DWORD time)
{
    if (timerId == CLOSE_TIMER_ID) {
        OnAutoCloseTimer(window);
        return;
    }
    bool atOnce = AnnouncesAtOnce();
    if (atOnce) {
        if (g_check.ticksSinceAnnounce < INT_MAX)
            g_check.ticksSinceAnnounce++;
    } else if (!CountTick(g_check)) {
        return;
    }

    s_mainWindow = window;
    g_check.ids.seed[0] = '\0';
    bool found = FindNextUnread(window);
    g_check.ticksSinceCheck = 0;
    if (found != (g_check.mailIconShown != FALSE))
        ShowIcon(window, found);

    int count = CountUnreadMessages(window, found);
    if (atOnce)
        CheckAtOnce(window, count);
    else if (TakeUnreadCount(g_check, count))
        Announce(window, FindWindowA("tty", nullptr), GetActiveWindow(), false);
}
