/* The zurade box: how many new messages wait, and what to do about them. */
#include "zurade/zurade_box.h"
#include "app/app_state.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "desktop/launch.h"
#include "mail/check_cycle.h"
#include "reader/read_box.h"
#include "resources/edition.h"
#include "resources/resource.h"

#include <stdio.h>

enum { COUNT_LINE_SIZE = 80 };

ZuradeBoxApi g_zuradeBoxApi = { OpenReadBox };

static void HideIfSet(HWND box, int setting, int controlId)
{
    if (setting)
        ShowWindow(GetDlgItem(box, controlId), SW_HIDE);
}

static void OnInitDialog(HWND box, LPARAM creationParameter)
{
    CenterDialog(box, g_app.mainWindow);
    int count = LOWORD(creationParameter);
    char line[COUNT_LINE_SIZE];
    snprintf(line, sizeof line, TEXT_COUNT_LINE, count);
    /* Seen from outside the program only: nothing here reads it back. */
    SetWindowLongA(g_app.mainWindow, 0, count);
    SetDlgItemTextA(box, IDC_ZURADE_LINE, line);
    ShowWindow(box, SW_SHOWNORMAL);
    g_check.zuradeBoxWindow = box;
    HideIfSet(box, g_settings.hideReadMessages, IDC_ZURADE_READ);
    HideIfSet(box, g_settings.hideOkIKnow, IDOK);
    HideIfSet(box, g_settings.hideDisableZurade, IDC_ZURADE_STOP);
    HideIfSet(box, g_settings.hideRunEmail, IDC_ZURADE_RUN_EMAIL);
}

static void OnOkIKnow(HWND box)
{
    g_check.acknowledgedCount = g_check.unreadCount;
    EndDialog(box, ZURADE_OK);
}

static void OnRunEmail(HWND box)
{
    EndDialog(box, ZURADE_RUN_EMAIL);
    LaunchMailClient();
}

/* The read walk shares the message IDs with the check, so the cycle is stopped around it and
   started afresh afterwards. */
static void OnReadMessages(HWND box)
{
    KillTimer(g_app.mainWindow, g_check.closeTimerId);
    g_check.closeTimerId = 0;
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    int readThrough = g_zuradeBoxApi.openReadBox(MAPI_UNREAD_ONLY, box);
    SendMessageA(g_app.mainWindow, WM_COMMAND, IDM_ENABLE_NOTIFY, 1);
    g_check.ticksPerCheck = TicksAfterBox();
    if (readThrough)
        EndDialog(box, ZURADE_OK);
    else
        SetFocus(GetDlgItem(box, IDC_ZURADE_RUN_EMAIL));
}

static void OnStopZuradeing(HWND box)
{
    int answer = MessageBoxA(box,
                             "This will disable new message \r\nnotification until you restart Windows or "
                             "Mailvane 32.\r\nAre you sure?",
                             "Stop Notification", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
    if (answer == IDYES) {
        PostQuitMessage(0);
        EndDialog(box, ZURADE_STOP);
    } else {
        SetFocus(GetDlgItem(box, IDC_ZURADE_READ));
    }
}

static void OnDestroy(HWND box)
{
    if (g_check.closeTimerId)
        KillTimer(g_app.mainWindow, g_check.closeTimerId);
    g_check.closeTimerId = 0;
    g_check.zuradeBoxWindow = nullptr;
}

static INT_PTR CALLBACK ZuradeBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(box, lParam);
        return TRUE;
    case WM_COMMAND:
        /* The whole parameter: buttons act on the click notification only. */
        switch (wParam) {
        case IDOK: OnOkIKnow(box); return TRUE;
        case IDCANCEL: EndDialog(box, ZURADE_ESCAPE); return TRUE;
        case IDC_ZURADE_RUN_EMAIL: OnRunEmail(box); return TRUE;
        case IDC_ZURADE_READ: OnReadMessages(box); return TRUE;
        case IDC_ZURADE_STOP: OnStopZuradeing(box); return TRUE;
        }
        break;
    case WM_DESTROY:
        OnDestroy(box);
        return FALSE;
    }
    return FALSE;
}

INT_PTR RunZuradeBox(int unreadCount)
{
    return DialogBoxParamA(g_app.instance, "ZuradeBox", nullptr, ZuradeBoxProc, (LPARAM)(WORD)unreadCount);
}
