/* CenterDialog: places a dialog over a reference window, or in the middle of the screen. */
#ifndef MAILVANE_CENTER_DIALOG_H
#define MAILVANE_CENTER_DIALOG_H
#include <windows.h>
/* Centres window over reference when it then fits on the screen, else on the screen. */
void CenterDialog(HWND window, HWND reference);
#endif
