/* The two charset services that the message format asks of the platform. Declared apart from
   the rest of the platform, without <windows.h>, so that the format builds natively too (for
   fuzzing, against a stand-in). */
#ifndef MVSTORE_CHARSET_H
#define MVSTORE_CHARSET_H

#include <string>

/* Converts bytes in the named charset to the ANSI code page; false when the charset is unknown.
   Characters the code page lacks become '?'. */
bool ConvertToAnsi(const std::string &charset, const std::string &bytes, std::string &ansi);

/* The ANSI code page's charset name for outgoing mail ("windows-1252"). */
std::string AnsiCharsetName();

#endif
