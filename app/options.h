/* The options dialog as the program runs it. */
#ifndef MAILVANE_OPTIONS_H
#define MAILVANE_OPTIONS_H
#include <windows.h>
/* Opens the dialog owned by the main window and keeps what the user chose. */
void OpenOptionsDialog(HWND mainWindow);
#endif
