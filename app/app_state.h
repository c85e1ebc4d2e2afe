/* AppState: the program-wide facts of the running program, written by app/ only. */
#ifndef MAILVANE_APP_STATE_H
#define MAILVANE_APP_STATE_H

#include <windows.h>

enum {
    CLASS_NAME_SIZE = 32,
    PROFILE_NAME_SIZE = 128,
    PASSWORD_SIZE = 128,
    SHARED_PATH_SIZE = 48
};

struct AppState {
    HINSTANCE instance;
    HWND mainWindow;
    HMENU systemMenu;
    char className[CLASS_NAME_SIZE];
    char profileName[PROFILE_NAME_SIZE];
    char password[PASSWORD_SIZE];
    char sharedSettingsPath[SHARED_PATH_SIZE];
    int languageNumber;
    int loggedOffByUser;
    int iconHidden; /* the user hid the icon with "Show Mailvane Icon on Screen" */
};

extern AppState g_app;

/* The record as the program starts with it: zeroed, with the edition's language number. */
void ResetAppState(void);

#define MAIN_CLASS_NAME "Mailvane NT 3.62"
#define MAIN_WINDOW_TITLE "Mailvane 32"
#define LOCAL_SETTINGS_FILE "ZURADE.INI"
#define SHARED_SETTINGS_NAME "redizoru.ini"
#define MAIL_CLIENT_SETTINGS_FILE "MSMAIL.INI"

#endif
