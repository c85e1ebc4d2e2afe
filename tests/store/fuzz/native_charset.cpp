// The platform layer's two charset services for a native build of the parser (fuzzing): UTF-8
// and the Latin-1 family become Latin-1, as the ANSI code page 1252 holds them.
#include "store/format/mime_text.h"

bool ConvertToAnsi(const std::string &charset, const std::string &bytes, std::string &ansi)
{
    std::string label = ToLower(charset);
    if (label == "iso-8859-1" || label == "windows-1252" || label == "us-ascii" || label == "latin1") {
        ansi = bytes;
        return true;
    }
    if (label != "utf-8" && label != "utf8")
        return false;
    ansi.clear();
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = (unsigned char)bytes[i];
        size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        unsigned long cp = length == 1 ? c : c & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < bytes.size(); k++)
            cp = (cp << 6) | ((unsigned char)bytes[i + k] & 0x3F);
        ansi += cp < 0x100 ? (char)cp : '?';
        i += length;
    }
    return true;
}

std::string AnsiCharsetName() { return "windows-1252"; }
