/* The About box. */
#ifndef MAILVANE_ABOUT_BOX_H
#define MAILVANE_ABOUT_BOX_H
#include <windows.h>
void RunAboutBox(HWND owner);
#endif
