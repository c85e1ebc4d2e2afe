/* The main window: an icon whose system menu carries the program's commands. */
#ifndef MAILVANE_MAIN_WINDOW_H
#define MAILVANE_MAIN_WINDOW_H

#include <windows.h>

#define ICON_MAIL "ZURADE"
#define ICON_NO_MAIL "ZURADENOMAIL"
#define SPOOLER_CAPTION "MS Mail32 Spooler (auto)"

enum { MAIN_WINDOW_EXTRA = 6 };

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ATOM RegisterMainWindowClass(void);
HWND CreateMainWindow(void);

void SetZuradeIcon(const char *iconName, BOOL hasMail);
/* The system menu's item states and the window's place in the top-most band. */
void SetMenuItemEnabled(UINT id, bool enabled);
void SetMenuItemChecked(UINT id, bool checked);
bool IsMenuItemChecked(UINT id);
void SetTopMost(HWND window, bool topMost);
void CenterDialog(HWND window, HWND reference);
/* Whether the user has hidden the icon with "Show Mailvane Icon on Screen". */
extern int g_iconHidden;

#endif
