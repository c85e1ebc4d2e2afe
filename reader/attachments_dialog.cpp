/* The dialog Attachments: the attachments of the message shown, to view or save. */
#include "reader/attachments.h"
#include "reader/message_text.h"
#include "resources/resource.h"
#include "winutil/center_dialog.h"

#include <string.h>

/* Posted to itself at the end of start-up. */
enum { WM_ATTACHMENTS_SHOWN = WM_USER + 10 };

static const MapiMessage &MessageOf(HWND dialog)
{
    return *(const MapiMessage *)GetWindowLongPtrA(dialog, DWLP_USER);
}

static BOOL OnInitDialog(HWND dialog, const MapiMessage &message)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)&message);
    CenterDialog(dialog, GetDesktopWindow());
    PostMessageA(dialog, WM_ATTACHMENTS_SHOWN, 0, 0);
    return TRUE;
}

/* In the message's order, unsorted, each entry knowing its attachment; OLE objects, whose
   temporary files the store names ".OLE", are left out. */
static void OnShown(HWND dialog)
{
    const MapiMessage &message = MessageOf(dialog);
    HWND list = GetDlgItem(dialog, IDC_ATTACH_LIST);
    for (ULONG i = 0; i < AttachmentCount(message); i++) {
        const MapiFileDesc &file = message.lpFiles[i];
        if (file.lpszPathName && strstr(file.lpszPathName, ".OLE"))
            continue;
        LRESULT entry = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)(file.lpszFileName ? file.lpszFileName : ""));
        SendMessageA(list, LB_SETITEMDATA, entry, i);
        SendMessageA(list, LB_SETCURSEL, 0, 0);
    }
}

/* The attachment of a list entry, or none. */
static const MapiFileDesc *AttachmentOfEntry(HWND dialog, LRESULT entry)
{
    const MapiMessage &message = MessageOf(dialog);
    if (entry == LB_ERR)
        return nullptr;
    LRESULT index = SendDlgItemMessageA(dialog, IDC_ATTACH_LIST, LB_GETITEMDATA, entry, 0);
    return index >= 0 && (ULONG)index < AttachmentCount(message) ? &message.lpFiles[index] : nullptr;
}

static const MapiFileDesc *SelectedAttachment(HWND dialog)
{
    return AttachmentOfEntry(dialog, SendDlgItemMessageA(dialog, IDC_ATTACH_LIST, LB_GETCURSEL, 0, 0));
}

static void OnView(HWND dialog)
{
    if (const MapiFileDesc *attachment = SelectedAttachment(dialog))
        ViewAttachment(dialog, *attachment);
}

/* Each one reports its own failure; the others are opened all the same. */
static void OnViewAll(HWND dialog)
{
    LRESULT count = SendDlgItemMessageA(dialog, IDC_ATTACH_LIST, LB_GETCOUNT, 0, 0);
    for (LRESULT entry = 0; entry < count; entry++)
        if (const MapiFileDesc *attachment = AttachmentOfEntry(dialog, entry))
            ViewAttachment(dialog, *attachment);
}

static void OnSave(HWND dialog)
{
    if (const MapiFileDesc *attachment = SelectedAttachment(dialog))
        SaveAttachment(*attachment);
}

static INT_PTR CALLBACK AttachmentsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog, *(const MapiMessage *)lParam);
    case WM_ATTACHMENTS_SHOWN:
        OnShown(dialog);
        return TRUE;
    case WM_COMMAND:
        /* The whole parameter: a double click in the list does nothing, View must be pressed. */
        switch (wParam) {
        case IDC_ATTACH_VIEW: OnView(dialog); return TRUE;
        case IDC_ATTACH_VIEW_ALL: OnViewAll(dialog); return TRUE;
        case IDC_ATTACH_SAVE: OnSave(dialog); return TRUE;
        case IDOK:
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
        }
        break;
    }
    return FALSE;
}

void RunAttachmentsDialog(HINSTANCE instance, HWND owner, const MapiMessage &message)
{
    DialogBoxParamA(instance, "Attachments", owner, AttachmentsProc, (LPARAM)&message);
}
