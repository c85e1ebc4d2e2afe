/* SetZuradeIcon: the picture of the minimised main window, mail or no mail. */
#ifndef MAILVANE_ZURADE_ICON_H
#define MAILVANE_ZURADE_ICON_H
#include <windows.h>

#define ICON_MAIL "ZURADE"
#define ICON_NO_MAIL "ZURADENOMAIL"

/* Shows the named icon resource of the window's own module as the window's icon. */
void SetZuradeIcon(HWND window, const char *iconName);
#endif
