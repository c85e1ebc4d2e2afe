/* Copy: the read box's text, as shown and as the user may have changed it, onto the clipboard. */
#include "reader/read_box_state.h"
#include "resources/resource.h"

#include <string.h>

#include <string>

void CopyShownText(HWND box)
{
    HWND edit = GetDlgItem(box, IDC_READ_TEXT);
    size_t length = (size_t)SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0);
    std::string text(length + 1, '\0');
    length = (size_t)SendMessageA(edit, WM_GETTEXT, length + 1, (LPARAM)&text[0]);
    if (!OpenClipboard(box))
        return;
    /* Not emptied first: only the text is replaced, other programs' formats stay. */
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE, length + 1);
    char *copy = block ? (char *)GlobalLock(block) : nullptr;
    if (copy) {
        memcpy(copy, text.c_str(), length + 1);
        GlobalUnlock(block);
        /* Once accepted the block is the clipboard's; a refused one is still ours. */
        if (!SetClipboardData(CF_TEXT, block))
            GlobalFree(block);
    } else if (block) {
        GlobalFree(block);
    }
    CloseClipboard();
}
