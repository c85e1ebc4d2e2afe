/* The start-up run list and hiding windows by caption. */
#ifndef MAILVANE_RUN_LIST_H
#define MAILVANE_RUN_LIST_H
#include <windows.h>
/* Starts the RUN commands of [EXECUTEHIDDEN] and [EXECUTE] of the local, then the shared
   settings file, and hides the window named by the shared file's [HIDEALSO] CAPTION. */
void RunStartupList(const char *localFile, const char *sharedFile);
/* EnumWindows callback: hides the first top-level window whose whole caption equals the
   text in lParam, ignoring case. */
BOOL CALLBACK HideWindowByCaption(HWND window, LPARAM caption);
/* Runs the enumeration above over all top-level windows. */
void HideWindowsByCaption(const char *caption);
#endif
