/* SetZuradeIcon: the picture of the minimised main window, mail or no mail. */
#include "winutil/zurade_icon.h"

void SetZuradeIcon(HWND window, const char *iconName)
{
    HINSTANCE instance = (HINSTANCE)GetWindowLongPtrA(window, GWLP_HINSTANCE);
    /* Hidden while the class icon changes, so the icon is redrawn with the new picture. */
    ShowWindow(window, SW_HIDE);
    SetClassLongPtrA(window, GCLP_HICON, (LONG_PTR)LoadIconA(instance, iconName));
    UpdateWindow(window);
    ShowWindow(window, SW_SHOWMINIMIZED);
}
