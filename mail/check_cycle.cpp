/* The new-mail check cycle: the enable/disable command and the timer routine CheckForMail. */
#include "mail/check_cycle.h"
#include "app/app_state.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "resources/resource.h"
#include "zurade/sounds.h"
#include "zurade/zurade_box.h"

#include <string.h>

CheckState g_check = { 0, 0, nullptr, 1, 1, 0, 0, FALSE, FALSE, FALSE };

void ResetCheckState(void)
{
    g_check = CheckState{ 0, 0, nullptr, 1, 1, 0, 0, FALSE, FALSE, FALSE };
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

int TicksAfterBox(void)
{
    /* Read each time: the options dialog may have changed the file meanwhile. */
    int botherAgainIn = ReadBotherAgainIn(DEFAULT_BOTHER_AGAIN_IN);
    return botherAgainIn > 0 ? botherAgainIn : FALLBACK_BOTHER_AGAIN_IN;
}

static void ShowProgramManager(HWND progman, bool focus)
{
    if (progman && IsIconic(progman))
        ShowWindow(progman, SW_SHOWNORMAL);
    if (progman && focus)
        SetFocus(progman);
}

void ToggleNotification(HWND mainWindow)
{
    if (g_check.checkTimerId) {
        KillTimer(mainWindow, g_check.checkTimerId);
        SetMenuItemChecked(IDS_SYS_NOTIFY_ONOFF, false);
        g_check.checkTimerId = 0;
        return;
    }
    if (!g_app.loggedOn) {
        SendMessageA(mainWindow, WM_COMMAND, IDM_LOGON, 0);
        HWND progman = FindWindowA("Progman", nullptr);
        if (!g_app.loggedOn) {
            if (IsIconic(mainWindow))
                ShowProgramManager(progman, false);
            PostMessageA(mainWindow, WM_COMMAND, IDM_EXIT, 1);
            return;
        }
        if (g_settings.gotoProgman == 1)
            ShowProgramManager(progman, true);
    }
    g_check.ticksPerCheck = 1;
    g_check.acknowledgedCount = 0;
    g_check.checkTimerId = SetTimer(mainWindow, CHECK_TIMER_ID, QUICK_CHECK_PERIOD, g_app.checkRoutine);
    if (g_check.checkTimerId)
        SetMenuItemChecked(IDS_SYS_NOTIFY_ONOFF, true);
}

/* One FindNext of the unread messages after the seed. */
static bool FindNextUnread(HWND window)
{
    return g_app.mapi.findNext(g_app.session, (ULONG_PTR)window, nullptr, g_app.seedMessageId,
                               MAPI_UNREAD_ONLY, 0, g_app.foundMessageId) == SUCCESS_SUCCESS;
}

/* Counts the unread messages, seeding each call with the last found ID. A library that hands
   back its seed makes no progress; the count stops there instead of looping for ever. */
static int CountUnreadMessages(HWND window, bool firstFound)
{
    int count = 0;
    if (!firstFound)
        return 0;
    do {
        lstrcpynA(g_app.seedMessageId, g_app.foundMessageId, MAPI_MESSAGE_ID_SIZE);
        count++;
    } while (FindNextUnread(window) && strcmp(g_app.foundMessageId, g_app.seedMessageId) != 0);
    return count;
}

static void Announce(HWND window, HWND console, HWND active)
{
    PlaySoundEvent(g_app.instance, SOUND_GOT_MAIL, g_settings.soundOn, SND_ASYNC);

    if (console && console == active) {
        WINDOWPLACEMENT placement = { sizeof placement };
        if (GetWindowPlacement(console, &placement) && (placement.showCmd & 3) != 0)
            g_check.restoreConsole = TRUE;
    }
    if (window == active) {
        if (IsMenuItemChecked(IDS_SYS_ON_TOP)) {
            SetTopMost(window, false);
            g_check.restoreTopmost = TRUE;
        } else {
            g_check.restoreTopmost = FALSE;
        }
    }

    KillTimer(window, g_check.checkTimerId);
    g_check.closeTimerId = SetTimer(window, CLOSE_TIMER_ID, AUTO_CLOSE_DELAY, g_app.checkRoutine);
    INT_PTR result = RunZuradeBox(g_check.unreadCount);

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
    g_check.checkTimerId = SetTimer(window, CHECK_TIMER_ID, SLOW_CHECK_PERIOD, g_app.checkRoutine);
    g_check.ticksPerCheck = TicksAfterBox();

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

void CALLBACK CheckForMail(HWND window, UINT message, UINT_PTR timerId, DWORD time)
{
    if (timerId == CLOSE_TIMER_ID) {
        OnAutoCloseTimer(window);
        return;
    }
    if (!CountTick(g_check))
        return;

    g_app.seedMessageId[0] = '\0';
    bool found = FindNextUnread(window);
    g_check.ticksSinceCheck = 0;
    if (found && !g_check.mailIconShown)
        SetZuradeIcon(ICON_MAIL, TRUE);
    else if (!found && g_check.mailIconShown)
        SetZuradeIcon(ICON_NO_MAIL, FALSE);

    int count = CountUnreadMessages(window, found);
    if (TakeUnreadCount(g_check, count))
        Announce(window, FindWindowA("tty", nullptr), GetActiveWindow());
}
