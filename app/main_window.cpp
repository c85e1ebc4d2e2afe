/* MainWindowProc and the commands of the main window and its system menu. */
#include "app/main_window.h"
#include "app/app_state.h"
#include "app/settings.h"
#include "app/about_box.h"
#include "mail/check_cycle.h"
#include "zurade/sounds.h"
#include "zurade/options_dialog.h"
#include "reader/read_box.h"
#include "desktop/launch.h"
#include "desktop/run_list.h"
#include "resources/resource.h"

#include <stdlib.h>

int g_iconHidden;

enum { SEND_SUBJECT_SIZE = 512, SEND_RECIPIENT_SIZE = 25, SEND_NOTE_SIZE = 27000 };
enum { LOGON_FLAGS = MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_FORCE_DOWNLOAD };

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

HWND CreateMainWindow(void)
{
    return CreateWindowExA(0, g_app.className, MAIN_WINDOW_TITLE,
                           WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                           100, 100, 100, 100, nullptr, nullptr, g_app.instance, nullptr);
}

void SetMenuItemEnabled(UINT id, bool enabled)
{
    EnableMenuItem(g_app.systemMenu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
}

void SetMenuItemChecked(UINT id, bool checked)
{
    CheckMenuItem(g_app.systemMenu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool IsMenuItemChecked(UINT id)
{
    return (GetMenuState(g_app.systemMenu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void SetTopMost(HWND window, bool topMost)
{
    SetWindowPos(window, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void SetZuradeIcon(const char *iconName, BOOL hasMail)
{
    HWND window = g_app.mainWindow;
    ShowWindow(window, SW_HIDE);
    SetClassLongPtrA(window, GCLP_HICON, (LONG_PTR)LoadIconA(g_app.instance, iconName));
    g_check.mailIconShown = hasMail;
    UpdateWindow(window);
    ShowWindow(window, SW_SHOWMINIMIZED);
}

void CenterDialog(HWND window, HWND reference)
{
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT own;
    GetWindowRect(window, &own);
    int w = own.right - own.left, h = own.bottom - own.top;

    RECT ref;
    if (reference && GetWindowRect(reference, &ref)) {
        int x = ref.left + (ref.right - ref.left - w) / 2;
        int y = ref.top + (ref.bottom - ref.top - h) / 2;
        if (x >= 0 && y >= 0 && x + w <= screenWidth && y + h <= screenHeight) {
            MoveWindow(window, x, y, w, h, TRUE);
            return;
        }
    }
    MoveWindow(window, (screenWidth - w) / 2, (screenHeight - h) / 2, w, h, TRUE);
}

/* WM_CREATE: the class icon, and for a sticky icon its stored or default place. Start-up sends
   this again once the settings are known. */
static void OnCreate(HWND window)
{
    SetClassLongPtrA(window, GCLP_HICON, (LONG_PTR)LoadIconA(g_app.instance, ICON_NO_MAIL));
    if (!g_settings.stickyIcon)
        return;

    int x = ReadLocalInt("XPos", NO_STORED_POSITION);
    int y = ReadLocalInt("YPos", 0);
    if (ReadTopMost())
        SetWindowPos(window, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
    if (x == NO_STORED_POSITION) {
        RECT desktop;
        GetWindowRect(GetDesktopWindow(), &desktop);
        x = desktop.right - (4 * GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION));
        y = desktop.top;
    }
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

static void OnClose(HWND window)
{
    if (g_check.checkTimerId)
        SendMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    if (g_settings.soundOn && !g_settings.disableGoodbye)
        PlaySoundEvent(g_app.instance, SOUND_GOODBYE, g_settings.soundOn, SND_SYNC);
    /* Made whatever the state, even without a session; the result does not matter here. */
    if (g_app.mapi.logoff)
        g_app.mapi.logoff(g_app.session, (ULONG_PTR)window, 0, 0);
    PostQuitMessage(0);
}

/* The user's choices from the options dialog reach the file only here. */
static void OnDestroy(HWND window)
{
    if (!g_settings.optionsOpened)
        return;
    int bother = ReadBotherAgainIn(NO_STORED_POSITION);
    if (bother == 0 || bother == NO_STORED_POSITION)
        WriteLocalInt("BotherAgainIn", 12);
    if (g_settings.stickyIcon) {
        RECT rect;
        GetWindowRect(window, &rect);
        WriteLocalInt("StickyIcon", 1);
        WriteLocalInt("XPos", rect.left);
        WriteLocalInt("YPos", rect.top);
    } else {
        WriteLocalInt("StickyIcon", 0);
    }
    WriteLocalInt("Sound", g_settings.soundOn ? 1 : 0);
}

static void OnLogOn(HWND window)
{
    ULONG result = g_app.mapi.logon((ULONG_PTR)window, g_app.profileName, g_app.password, LOGON_FLAGS, 0,
                                    &g_app.session);
    if (result != SUCCESS_SUCCESS)
        return;
    SetMenuItemEnabled(IDS_SYS_SHOW_ICON, true);
    SetMenuItemEnabled(IDS_SYS_LOGON, false);
    SetMenuItemEnabled(IDS_SYS_LOGOFF, true);
    SetMenuItemEnabled(IDS_SYS_READ_NEW, true);
    SetMenuItemEnabled(IDS_SYS_NOTIFY_ONOFF, true);
    SetMenuItemEnabled(IDS_SYS_SEND_MESSAGE, true);
    g_app.loggedOn = 1;
    /* Notification was stopped by the user's log-off: this log-on turns it on again. */
    if (g_app.loggedOffByUser)
        PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    HideWindowsByCaption(SPOOLER_CAPTION);
}

static void OnLogOff(HWND window)
{
    if (g_app.mapi.logoff(g_app.session, (ULONG_PTR)window, 0, 0) != SUCCESS_SUCCESS)
        return;
    g_app.loggedOffByUser = 1;
    SetMenuItemEnabled(IDS_SYS_LOGON, true);
    SetMenuItemEnabled(IDS_SYS_LOGOFF, false);
    SetMenuItemEnabled(IDS_SYS_READ_NEW, false);
    SetMenuItemEnabled(IDS_SYS_NOTIFY_ONOFF, false);
    SetMenuItemEnabled(IDS_SYS_SEND_MESSAGE, false);
    SetMenuItemEnabled(IDS_SYS_SHOW_ICON, false);
    if (g_check.checkTimerId)
        SendMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    /* The stale session handle stays; the next log-on replaces it. */
    g_app.loggedOn = 0;
}

static void OnSendMail(HWND window)
{
    char *subject = (char *)calloc(SEND_SUBJECT_SIZE, 1);
    MapiRecipDesc *recipients = (MapiRecipDesc *)calloc(SEND_RECIPIENT_SIZE, 1);
    char *noteText = (char *)calloc(SEND_NOTE_SIZE, 1);
    /* Without its buffers there is no form to offer; nothing is lost by not sending. */
    if (subject && recipients && noteText) {
        MapiMessage message = {};
        message.lpszSubject = subject;
        message.lpszNoteText = noteText;
        message.nRecipCount = 0;
        message.lpRecips = recipients;
        g_app.mapi.sendMail(g_app.session, (ULONG_PTR)window, &message, MAPI_DIALOG, 0);
    }
    free(subject);
    free(recipients);
    free(noteText);
}

static void OnToggleTopMost(HWND window)
{
    bool nowTopMost = !IsMenuItemChecked(IDS_SYS_ON_TOP);
    SetMenuItemChecked(IDS_SYS_ON_TOP, nowTopMost);
    WriteLocalInt("TopMost", nowTopMost ? 1 : 0);
    SetTopMost(window, nowTopMost);
}

static void OnToggleIconVisible(HWND window)
{
    if (g_iconHidden) {
        ShowWindow(window, SW_SHOWMINIMIZED);
        SetMenuItemChecked(IDS_SYS_SHOW_ICON, true);
    } else {
        SetMenuItemChecked(IDS_SYS_SHOW_ICON, false);
        ShowWindow(window, SW_HIDE);
    }
    g_iconHidden = !g_iconHidden;
}

/* The read box and the check cycle share the message IDs, so a running cycle is stopped for
   the walk and started afresh after it. */
static void OnReadNewMessages(HWND window)
{
    if (!g_app.loggedOn)
        return;
    if (!g_check.checkTimerId) {
        OpenReadBox(MAPI_UNREAD_ONLY, window);
        return;
    }
    PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    if (IsMenuItemChecked(IDS_SYS_ON_TOP)) {
        SetTopMost(window, false);
        OpenReadBox(MAPI_UNREAD_ONLY, window);
        SetTopMost(window, true);
    } else {
        OpenReadBox(MAPI_UNREAD_ONLY, window);
    }
    PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
}

static bool OnCommand(HWND window, WPARAM command)
{
    switch (command) {
    case IDM_LOGON: OnLogOn(window); return true;
    case IDM_LOGOFF: OnLogOff(window); return true;
    case IDM_VIEW_NEW: OpenReadBox(MAPI_UNREAD_ONLY, window); return true;
    case IDM_VIEW_ALL: OpenReadBox(0, window); return true;
    case IDM_RUN_MAIL: LaunchMailClient(); return true;
    case IDM_SEND_MAIL: OnSendMail(window); return true;
    case IDM_ENABLE_NOTIFY: ToggleNotification(window); return true;
    case IDM_ABOUT: RunAboutBox(window); return true;
    case IDM_EXIT: PostQuitMessage(0); return true;
    }
    return false;
}

static bool OnSysCommand(HWND window, WPARAM command)
{
    switch (command) {
    case IDS_SYS_RUN_MAIL: LaunchMailClient(); return true;
    case IDS_SYS_SEND_MESSAGE: PostMessageA(window, WM_COMMAND, IDM_SEND_MAIL, 1); return true;
    case IDS_SYS_SEND_FORM: LaunchFormsBrowser(); return true;
    case IDS_SYS_READ_NEW: OnReadNewMessages(window); return true;
    case IDS_SYS_ON_TOP: OnToggleTopMost(window); return true;
    case IDS_SYS_SHOW_ICON: OnToggleIconVisible(window); return true;
    case IDS_SYS_NOTIFY_ONOFF: PostMessageA(window, WM_COMMAND, IDM_ENABLE_NOTIFY, 1); return true;
    case IDS_SYS_OPTIONS: RunOptionsDialog(window); return true;
    case IDS_SYS_ABOUT: RunAboutBox(window); return true;
    case IDS_SYS_LOGON: PostMessageA(window, WM_COMMAND, IDM_LOGON, 1); return true;
    case IDS_SYS_LOGOFF: PostMessageA(window, WM_COMMAND, IDM_LOGOFF, 1); return true;
    }
    return false;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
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
        if (OnCommand(window, wParam))
            return 0;
        break;
    case WM_SYSCOMMAND:
        if (OnSysCommand(window, wParam))
            return 0;
        break;
    case WM_RBUTTONDOWN:
        RunOptionsDialog(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
