/* The name an attachment is handed out and copied under. The name comes from the sender: it may
   hold folders ("..\..\x.exe", "C:\x", "/etc/x"), characters no file name can hold, a device
   name, or be of any length, and a copy made under it must still land in the folder meant for it. */
#include "common/attachment_name.h"

#include <ctype.h>
#include <string.h>

enum { LONGEST_FILE_NAME = 255 };

#define FALLBACK_NAME "attachment"

static bool SameNoCase(const std::string &text, const char *word)
{
    size_t n = strlen(word);
    if (text.size() != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (toupper((unsigned char)text[i]) != toupper((unsigned char)word[i]))
            return false;
    return true;
}

/* CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices, with any extension. */
static bool IsDeviceName(const std::string &name)
{
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (const char *device : { "CON", "PRN", "AUX", "NUL" })
        if (SameNoCase(stem, device))
            return true;
    return stem.size() == 4 && (SameNoCase(stem.substr(0, 3), "COM") || SameNoCase(stem.substr(0, 3), "LPT")) &&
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
