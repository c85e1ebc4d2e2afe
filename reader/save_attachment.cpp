/* SaveAttachment: copies an attachment where the user chooses in the common save dialog. */
#include "reader/attachments.h"
#include "resources/resource.h"

#include <commdlg.h>

enum { FILTER_SIZE = 350, FILE_NAME_SIZE = 256, FILE_TITLE_LIMIT = 127 };

/* The filter string's last character separates its parts; the save dialog wants them
   separated by NULs and ended by two. */
static void LoadSaveFilter(char (&filter)[FILTER_SIZE])
{
    /* The string table is the program's own, in its executable image. */
    int length = LoadStringA(GetModuleHandleA(nullptr), IDS_SAVE_FILTER, filter, FILTER_SIZE);
    if (length <= 0) {
        filter[0] = filter[1] = '\0';
        return;
    }
    char separator = filter[length - 1];
    for (int i = 0; i < length; i++)
        if (filter[i] == separator)
            filter[i] = '\0';
}

void SaveAttachment(const MapiFileDesc &attachment)
{
    const char *path = attachment.lpszPathName ? attachment.lpszPathName : "";
    if (attachment.flFlags & (MAPI_OLE | MAPI_OLE_STATIC)) {
        MessageBoxA(GetActiveWindow(), "CANNOT SAVE OLE ATTACHMENT", path, MB_OKCANCEL);
        return;
    }
    char filter[FILTER_SIZE];
    LoadSaveFilter(filter);
    std::string name = AttachmentFileName(attachment.lpszFileName, FILE_NAME_SIZE - 1);
    char file[FILE_NAME_SIZE], title[FILE_TITLE_LIMIT + 1];
    lstrcpynA(file, name.c_str(), sizeof file);
    lstrcpynA(title, name.c_str(), sizeof title);

    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetActiveWindow();
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = file;
    dialog.nMaxFile = FILE_NAME_SIZE;
    dialog.lpstrFileTitle = title;
    dialog.nMaxFileTitle = FILE_TITLE_LIMIT;
    dialog.Flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameA(&dialog))
        return;
    DWORD reason = 0;
    if (CopyExpandedFile(path, file, &reason))
        MessageBoxA(GetActiveWindow(), file, "Attachment Saved!", MB_ICONINFORMATION);
    else
        ShowCopyFailure(path, file, reason);
}
