/* MainWindowProc and the commands of the main window and its system menu. */
#include "app/main_window.h"
#include "app/app_state.h"
#include "app/settings.h"
#include "app/about_box.h"
#include "app/options.h"
#include "app/read_messages.h"
#include "mail/check_cycle.h"
#include "mail/mail_session.h"
#include "zurade/sounds.h"
#include "desktop/launch.h"
#include "desktop/run_list.h"
#include "resources/resource.h"
#include "winutil/menu_items.h"
#include "winutil/top_most.h"
#include "winutil/zurade_icon.h"

#include <stdlib.h>

// Byte counts of the three zeroed buffers handed to the mail client's send form.
enum { SEND_SUBJECT_SIZE = 512, SEND_RECIPIENT_SIZE = 25, SEND_NOTE_SIZE = 27000 };

// The class name also serves as the menu resource name, and the class reserves MAIN_WINDOW_EXTRA
// bytes per window.
ATOM RegisterMainWindowClass(void)
{
    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNWINDOW | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.cbWndExtra = MAIN_WINDOW_EXTRA;
    wc.hInstance = g_app.instance;
    wc.hIcon = LoadIconA(g_app.instance, ICON_NO_MAIL);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
    wc.lpszMenuName = g_app.className;
    wc.lpszClassName = g_app.className;
    return RegisterClassA(&wc);
}

// Created at 100,100 and 100 pixels square, with no maximize box, no parent and no menu override;
// it is not shown here, since start-up shows it minimized later.
HWND CreateMainWindow(void)
{
    return CreateWindowExA(0, g_app.className, MAIN_WINDOW_TITLE,
                           WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                           100, 100, 100, 100, nullptr, nullptr, g_app.instance, nullptr);
}

// Both helpers act on the system menu held in g_app, where the session commands live, not on the
// window's own menu.
static void SetCommandEnabled(UINT id, bool enabled)
{
    SetMenuItemEnabled(g_app.systemMenu, id, enabled);
}

static void SetCommandChecked(UINT id, bool checked)
{
    SetMenuItemChecked(g_app.systemMenu, id, checked);
}

/* WM_CREATE: the class icon, and for a sticky icon its stored or default place. Start-up sends
   this again once the settings are known. */
static void OnCreate(HWND window)
{
    // Set on every pass, including the second WM_CREATE that start-up sends.
    SetClassLongPtrA(window, GCLP_HICON, (LONG_PTR)LoadIconA(g_app.instance, ICON_NO_MAIL));
    if (!g_settings.stickyIcon)
        return;

    // X defaults to the no-position marker so a missing key is told apart from a stored 0. Y's
    // default matters only when X is stored, because a missing X replaces Y below.
    int x = ReadLocalInt("XPos", NO_STORED_POSITION);
    int y = ReadLocalInt("YPos", 0);
    // This call also moves the window to x,y. With no stored X, that briefly puts it at 9999 until
    // the call at the end.
    if (ReadTopMost())
        SetWindowPos(window, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
    if (x == NO_STORED_POSITION) {
        RECT desktop;
        GetWindowRect(GetDesktopWindow(), &desktop);
        // Keeps four menu heights plus one caption height from the desktop's right edge. With a
        // 20-pixel menu and a 22-pixel caption on a 1024-wide desktop, x = 1024 - (80 + 22) = 922.
        x = desktop.right - (4 * GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION));
        y = desktop.top;
    }
    // SWP_NOZORDER keeps the top-most placement made above.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

static void OnClose(HWND window)
{
    // A running cycle is toggled off before the log-off below.
    if (g_check.checkTimerId)
        SendMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    // SND_SYNC lets the goodbye sound play to its end before the log-off and the quit message.
    if (g_settings.soundOn && !g_settings.disableGoodbye)
        PlaySoundEvent(g_app.instance, SOUND_GOODBYE, g_settings.soundOn, SND_SYNC, g_settings.waveFile);
    /* Made whatever the state, even without a session; the result does not matter here. */
    LogOffMail(window);
    // The window is not destroyed here, because WM_CLOSE returns 0 without reaching DefWindowProc.
    // When the loop ends, ShutDownMailvane destroys it, and that runs OnDestroy.
    PostQuitMessage(0);
}

/* The user's choices from the options dialog reach the file only here. */
static void OnDestroy(HWND window)
{
    // Until the options dialog has run once, nothing is written, so the file keeps its keys as
    // they were.
    if (!g_settings.optionsOpened)
        return;
    // A missing or zero BotherAgainIn is stored as 12. Any other stored value is kept, including
    // one the options dialog has just written.
    int bother = ReadBotherAgainIn(NO_STORED_POSITION);
    if (bother == 0 || bother == NO_STORED_POSITION)
        WriteLocalInt("BotherAgainIn", 12);
    // The current place is stored so that the next start's WM_CREATE finds it in XPos and YPos.
    if (g_settings.stickyIcon) {
        RECT rect;
        GetWindowRect(window, &rect);
        WriteLocalInt("StickyIcon", 1);
        WriteLocalInt("XPos", rect.left);
        WriteLocalInt("YPos", rect.top);
    } else {
        WriteLocalInt("StickyIcon", 0);
    }
    // Stored as 1 or 0; ReadSoundSetting reads it back with a default of 1.
    WriteLocalInt("Sound", g_settings.soundOn ? 1 : 0);
}

static void OnLogOn(HWND window)
{
    // A failed log-on leaves every menu item as it was.
    if (LogOnMail(window, g_app.profileName, g_app.password) != SUCCESS_SUCCESS)
        return;
    SetCommandEnabled(IDM_SYS_SHOW_ICON, true);
    SetCommandEnabled(IDM_SYS_LOGON, false);
    SetCommandEnabled(IDM_SYS_LOGOFF, true);
    SetCommandEnabled(IDM_SYS_READ_NEW, true);
    SetCommandEnabled(IDM_SYS_NOTIFY_ONOFF, true);
    SetCommandEnabled(IDM_SYS_SEND_MESSAGE, true);
    /* Notification was stopped by the user's log-off: this log-on turns it on again. */
    if (g_app.loggedOffByUser)
        PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    // Windows with the spooler's caption are hidden after each successful log-on.
    HideWindowsByCaption(SPOOLER_CAPTION);
}

static void OnLogOff(HWND window)
{
    // A failed log-off leaves the menu and loggedOffByUser unchanged.
    if (LogOffMail(window) != SUCCESS_SUCCESS)
        return;
    // Marks the log-off as the user's, so that the next successful log-on turns notification on
    // again.
    g_app.loggedOffByUser = 1;
    SetCommandEnabled(IDM_SYS_LOGON, true);
    SetCommandEnabled(IDM_SYS_LOGOFF, false);
    SetCommandEnabled(IDM_SYS_READ_NEW, false);
    SetCommandEnabled(IDM_SYS_NOTIFY_ONOFF, false);
    SetCommandEnabled(IDM_SYS_SEND_MESSAGE, false);
    SetCommandEnabled(IDM_SYS_SHOW_ICON, false);
    // Stops a running cycle, as closing does. The flag set above brings it back at the next
    // log-on.
    if (g_check.checkTimerId)
        SendMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
}

static void OnSendMail(HWND window)
{
    // All three are freed whether or not each allocation succeeded, since free accepts null.
    char *subject = (char *)calloc(SEND_SUBJECT_SIZE, 1);
    MapiRecipDesc *recipients = (MapiRecipDesc *)calloc(SEND_RECIPIENT_SIZE, 1);
    char *noteText = (char *)calloc(SEND_NOTE_SIZE, 1);
    /* Without its buffers there is no form to offer; nothing is lost by not sending. */
    if (subject && recipients && noteText) {
        MapiMessage message = {};
        message.lpszSubject = subject;
        message.lpszNoteText = noteText;
        // No recipient is preset; with MAPI_DIALOG the user fills in the form.
        message.nRecipCount = 0;
        message.lpRecips = recipients;
        g_mapi.api.sendMail(g_session.handle, (ULONG_PTR)window, &message, MAPI_DIALOG, 0);
    }
    free(subject);
    free(recipients);
    free(noteText);
}

static void OnToggleTopMost(HWND window)
{
    // The check mark serves as the current state: it is flipped, stored in TopMost, and applied to
    // the window.
    bool nowTopMost = !IsMenuItemChecked(g_app.systemMenu, IDM_SYS_ON_TOP);
    SetCommandChecked(IDM_SYS_ON_TOP, nowTopMost);
    WriteLocalInt("TopMost", nowTopMost ? 1 : 0);
    SetTopMost(window, nowTopMost);
}

static void OnToggleIconVisible(HWND window)
{
    // Showing brings the window back as an icon, never as an open window. The flag is flipped only
    // after the window has changed.
    if (g_app.iconHidden) {
        ShowWindow(window, SW_SHOWMINIMIZED);
        SetCommandChecked(IDM_SYS_SHOW_ICON, true);
    } else {
        SetCommandChecked(IDM_SYS_SHOW_ICON, false);
        ShowWindow(window, SW_HIDE);
    }
    g_app.iconHidden = !g_app.iconHidden;
}

/* The read box and the check cycle share the message IDs, so a running cycle is stopped for
   the walk and started afresh after it. */
static void OnReadNewMessages(HWND window)
{
    // Without a session there is nothing to read.
    if (!g_session.loggedOn)
        return;
    // With no timer set, the walk runs directly, with no toggling around it.
    if (!g_check.checkTimerId) {
        ReadMessages(MAPI_UNREAD_ONLY, window, g_check.ids);
        return;
    }
    // Both toggles are posted, not sent, so the message loop handles them rather than this call.
    PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    // A top-most window loses that state for the walk and gets it back afterwards.
    if (IsMenuItemChecked(g_app.systemMenu, IDM_SYS_ON_TOP)) {
        SetTopMost(window, false);
        ReadMessages(MAPI_UNREAD_ONLY, window, g_check.ids);
        SetTopMost(window, true);
    } else {
        ReadMessages(MAPI_UNREAD_ONLY, window, g_check.ids);
    }
    PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
}

/* The view commands may come from any program while the cycle runs, and the cycle would move
   the message IDs under the walk (Delete removes the found message): it is stopped around it. */
static void OnViewMessages(HWND window, ULONG readMode)
{
    // Taken before the stop, so only a cycle that was running gets restarted.
    bool wasRunning = g_check.checkTimerId != 0;
    if (wasRunning)
        SendMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    ReadMessages(readMode, window, g_check.ids);
    // If the timer is set again after the walk, a toggle would stop it, so only a cycle that is
    // still stopped is toggled on.
    if (wasRunning && !g_check.checkTimerId)
        SendMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
}

// wParam is compared whole, so a command matches only when its high word is 0, as with a menu
// choice or the program's own posted commands. Anything else returns false and reaches
// DefWindowProc.
static bool OnCommand(HWND window, WPARAM command)
{
    switch (command) {
    case IDM_LOGON: OnLogOn(window); return true;
    case IDM_LOGOFF: OnLogOff(window); return true;
    case IDM_VIEW_NEW: OnViewMessages(window, MAPI_UNREAD_ONLY); return true;
    case IDM_VIEW_ALL: OnViewMessages(window, 0); return true;
    case IDM_RUN_MAIL: LaunchMailClient(); return true;
    case IDM_SEND_MAIL: OnSendMail(window); return true;
    case IDM_ENABLE_NOTIFY: ToggleNotification(window, g_settings.gotoProgman); return true;
    case IDM_ABOUT: RunAboutBox(window); return true;
    // Quits without the close handling: no goodbye sound, no log-off and no stop of the cycle.
    case IDM_EXIT: PostQuitMessage(0); return true;
    }
    return false;
}

// The session commands are posted as WM_COMMAND, so OnCommand runs them after this message
// returns.
static bool OnSysCommand(HWND window, WPARAM command)
{
    switch (command) {
    case IDM_SYS_RUN_MAIL: LaunchMailClient(); return true;
    case IDM_SYS_SEND_MESSAGE: PostMessageA(window, WM_COMMAND, IDM_SEND_MAIL, 1); return true;
    case IDM_SYS_SEND_FORM: LaunchFormsBrowser(); return true;
    case IDM_SYS_READ_NEW: OnReadNewMessages(window); return true;
    case IDM_SYS_ON_TOP: OnToggleTopMost(window); return true;
    case IDM_SYS_SHOW_ICON: OnToggleIconVisible(window); return true;
    case IDM_SYS_NOTIFY_ONOFF: PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1); return true;
    case IDM_SYS_OPTIONS: OpenOptionsDialog(window); return true;
    case IDM_SYS_ABOUT: RunAboutBox(window); return true;
    case IDM_SYS_LOGON: PostMessageA(window, WM_COMMAND, IDM_LOGON, 1); return true;
    case IDM_SYS_LOGOFF: PostMessageA(window, WM_COMMAND, IDM_LOGOFF, 1); return true;
    }
    return false;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    // Validates the window without drawing, so WM_PAINT does not keep coming.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_MOVE:
    case WM_SIZE:
        return 0;
    case WM_QUERYOPEN:
        return 0; /* the window stays an icon */
    case WM_CLOSE:
        OnClose(window);
        return 0;
    case WM_DESTROY:
        OnDestroy(window);
        return 0;
    case WM_COMMAND:
        // Commands that OnCommand does not handle go on to DefWindowProc.
        if (OnCommand(window, wParam))
            return 0;
        break;
    case WM_SYSCOMMAND:
        if (OnSysCommand(window, wParam))
            return 0;
        break;
    // A right click opens the options, and OpenOptionsDialog refuses a second dialog while one is
    // open.
    case WM_RBUTTONDOWN:
        OpenOptionsDialog(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
