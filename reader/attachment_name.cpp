/* The name under which an attachment is copied out. The name comes from the sender: it may
   hold folders ("..\..\x.exe", "C:\x", "/etc/x"), characters no file name can hold, a device
   name, or be of any length, and the copy must still land in the folder meant for it. */
#include "reader/attachments.h"

#include <string.h>

enum { LONGEST_FILE_NAME = 255 };

#define FALLBACK_NAME "attachment"

std::string FolderOfPath(const char *path)
{
    std::string text = path ? path : "";
    size_t separator = text.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : text.substr(0, separator + 1);
}

/* CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices, with any extension. */
static bool IsDeviceName(const std::string &name)
{
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (const char *device : { "CON", "PRN", "AUX", "NUL" })
        if (lstrcmpiA(stem.c_str(), device) == 0)
            return true;
    return stem.size() == 4 && (_strnicmp(stem.c_str(), "COM", 3) == 0 || _strnicmp(stem.c_str(), "LPT", 3) == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

std::string AttachmentFileName(const char *name, size_t room)
{
    std::string file = name ? name : "";
    size_t separator = file.find_last_of("\\/");
    if (separator != std::string::npos)
        file.erase(0, separator + 1);
    for (char &c : file)
        if ((unsigned char)c < 32 || strchr("<>:\"|?*", c))
            c = '_';
    /* The file system drops trailing dots and blanks; "." and ".." end up empty. */
    while (!file.empty() && (file.back() == '.' || file.back() == ' '))
        file.pop_back();
    if (file.empty())
        file = FALLBACK_NAME;
    if (IsDeviceName(file))
        file.insert(0, "_");

    size_t limit = room < (size_t)LONGEST_FILE_NAME ? room : (size_t)LONGEST_FILE_NAME;
    if (limit == 0)
        limit = 1;
    if (file.size() > limit) {
        size_t dot = file.rfind('.');
        bool keepExtension = dot != std::string::npos && dot > 0 && file.size() - dot < limit;
        std::string extension = keepExtension ? file.substr(dot) : std::string();
        file = file.substr(0, limit - extension.size()) + extension;
    }
    return file;
}
