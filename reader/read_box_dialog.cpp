/* The dialog ReadBox: one message's header and text, and the buttons that act on it. */
#include "reader/read_box_state.h"
#include "reader/message_text.h"
#include "reader/attachments.h"
#include "resources/resource.h"
#include "winutil/center_dialog.h"

/* Posted to itself at the end of start-up, once the edit control has the focus. */
enum { WM_READ_BOX_SHOWN = WM_USER + 10 };

static ReadBoxState &StateOf(HWND box)
{
    return *(ReadBoxState *)GetWindowLongPtrA(box, DWLP_USER);
}

void ShowTooLargeBox(HWND box)
{
    MessageBoxA(box,
                "The eMail Message is too large for Mailvane 32 to handle.\r\nPlease Click \"CANCEL\" and then "
                "click \"Run eMail\" to View",
                "Mailvane", MB_ICONINFORMATION);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

static void HideIfSet(HWND box, int setting, int controlId)
{
    if (setting)
        ShowWindow(GetDlgItem(box, controlId), SW_HIDE);
}

static void HideButtons(HWND box, const ReaderOptions &options)
{
    HideIfSet(box, options.hideOK, IDOK);
    HideIfSet(box, options.hideCancel, IDCANCEL);
    HideIfSet(box, options.hideReply, IDC_READ_REPLY);
    HideIfSet(box, options.hideDelete, IDC_READ_DELETE);
    HideIfSet(box, options.hideForward, IDC_READ_FORWARD);
    HideIfSet(box, options.hideFiles, IDC_READ_FILES);
    /* The setting that hides Copy is named HideEmail. */
    HideIfSet(box, options.hideEmail, IDC_READ_COPY);
}

/* Returns whether the system is to set the focus. */
static BOOL OnInitDialog(HWND box, ReadBoxState &state)
{
    SetWindowLongPtrA(box, DWLP_USER, (LONG_PTR)&state);
    const MapiMessage &message = *state.message;
    if (IsTooLargeToShow(message)) {
        ShowTooLargeBox(box);
        return FALSE;
    }
    CenterDialog(box, GetDesktopWindow());
    EnableWindow(GetDlgItem(box, IDC_READ_FILES), AttachmentCount(message) > 0);
    SetDlgItemTextA(box, IDC_READ_TEXT, ShownText(message).c_str());
    SetWindowTextA(box, ReadBoxCaption(message, state.ids->found).c_str());
    HideButtons(box, *state.options);
    PostMessageA(box, WM_READ_BOX_SHOWN, 0, 0);
    return TRUE;
}

/* The edit control selects all it holds when it gets the focus; the caret goes to the top.
   A lone ".DCX" attachment is opened at once. */
static void OnShown(HWND box)
{
    SendDlgItemMessageA(box, IDC_READ_TEXT, EM_SETSEL, 1, 0);
    const MapiMessage &message = *StateOf(box).message;
    if (OpensAtOnce(message))
        ViewAttachment(box, message.lpFiles[0]);
}

static void OnFiles(HWND box)
{
    ReadBoxState &state = StateOf(box);
    RunAttachmentsDialog(state.options->instance, box, *state.message);
}

static INT_PTR CALLBACK ReadBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(box, *(ReadBoxState *)lParam);
    case WM_READ_BOX_SHOWN:
        OnShown(box);
        return TRUE;
    case WM_COMMAND:
        /* A box of its own is open over the read box, which it disabled; a command can only come
           from another program then, and would change the message under that box. */
        if (!IsWindowEnabled(box))
            return TRUE;
        /* The whole parameter: buttons act on their click only, the edit control not at all. */
        switch (wParam) {
        case IDOK: EndDialog(box, 1); return TRUE;
        case IDCANCEL: EndDialog(box, 0); return TRUE;
        case IDC_READ_REPLY: ReplyToShownMessage(box, StateOf(box)); return TRUE;
        case IDC_READ_DELETE: DeleteShownMessage(box, StateOf(box)); return TRUE;
        case IDC_READ_FORWARD: ForwardShownMessage(box, StateOf(box)); return TRUE;
        case IDC_READ_FILES: OnFiles(box); return TRUE;
        case IDC_READ_COPY: CopyShownText(box); return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR RunReadBox(HWND owner, ReadBoxState &state)
{
    return DialogBoxParamA(state.options->instance, "ReadBox", owner, ReadBoxProc, (LPARAM)&state);
}
