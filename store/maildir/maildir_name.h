/* Maildir file names and the message IDs made from them. Plain C++, no platform calls. */
#ifndef MVSTORE_MAILDIR_NAME_H
#define MVSTORE_MAILDIR_NAME_H

#include <string>

/* Simple MAPI callers without MAPI_LONG_MSGID give 64 characters for an ID, terminator included. */
enum { SHORT_ID_LIMIT = 63 };

struct MaildirName {
    std::string unique; /* the part that stays when flags change */
    std::string suffix; /* the separator and info (":2,FS"), empty when the name has none */
};

/* False for what is no message: dot-files and the files that Dovecot and Courier keep. */
bool SplitMaildirName(const std::string &fileName, MaildirName &name);

/* The flags of an info suffix (":2,FS" gives "FS"). */
std::string FlagsOf(const std::string &suffix);
bool HasFlag(const std::string &suffix, char flag);
/* The suffix with the flag added, flags in ASCII order as Maildir wants them. */
std::string SuffixWithFlag(const std::string &suffix, char flag);

/* The stable message ID of a unique name: the name itself when it is short and plain, otherwise
   its start and a hash of the whole, so that it fits 63 characters. */
std::string MessageIdOf(const std::string &unique);

/* Whether Win32 can open a listed file name (UTF-8) as it stands, and take the flags a read adds.
   Wine lists Unix names holding characters that a Windows name cannot hold (control characters,
   \ * ? < > | "), or ending in a dot or blank, but cannot open them by those names (':' it can);
   and a name near the file system's 255 bytes has no room for ":2,S". */
bool IsReachableName(const std::string &fileName);
bool IsReachableName(const char *fileName, size_t length);
/* A plain file name for such a message: the start of its unique name with doubtful characters
   replaced and a hash of the whole, so that it keeps its delivery time and place in order, and
   its info suffix when that is plain. */
std::string PlainMaildirName(const std::string &fileName);

/* The delivery time that a conventional unique name begins with ("1733990000.M12P3.host"). */
bool TimeFromName(const std::string &name, long long &seconds);

/* The same three over a name in place, for a listing that meets 100,000 names and should not
   build a string for each: the length of the unique part, the time, and whether the name is
   its own ID (short and plain). */
bool SplitMaildirName(const char *fileName, size_t length, size_t &uniqueLength);
bool TimeFromName(const char *name, size_t length, long long &seconds);
bool IsPlainId(const char *unique, size_t length);

/* A host name as our own unique names carry it. Maildir's escapes ("\057" for "/") would put a
   path separator into a Windows file name, so every doubtful character becomes "_". */
std::string MaildirHostName(const std::string &host);

#endif
