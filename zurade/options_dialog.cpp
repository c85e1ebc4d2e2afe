/* The options dialog (minutes between checks, sticky icon, sound, wave file, start-up group,
   new mail announced at once). */
#include "zurade/options_dialog.h"
#include "resources/resource.h"
#include "winutil/center_dialog.h"

#include <stdio.h>
#include <stdlib.h>

enum { MINUTES_TEXT_SIZE = 16 };

/* The open dialog: its request and what it notices on its own. */
struct OptionsDialog {
    OptionsRequest *request;
    bool waveChanged;
};

static OptionsDialog &DialogOf(HWND dialog)
{
    return *(OptionsDialog *)GetWindowLongPtrA(dialog, DWLP_USER);
}

/* The two low bits of a box's state are its check state. */
static UINT CheckStateOf(HWND dialog, int id)
{
    return (UINT)SendDlgItemMessageA(dialog, id, BM_GETSTATE, 0, 0) & 3;
}

static void OnInitDialog(HWND dialog, OptionsDialog &state)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)&state);
    OptionsRequest &request = *state.request;
    state.waveChanged = false;

    /* Whole minutes, rounded down, of the value as the file holds it. */
    char minutes[MINUTES_TEXT_SIZE];
    snprintf(minutes, sizeof minutes, "%d", (int)((unsigned)request.storedBotherAgainIn / TICKS_PER_MINUTE));
    SetDlgItemTextA(dialog, IDC_OPTIONS_MINUTES, minutes);
    if (*request.soundOn)
        CheckDlgButton(dialog, IDC_OPTIONS_SOUND, BST_CHECKED);
    if (request.waveFile[0])
        SetDlgItemTextA(dialog, IDC_OPTIONS_WAVE, request.waveFile);
    if (*request.stickyIcon)
        CheckDlgButton(dialog, IDC_OPTIONS_STICKY, BST_CHECKED);
    if (request.storedAnnounceAtOnce)
        CheckDlgButton(dialog, IDC_OPTIONS_ANNOUNCE, BST_CHECKED);
    CenterDialog(dialog, GetDesktopWindow());
    if (!request.installInStartup)
        EnableWindow(GetDlgItem(dialog, IDC_OPTIONS_STARTUP), FALSE);
    *request.optionsOpened = 1;
}

static void OnSound(HWND dialog)
{
    OptionsRequest &request = *DialogOf(dialog).request;
    bool nowOn = CheckStateOf(dialog, IDC_OPTIONS_SOUND) == BST_UNCHECKED;
    CheckDlgButton(dialog, IDC_OPTIONS_SOUND, nowOn ? BST_CHECKED : BST_UNCHECKED);
    *request.soundOn = nowOn ? 1 : 0;
}

/* Follows the setting rather than the box. */
static void OnStickyIcon(HWND dialog)
{
    OptionsRequest &request = *DialogOf(dialog).request;
    bool nowSticky = *request.stickyIcon == 0;
    CheckDlgButton(dialog, IDC_OPTIONS_STICKY, nowSticky ? BST_CHECKED : BST_UNCHECKED);
    *request.stickyIcon = nowSticky ? 1 : 0;
}

/* Once installed, the box stays checked and further clicks do nothing until the dialog is
   opened again. */
static void OnAddToStartup(HWND dialog)
{
    if (CheckStateOf(dialog, IDC_OPTIONS_STARTUP) != BST_UNCHECKED)
        return;
    if (DialogOf(dialog).request->installInStartupGroup()) {
        MessageBoxA(dialog, "Mailvane 32 has been installed in Startup Group!", "Mailvane",
                    MB_OK | MB_ICONINFORMATION);
        CheckDlgButton(dialog, IDC_OPTIONS_STARTUP, BST_CHECKED);
    } else {
        MessageBoxA(dialog, "Mailvane 32 could not be installed in Startup Group!", "Mailvane",
                    MB_OK | MB_ICONERROR);
    }
}

/* OK and Escape alike. Only a number above 0 changes the interval; the wave file is handed
   back only when it was touched and differs other than in case. */
static void OnClose(HWND dialog)
{
    OptionsDialog &state = DialogOf(dialog);
    OptionsRequest &request = *state.request;

    char minutesText[OPTIONS_MINUTES_SIZE] = "";
    GetDlgItemTextA(dialog, IDC_OPTIONS_MINUTES, minutesText, OPTIONS_MINUTES_SIZE);
    int minutes = atoi(minutesText);
    request.botherAgainIn = minutes > 0 ? minutes * TICKS_PER_MINUTE : 0;

    char wave[OPTIONS_WAVE_SIZE] = {};
    GetDlgItemTextA(dialog, IDC_OPTIONS_WAVE, wave, OPTIONS_WAVE_SIZE);
    request.waveFileChanged = state.waveChanged && lstrcmpiA(wave, request.waveFile) != 0;
    if (request.waveFileChanged)
        lstrcpynA(request.waveFileEntered, wave, OPTIONS_WAVE_SIZE);
    request.announceAtOnce = IsDlgButtonChecked(dialog, IDC_OPTIONS_ANNOUNCE) == BST_CHECKED;
    EndDialog(dialog, 1);
}

static INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, *(OptionsDialog *)lParam);
        return TRUE;
    case WM_COMMAND:
        /* Nothing to act on before the dialog has its state. */
        if (!GetWindowLongPtrA(dialog, DWLP_USER))
            return FALSE;
        /* Whatever the wave-file box reports counts as a change. */
        if (LOWORD(wParam) == IDC_OPTIONS_WAVE) {
            DialogOf(dialog).waveChanged = true;
            return FALSE;
        }
        /* The whole parameter: buttons act on the click notification only. */
        switch (wParam) {
        case IDOK:
        case IDCANCEL: OnClose(dialog); return TRUE;
        case IDC_OPTIONS_SOUND: OnSound(dialog); break;
        case IDC_OPTIONS_STICKY: OnStickyIcon(dialog); break;
        case IDC_OPTIONS_STARTUP: OnAddToStartup(dialog); break;
        }
        return FALSE;
    }
    return FALSE;
}

INT_PTR RunOptionsDialog(OptionsRequest &request)
{
    OptionsDialog state = { &request, false };
    request.botherAgainIn = 0;
    request.waveFileChanged = false;
    request.waveFileEntered[0] = '\0';
    request.announceAtOnce = request.storedAnnounceAtOnce;
    return DialogBoxParamA(request.instance, "ZuradeOptions", request.owner, OptionsDialogProc, (LPARAM)&state);
}
