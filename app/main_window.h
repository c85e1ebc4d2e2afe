/* The main window: an icon whose system menu carries the program's commands. */
#ifndef MAILVANE_MAIN_WINDOW_H
#define MAILVANE_MAIN_WINDOW_H

#include <windows.h>

#define SPOOLER_CAPTION "MS Mail32 Spooler (auto)"

enum { MAIN_WINDOW_EXTRA = 6 };

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ATOM RegisterMainWindowClass(void);
HWND CreateMainWindow(void);

#endif
