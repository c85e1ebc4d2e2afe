/* The folder beside which an attachment is copied out. */
#include "reader/attachments.h"

std::string FolderOfPath(const char *path)
{
    std::string text = path ? path : "";
    size_t separator = text.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : text.substr(0, separator + 1);
}
