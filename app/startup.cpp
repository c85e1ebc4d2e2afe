/* Start-up, the message loop and shutdown. */
#include "app/startup.h"
#include "app/app_state.h"
#include "app/command_line.h"
#include "app/cycle_hooks.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/system_menu.h"
#include "desktop/run_list.h"
#include "mail/check_cycle.h"
#include "resources/resource.h"
#include "winutil/menu_items.h"
#include "winutil/top_most.h"

#include <string.h>

enum { SERVER_PATH_LIMIT = 35, FORMS_CACHE_LIMIT = 35, CUSTOM_COMMAND_SIZE = 128, MESSAGE_SIZE = 128 };

/* WIN.INI [Mail] MAPI: only its first character is kept, and "0" (or a missing key) fails. */
static bool IsMailConfigured(void)
{
    char mapi[2];
    GetProfileStringA("Mail", "MAPI", "0", mapi, sizeof mapi);
    return mapi[0] != '0';
}

void LocateSharedSettings(void)
{
    char serverPath[SERVER_PATH_LIMIT] = "";
    GetPrivateProfileStringA("Microsoft Mail", "ServerPath", "", serverPath, SERVER_PATH_LIMIT,
                             MAIL_CLIENT_SETTINGS_FILE);
    if (!serverPath[0]) {
        lstrcpynA(g_app.sharedSettingsPath, "M:" SHARED_SETTINGS_NAME, SHARED_PATH_SIZE);
        return;
    }
    /* 34 characters, a backslash and the file name fit the path buffer exactly. */
    size_t length = strlen(serverPath);
    lstrcpynA(g_app.sharedSettingsPath, serverPath, SHARED_PATH_SIZE);
    if (serverPath[length - 1] != '\\')
        strcat(g_app.sharedSettingsPath, "\\");
    strcat(g_app.sharedSettingsPath, SHARED_SETTINGS_NAME);
}

static void RegisterMailClientEntry(const char *key, const char *value)
{
    char stored[CUSTOM_COMMAND_SIZE] = "";
    GetPrivateProfileStringA("Custom Commands", key, "", stored, CUSTOM_COMMAND_SIZE, MAIL_CLIENT_SETTINGS_FILE);
    if (lstrcmpiA(stored, value) != 0)
        WritePrivateProfileStringA("Custom Commands", key, value, MAIL_CLIENT_SETTINGS_FILE);
}

void RegisterMailClientEntries(void)
{
    RegisterMailClientEntry("NoteSep", NOTESEP_ENTRY);
    RegisterMailClientEntry("Vivire", VIVIRE_ENTRY);
}

static void EnableFormsItemWhenInstalled(void)
{
    char formsCache[FORMS_CACHE_LIMIT] = "";
    if (GetPrivateProfileStringA("Custom Commands", "E-Form Cache", "", formsCache, FORMS_CACHE_LIMIT,
                                 MAIL_CLIENT_SETTINGS_FILE) > 0)
        SetMenuItemEnabled(g_app.systemMenu, IDM_SYS_SEND_FORM, true);
}

static void ShowStartupError(const char *text, const char *caption, UINT icon)
{
    /* No usable main window exists yet. */
    MessageBoxA(GetDesktopWindow(), text, caption, icon);
}

int StartMailvane(HINSTANCE instance, HINSTANCE previous, const char *commandLine)
{
    if (previous)
        return EXIT_NORMAL;
    if (!IsMailConfigured()) {
        ShowStartupError("Microsoft Mail Client Software version 3.x or WFWG Mail has NOT been installed "
                         "properly.  MAPI=1 missing from [MAIL] section in win.ini file.",
                         "Cannot start Mailvane 32", MB_ICONERROR);
        return EXIT_NORMAL;
    }

    lstrcpynA(g_app.className, MAIN_CLASS_NAME, CLASS_NAME_SIZE);
    g_app.instance = instance;
    RegisterMainWindowClass(); /* a failure shows as a missing window below */
    SetCycleHooks(ProgramCycleHooks());
    g_app.mainWindow = CreateMainWindow();

    if (LoadMapi() != LOADMAPI_OK) {
        ShowStartupError("Microsoft eMail (MAPI) is NOT installed and/or cannot be initialized.",
                         "Cannot Use Mailvane 32", MB_ICONERROR);
        return EXIT_NO_MAPI;
    }
    if (!g_app.mainWindow) {
        char text[MESSAGE_SIZE] = "";
        LoadStringA(g_app.instance, IDS_WINDOW_FAILED, text, MESSAGE_SIZE);
        ShowStartupError(text, "Cannot create zurade main window", MB_ICONWARNING);
        return EXIT_NO_WINDOW;
    }

    g_app.password[0] = g_app.profileName[0] = g_app.sharedSettingsPath[0] = '\0';
    LocateSharedSettings();
    if (!SplitCommandLine(commandLine, g_app.profileName, g_app.password))
        LookUpPassword(g_app.profileName, g_app.password);
    RegisterMailClientEntries();
    BuildSystemMenu();
    if (ReadTopMost()) {
        SetMenuItemChecked(g_app.systemMenu, IDM_SYS_ON_TOP, true);
        SetTopMost(g_app.mainWindow, true);
    }
    ReadStartupSettings();
    EnableFormsItemWhenInstalled();
    SetMenuItemChecked(g_app.systemMenu, IDM_SYS_SHOW_ICON, true);
    ShowWindow(g_app.mainWindow, SW_SHOWMINIMIZED);
    UpdateWindow(g_app.mainWindow);
    /* The creation handling ran before the settings were read; run it again for a sticky icon. */
    if (g_settings.stickyIcon)
        SendMessageA(g_app.mainWindow, WM_CREATE, 0, 0);
    ReadSoundSetting();
    RunStartupList(LOCAL_SETTINGS_FILE, g_app.sharedSettingsPath);
    /* Logs on and starts the check cycle as the first thing the loop does. */
    PostMessageA(g_app.mainWindow, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    return STARTUP_RUNNING;
}

int RunMessageLoop(void)
{
    MSG msg;
    /* GetMessage's -1 (an error) must not be taken for a message. */
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0 && got != -1) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return got == 0 ? (int)msg.wParam : EXIT_NORMAL;
}

int ShutDownMailvane(int quitCode)
{
    /* Destroying the window runs its destroy handling, which stores the choices made in the
       options dialog; left to the process's end they would be lost. */
    if (g_app.mainWindow && IsWindow(g_app.mainWindow))
        DestroyWindow(g_app.mainWindow);
    UnloadMapi();
    UnregisterClassA(g_app.className, g_app.instance);
    return quitCode;
}

int RunMailvane(HINSTANCE instance, HINSTANCE previous, const char *commandLine)
{
    int code = StartMailvane(instance, previous, commandLine);
    if (code != STARTUP_RUNNING)
        return code;
    return ShutDownMailvane(RunMessageLoop());
}
