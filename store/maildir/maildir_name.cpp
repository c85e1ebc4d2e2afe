/* Maildir file names and message IDs. */
#include "store/maildir/maildir_name.h"

#include <stdio.h>
#include <string.h>

bool SplitMaildirName(const std::string &fileName, MaildirName &name)
{
    // Prefixes are matched at the start of the name only, so any name that begins with one of them
    // is refused.
    if (fileName.empty() || fileName[0] == '.')
        return false;
    static const char *const foreign[] = { "dovecot", "courier", "maildirfolder", "maildirsize", "subscriptions" };
    for (const char *prefix : foreign)
        if (fileName.compare(0, strlen(prefix), prefix) == 0)
            return false;
    /* ':' is the standard separator; '!' is what Maildir tools on Windows file systems use. */
    size_t separator = fileName.find(':');
    // ':' is searched across the whole name first, so a name holding both separators is split at
    // ':'. A separator at position 0 leaves no unique part.
    if (separator == std::string::npos)
        separator = fileName.find('!');
    if (separator == 0)
        return false;
    /* Assigned, not built anew: a listing splits every name of a folder into the same record. */
    name.unique.assign(fileName, 0, separator);
    // With no separator, the whole name is the unique part.
    if (separator == std::string::npos)
        name.suffix.clear();
    else
        name.suffix.assign(fileName, separator, std::string::npos);
    return true;
}

std::string FlagsOf(const std::string &suffix)
{
    // The separator character at [0] is not checked, only "2," after it.
    if (suffix.size() >= 3 && suffix.compare(1, 2, "2,") == 0)
        return suffix.substr(3);
    return std::string();
}

bool HasFlag(const std::string &suffix, char flag)
{
    return FlagsOf(suffix).find(flag) != std::string::npos;
}

std::string SuffixWithFlag(const std::string &suffix, char flag)
{
    // The flag is added once. Then every character from 33 to 126 that is present is written out
    // in ascending order, so duplicates collapse and anything else is dropped. For example, ":2,S"
    // with 'F' gives ":2,FS", and an empty suffix gets ':'.
    std::string flags = FlagsOf(suffix);
    if (flags.find(flag) == std::string::npos)
        flags += flag;
    std::string sorted;
    for (int c = 33; c < 127; c++)
        if (flags.find((char)c) != std::string::npos)
            sorted += (char)c;
    char separator = suffix.empty() ? ':' : suffix[0];
    return std::string(1, separator) + "2," + sorted;
}

static bool IsPlainIdChar(unsigned char c) { return c > 32 && c < 127; }

static unsigned long long HashOf(const std::string &text)
{
    unsigned long long hash = 14695981039346656037ull; /* FNV-1a, 64 bits */
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string MessageIdOf(const std::string &unique)
{
    // An ID is plain when it is under 63 characters and all of them are printable ASCII without a
    // space. IsPlainId applies the same test, so the index and this function agree.
    bool plain = unique.size() < SHORT_ID_LIMIT;
    for (unsigned char c : unique)
        plain = plain && IsPlainIdChar(c);
    if (plain)
        return unique;
    unsigned long long hash = HashOf(unique);
    std::string id;
    // At most 46 leading plain characters are kept, stopping at the first non-plain one. Then '~'
    // and 16 hex digits are added: 46 + 17 = 63. An 80-character name thus gives its first 46
    // characters and the hash.
    for (size_t i = 0; i < unique.size() && id.size() < SHORT_ID_LIMIT - 17 && IsPlainIdChar((unsigned char)unique[i]); i++)
        id += unique[i];
    char tail[24];
    snprintf(tail, sizeof tail, "~%016llx", hash);
    return id + tail;
}

enum { LONGEST_NAME = 255, LONGEST_INFO = 9 /* ":2," and six flags */ };

/* Asked of every character of every name a listing meets, so a switch, not a search. */
static bool IsUnopenableChar(unsigned char c)
{
    switch (c) {
    case '\\': case '/': case '*': case '?': case '<': case '>': case '|': case '"':
        return true;
    default:
        return c < 32;
    }
}

static bool IsOpenable(const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (IsUnopenableChar((unsigned char)text[i]))
            return false;
    // Empty text counts as openable.
    return length == 0 || (text[length - 1] != '.' && text[length - 1] != ' ');
}

static bool IsOpenable(const std::string &text)
{
    return IsOpenable(text.data(), text.size());
}

bool IsReachableName(const char *fileName, size_t length)
{
    if (!IsOpenable(fileName, length))
        return false;
    /* The unique part as SplitMaildirName finds it, without copying it. */
    const char *separator = (const char *)memchr(fileName, ':', length);
    if (!separator)
        separator = (const char *)memchr(fileName, '!', length);
    size_t unique = separator ? (size_t)(separator - fileName) : length;
    // The unique part must leave room for 9 info bytes within 255, so it may be at most 246 bytes.
    return unique + LONGEST_INFO <= LONGEST_NAME;
}

bool IsReachableName(const std::string &fileName)
{
    return IsReachableName(fileName.data(), fileName.size());
}

std::string PlainMaildirName(const std::string &fileName)
{
    MaildirName name;
    if (!SplitMaildirName(fileName, name))
        name.unique = fileName;
    std::string plain;
    // At most 40 characters are kept. The hash is taken over the whole file name, so two names
    // with the same start still differ. The suffix is added only when it is openable and at most 9
    // bytes.
    for (size_t i = 0; i < name.unique.size() && plain.size() < 40; i++) {
        unsigned char c = (unsigned char)name.unique[i];
        plain += IsPlainIdChar(c) && !IsUnopenableChar(c) ? (char)c : '_';
    }
    char tail[24];
    snprintf(tail, sizeof tail, "~%016llx", HashOf(fileName));
    plain += tail;
    if (IsOpenable(name.suffix) && name.suffix.size() <= LONGEST_INFO)
        plain += name.suffix;
    return plain;
}

bool TimeFromName(const std::string &name, long long &seconds)
{
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        digits++;
    // One to twelve digits followed by '.'. Twelve digits stay far below the range of long long.
    // "1733990000.M12" gives 1733990000, while "abc" or "123" gives false.
    if (digits == 0 || digits > 12 || digits >= name.size() || name[digits] != '.')
        return false;
    seconds = 0;
    for (size_t i = 0; i < digits; i++)
        seconds = seconds * 10 + (name[i] - '0');
    return true;
}

bool SplitMaildirName(const char *fileName, size_t length, size_t &uniqueLength)
{
    // The same rules as the string version above, over the name in place.
    if (length == 0 || fileName[0] == '.')
        return false;
    static const char *const foreign[] = { "dovecot", "courier", "maildirfolder", "maildirsize", "subscriptions" };
    for (const char *prefix : foreign) {
        size_t n = strlen(prefix);
        if (length >= n && memcmp(fileName, prefix, n) == 0)
            return false;
    }
    const char *separator = (const char *)memchr(fileName, ':', length);
    if (!separator)
        separator = (const char *)memchr(fileName, '!', length);
    if (separator == fileName)
        return false;
    uniqueLength = separator ? (size_t)(separator - fileName) : length;
    return true;
}

bool TimeFromName(const char *name, size_t length, long long &seconds)
{
    size_t digits = 0;
    while (digits < length && name[digits] >= '0' && name[digits] <= '9')
        digits++;
    if (digits == 0 || digits > 12 || digits >= length || name[digits] != '.')
        return false;
    seconds = 0;
    for (size_t i = 0; i < digits; i++)
        seconds = seconds * 10 + (name[i] - '0');
    return true;
}

bool IsPlainId(const char *unique, size_t length)
{
    if (length >= SHORT_ID_LIMIT)
        return false;
    for (size_t i = 0; i < length; i++)
        if (!IsPlainIdChar((unsigned char)unique[i]))
            return false;
    return true;
}

std::string MaildirHostName(const std::string &host)
{
    std::string out;
    for (char c : host) {
        if (strchr("/:\\*?\"<>|!", c) || (unsigned char)c < 33 || (unsigned char)c > 126)
            out += '_';
        else
            out += c;
        // The result is at most 24 characters, and a host with none left becomes "localhost".
        if (out.size() >= 24)
            break;
    }
    return out.empty() ? std::string("localhost") : out;
}
