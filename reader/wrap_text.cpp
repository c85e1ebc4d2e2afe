/* WrapText: breaks a message's body into lines for the read box, which does not break them. */
#include "reader/message_text.h"

std::string WrapText(int width, const char *source)
{
    std::string wrapped;
    const char *p = source;
    int column = 0;
    while (*p) {
        char x = *p++;
        wrapped += x;
        if (x == '\r') {
            column = 0;
            continue;
        }
        /* An LF counts a column like any character, so a line after CR LF starts at 1. */
        if (column < width) {
            column++;
            continue;
        }
        /* The character that reached the limit keeps the rest of its word on the line. */
        while (*p && *p != ' ' && *p != '\r' && *p != '\n')
            wrapped += *p++;
        if (!*p)
            break;
        if (*p == '\r' && p[1] == '\n')
            p++;
        p++;
        wrapped += "\r\n";
        column = 0;
    }
    return wrapped;
}
