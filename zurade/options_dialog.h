/* The options dialog. */
#ifndef MAILVANE_OPTIONS_DIALOG_H
#define MAILVANE_OPTIONS_DIALOG_H
#include <windows.h>
void RunOptionsDialog(HWND owner);
#endif
