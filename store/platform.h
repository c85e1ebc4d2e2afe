/* The store's few platform services: text conversions, clocks, temporary files, file contents. */
#ifndef MVSTORE_PLATFORM_H
#define MVSTORE_PLATFORM_H

#include <windows.h>

#include <string>

std::wstring Utf8ToWide(const std::string &text);
std::string WideToUtf8(const std::wstring &text);
std::wstring AnsiToWide(const std::string &text);
std::string WideToAnsi(const std::wstring &text);

/* Seconds since 1970 (UTC) of a FILETIME, and back. */
long long UnixTimeOf(const FILETIME &time);
long long UnixNow();
/* "YYYY/MM/DD HH:MM" in local time, the form Simple MAPI gives received dates in. */
std::string MapiDateText(long long unixTime);
/* An RFC 5322 date-time of now, with the local zone's offset. */
std::string MailDateNow();

/* Reads a whole file (shared with writers, renamers and deleters); false when it cannot be
   opened, with the Win32 error left in GetLastError. */
bool ReadWholeFile(const std::wstring &path, std::string &data);
/* Writes a new file (never replacing one) and forces it to disk before it is closed. */
bool WriteNewFile(const std::wstring &path, const std::string &data);

/* A new file in the temporary directory whose name ends with the extension of nameHint, so
   that a program opening it by type gets the right one; returns its path (ANSI). */
std::string NewTempFile(const std::string &nameHint, const std::string &data, bool &ok);

std::string ComputerName();
/* Random bits from the platform's generator. */
unsigned long long RandomBits();

/* The last component of a path. */
std::string BaseNameOf(const std::string &path);

#endif
