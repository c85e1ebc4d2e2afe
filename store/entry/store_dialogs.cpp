/* The log-on box and the send form. */
#include "store/entry/store_dialogs.h"
#include "store/platform/platform.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <commdlg.h>

#include <vector>

void ShowServerAlerts(HWND parent, const std::vector<std::string> &alerts)
{
    for (const auto &alert : alerts)
        StoreMessageBox(parent, alert, IDS_ALERT_CAPTION, MB_OK | MB_ICONINFORMATION);
}

// --- Log-on box ----------------------------------------------------------------------------------

static INT_PTR CALLBACK LogonBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read from DWLP_USER on every message. WM_INITDIALOG stores the caller's LogonRecord there,
    // and the record stays on RunLogonBox's caller's stack for the whole modal run.
    LogonRecord *record = (LogonRecord *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        record = (LogonRecord *)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)record);
        HWND combo = GetDlgItem(dialog, IDC_LOGON_PROFILE);
        for (const auto &name : record->profileNames)
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)name.c_str());
        // Setting the window text of the combo fills its edit part, so a profile name that is not
        // in profileNames still shows.
        SetWindowTextA(combo, record->profile.c_str());
        // With profileFixed the combo is disabled, and the person can change only the password.
        EnableWindow(combo, !record->profileFixed);
        SetDlgItemTextA(dialog, IDC_LOGON_STATUS, record->status.c_str());
        // Focus goes to the password when the profile is already known, and to the profile combo
        // when it is empty and may be chosen.
        SetFocus(GetDlgItem(dialog, record->profileFixed || !record->profile.empty() ? IDC_LOGON_PASSWORD
                                                                                      : IDC_LOGON_PROFILE));
        // Returning FALSE after SetFocus keeps the dialog manager from moving the focus to the
        // first control.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The record is written back only on OK; Cancel leaves profile and password as the
            // caller gave them.
            record->profile = ControlText(dialog, IDC_LOGON_PROFILE);
            record->password = ControlText(dialog, IDC_LOGON_PASSWORD);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

bool RunLogonBox(HWND parent, LogonRecord &record)
{
    // The record's address travels as lParam to WM_INITDIALOG of the "STORELOGON" template, and
    // only the IDOK result counts as true.
    return StoreDialogBox(parent, "STORELOGON", LogonBoxProc, (LPARAM)&record) ==
           IDOK;
}

// --- Send form -----------------------------------------------------------------------------------

static void FillFileList(HWND dialog, const SendFormRecord &record)
{
    HWND list = GetDlgItem(dialog, IDC_SEND_FILES);
    // The list is emptied and refilled from record.files, so list index i is always file i, which
    // the Remove handler relies on.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const auto &file : record.files)
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)file.name.c_str());
    // Remove is enabled only while at least one file is attached.
    EnableWindow(GetDlgItem(dialog, IDC_SEND_REMOVE), !record.files.empty());
}

static void AttachChosenFile(HWND dialog, SendFormRecord &record)
{
    char path[MAX_PATH * 4] = "";
    // The filter is pairs of NUL-terminated strings ended by an empty one; std::string keeps the
    // embedded NULs and c_str adds the final terminator.
    std::string filter = StoreText(IDS_SEND_ALL_FILES) + '\0' + "*.*" + '\0';
    OPENFILENAMEA choice = {};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = dialog;
    choice.lpstrFilter = filter.c_str();
    choice.lpstrFile = path;
    // nMaxFile counts characters, which for the A function are the bytes of path.
    choice.nMaxFile = sizeof path;
    choice.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&choice))
        return;
    // The full path is kept for reading the file, and its base name is what the list and the
    // recipient see.
    record.files.push_back(FormFile{ path, BaseNameOf(path) });
    FillFileList(dialog, record);
}

static INT_PTR CALLBACK SendFormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    SendFormRecord *record = (SendFormRecord *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        record = (SendFormRecord *)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)record);
        SendDlgItemMessageA(dialog, IDC_SEND_TEXT, EM_LIMITTEXT, 0, 0); /* no 32 KB cap on the text */
        SetDlgItemTextA(dialog, IDC_SEND_TO, record->to.c_str());
        SetDlgItemTextA(dialog, IDC_SEND_CC, record->cc.c_str());
        SetDlgItemTextA(dialog, IDC_SEND_SUBJECT, record->subject.c_str());
        SetDlgItemTextA(dialog, IDC_SEND_TEXT, record->text.c_str());
        SetDlgItemTextA(dialog, IDC_SEND_STATUS, record->status.c_str());
        FillFileList(dialog, *record);
        // Focus goes to To when no recipient is given yet, otherwise to the text.
        SetFocus(GetDlgItem(dialog, record->to.empty() ? IDC_SEND_TO : IDC_SEND_TEXT));
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Only the text fields are read back here: Attach and Remove change record->files at
            // once, so after Cancel the record keeps those file changes but not edits of the text
            // fields.
            record->to = ControlText(dialog, IDC_SEND_TO);
            record->cc = ControlText(dialog, IDC_SEND_CC);
            record->subject = ControlText(dialog, IDC_SEND_SUBJECT);
            record->text = ControlText(dialog, IDC_SEND_TEXT);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_SEND_ATTACH:
            if (HIWORD(wParam) == BN_CLICKED)
                AttachChosenFile(dialog, *record);
            return TRUE;
        case IDC_SEND_REMOVE: {
            // LB_GETCURSEL gives LB_ERR (-1) when nothing is selected, and the range check refuses
            // it as well as any index past the files.
            LRESULT selected = SendDlgItemMessageA(dialog, IDC_SEND_FILES, LB_GETCURSEL, 0, 0);
            if (HIWORD(wParam) == BN_CLICKED && selected >= 0 && (size_t)selected < record->files.size()) {
                record->files.erase(record->files.begin() + selected);
                FillFileList(dialog, *record);
            }
            return TRUE;
        }
        }
        break;
    }
    return FALSE;
}

bool RunSendForm(HWND parent, SendFormRecord &record)
{
    // The record's address reaches SendFormProc as lParam of WM_INITDIALOG, and only IDOK, from
    // the Send button, returns true.
    return StoreDialogBox(parent, "STORESENDFORM", SendFormProc, (LPARAM)&record) ==
           IDOK;
}
