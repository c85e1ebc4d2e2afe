/* CenterDialog: places a dialog over a reference window, or in the middle of the screen. */
#include "winutil/center_dialog.h"

void CenterDialog(HWND window, HWND reference)
{
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT own;
    GetWindowRect(window, &own);
    int w = own.right - own.left, h = own.bottom - own.top;

    RECT ref;
    if (reference && GetWindowRect(reference, &ref)) {
        int x = ref.left + (ref.right - ref.left - w) / 2;
        int y = ref.top + (ref.bottom - ref.top - h) / 2;
        if (x >= 0 && y >= 0 && x + w <= screenWidth && y + h <= screenHeight) {
            MoveWindow(window, x, y, w, h, TRUE);
            return;
        }
    }
    MoveWindow(window, (screenWidth - w) / 2, (screenHeight - h) / 2, w, h, TRUE);
}
