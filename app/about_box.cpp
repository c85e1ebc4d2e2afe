/* The About box: a line of text and an Ok button, centred over the main window. */
#include "app/about_box.h"
#include "app/app_state.h"
#include "winutil/center_dialog.h"

static INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        CenterDialog(dialog, g_app.mainWindow);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void RunAboutBox(HWND owner)
{
    DialogBoxParamA(g_app.instance, "AboutBox", owner, AboutBoxProc, 0);
}
