/* ViewAttachment: opens an attachment with the program associated with its type. */
#include "reader/attachments.h"
#include "winutil/exec_error.h"

#include <shellapi.h>

/* The shell's open operation fails on some systems for a longer path than this, though the file
   system would take it. */
enum { LONGEST_OPENED_PATH = 255 };

void ViewAttachment(HWND parent, const MapiFileDesc &attachment)
{
    const char *path = attachment.lpszPathName ? attachment.lpszPathName : "";
    if (attachment.flFlags & (MAPI_OLE | MAPI_OLE_STATIC)) {
        MessageBoxA(GetActiveWindow(), path, "EXEC OLE OBJECT", MB_OKCANCEL);
        return;
    }
    /* The program sees the attachment's own name, beside the store's temporary file. */
    std::string folder = FolderOfPath(path);
    size_t longest = LONGEST_OPENED_PATH;
    size_t room = folder.size() < longest ? longest - folder.size() : 0;
    std::string target = folder + AttachmentFileName(attachment.lpszFileName, room);
    DWORD reason = 0;
    if (!CopyExpandedFile(path, target.c_str(), &reason)) {
        ShowCopyFailure(path, target.c_str(), reason);
        return;
    }
    UINT_PTR result = (UINT_PTR)ShellExecuteA(parent, "open", target.c_str(), nullptr, folder.c_str(), SW_SHOW);
    /* Success is above 32; 32 itself says a library was not found. */
    if (result == SE_ERR_NOASSOC)
        MessageBoxA(parent,
                    "There is no association with this file, so it cannot be executed.  Please SAVE the attachement "
                    "instead.",
                    "Cannot Execute Attachment", MB_ICONEXCLAMATION);
    else if (result <= 32)
        ShowExecError((UINT)result);
}
