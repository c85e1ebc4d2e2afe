// Shows one of the edition's dialog templates with sample contents, for a screenshot:
//   show_dialog NAME SECONDS RECT-FILE
// It writes the dialog's screen rectangle ("left top right bottom") to RECT-FILE once the dialog
// is drawn, and closes the dialog after SECONDS.
#include "resources/edition.h"
#include "resources/resource.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *g_rectFile;
static UINT g_seconds;

// What the program would have put in the dialog by the time a user sees it.
static void FillWithSamples(HWND dialog, const char *name)
{
    char text[512];
    if (lstrcmpiA(name, "ZuradeBox") == 0) {
        snprintf(text, sizeof text, TEXT_COUNT_LINE, 3);
        SetDlgItemTextA(dialog, IDC_ZURADE_LINE, text);
    } else if (lstrcmpiA(name, "ZuradeOptions") == 0) {
        SetDlgItemTextA(dialog, IDC_OPTIONS_MINUTES, "4");
        CheckDlgButton(dialog, IDC_OPTIONS_SOUND, BST_CHECKED);
        SetDlgItemTextA(dialog, IDC_OPTIONS_WAVE, "CHIMES.WAV");
    }
}

static INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        FillWithSamples(dialog, (const char *)lParam);
        ShowWindow(dialog, SW_SHOWNORMAL);
        SetTimer(dialog, 1, 1000, nullptr);           // drawn by then
        SetTimer(dialog, 2, g_seconds * 1000, nullptr); // time to close
        return TRUE;
    case WM_TIMER:
        if (wParam == 1) {
            KillTimer(dialog, 1);
            RECT rect;
            GetWindowRect(dialog, &rect);
            FILE *file = fopen(g_rectFile, "w");
            if (file) {
                fprintf(file, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
                fclose(file);
            }
        } else {
            EndDialog(dialog, 0);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    g_seconds = (UINT)atoi(argv[2]);
    g_rectFile = argv[3];
    return DialogBoxParamA(GetModuleHandleA(nullptr), argv[1], nullptr, SampleProc, (LPARAM)argv[1]) == -1;
}
