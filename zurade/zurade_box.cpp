/* The zurade box: how many new messages wait, and what to do about them. */
#include "zurade/zurade_box.h"
#include "resources/edition.h"
#include "resources/resource.h"
#include "winutil/center_dialog.h"

#include <stdio.h>

// Room for the formatted count line; snprintf cuts a longer line short rather than writing past
// it.
enum { COUNT_LINE_SIZE = 80 };

// Returns the request OnInitDialog stored in the window, so every handler below works on the
// caller's own struct.
static ZuradeRequest &RequestOf(HWND box)
{
    return *(ZuradeRequest *)GetWindowLongPtrA(box, DWLP_USER);
}

// Any non-zero setting hides the control, while zero leaves it as the dialog template has it.
static void HideIfSet(HWND box, int setting, int controlId)
{
    if (setting)
        ShowWindow(GetDlgItem(box, controlId), SW_HIDE);
}

void ShowZuradeCount(HWND box, int count)
{
    ZuradeRequest &request = RequestOf(box);
    // Kept in the request so the caller still holds the last count shown after the box ends.
    request.unreadCount = count;
    /* The whole count: a large inbox must not wrap to a small number. */
    char line[COUNT_LINE_SIZE];
    snprintf(line, sizeof line, TEXT_COUNT_LINE, count);
    /* Seen from outside the program only: nothing here reads it back. */
    SetWindowLongA(request.mainWindow, 0, count);
    SetDlgItemTextA(box, IDC_ZURADE_LINE, line);
}

static void OnInitDialog(HWND box, ZuradeRequest &request)
{
    // Must come first: ShowZuradeCount, two lines down, reads the request back through this window
    // value.
    SetWindowLongPtrA(box, DWLP_USER, (LONG_PTR)&request);
    CenterDialog(box, request.mainWindow);
    ShowZuradeCount(box, request.unreadCount);
    ShowWindow(box, SW_SHOWNORMAL);
    // Lets the caller reach the open box, for example to call ShowZuradeCount; OnDestroy clears it
    // again.
    if (request.openBox)
        *request.openBox = box;
    HideIfSet(box, request.hideReadMessages, IDC_ZURADE_READ);
    HideIfSet(box, request.hideOkIKnow, IDOK);
    HideIfSet(box, request.hideDisableZurade, IDC_ZURADE_STOP);
    HideIfSet(box, request.hideRunEmail, IDC_ZURADE_RUN_EMAIL);
}

static void OnOkIKnow(HWND box)
{
    RequestOf(box).acknowledged = true;
    EndDialog(box, ZURADE_OK);
}

static void OnRunEmail(HWND box)
{
    // EndDialog only marks the box to end, so the mail client is started before the window goes
    // away.
    EndDialog(box, ZURADE_RUN_EMAIL);
    RequestOf(box).runMailClient();
}

static void OnReadMessages(HWND box)
{
    // When not every message was read, the box stays open with focus on "Run eMail".
    if (RequestOf(box).readMessages(box))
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
        // Ends the thread's message loop, which stops notification; the box still returns
        // ZURADE_STOP.
        PostQuitMessage(0);
        EndDialog(box, ZURADE_STOP);
    } else {
        SetFocus(GetDlgItem(box, IDC_ZURADE_READ));
    }
}

static void OnDestroy(HWND box)
{
    // Read directly and checked for null; clearing openBox keeps the caller from using a destroyed
    // window.
    ZuradeRequest *request = (ZuradeRequest *)GetWindowLongPtrA(box, DWLP_USER);
    if (request && request->openBox)
        *request->openBox = nullptr;
}

static INT_PTR CALLBACK ZuradeBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(box, *(ZuradeRequest *)lParam);
        return TRUE;
    case WM_COMMAND:
        /* The whole parameter: buttons act on the click notification only. */
        switch (wParam) {
        case IDOK: OnOkIKnow(box); return TRUE;
        // Escape ends the box without setting acknowledged.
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

INT_PTR RunZuradeBox(ZuradeRequest &request)
{
    // No owner window; lParam carries the request to WM_INITDIALOG.
    return DialogBoxParamA(request.instance, "ZuradeBox", nullptr, ZuradeBoxProc, (LPARAM)&request);
}
