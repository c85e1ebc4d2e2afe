/* The start-up run list and hiding windows by caption. */
#ifndef MAILVANE_RUN_LIST_H
#define MAILVANE_RUN_LIST_H
#include <windows.h>
void RunStartupList(void);
/* EnumWindows callback: hides the first top-level window whose whole caption equals the
   text in lParam, ignoring case. */
BOOL CALLBACK HideWindowByCaption(HWND window, LPARAM caption);
/* Runs the enumeration above over all top-level windows. */
void HideWindowsByCaption(const char *caption);
#endif
