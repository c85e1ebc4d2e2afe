// A scripted Simple MAPI library for the tests. It answers from a script INI file and records
// every call, one line each, in a log file, so that in-process tests and a started program
// under test are driven the same way. Paths come from MVDOUBLE_SCRIPT and MVDOUBLE_LOG.
//
// Script sections:
//   [Results]  MAPIxxx=r1,r2,...   results of successive calls; the last one repeats
//   [Logon]    Session=n           session handle given out (default 1)
//   [Mailbox]  Unread=id,id,...    unread messages in order; All=... every message
//              Stuck=1             FindNext hands back its seed (a library making no progress)
//   [Message.id] Subject=, NoteText=, From=, Date=
//   [Double]   Quiet=1             record no calls
// The double keeps its per-function call counts in [Counters] of the same file.
#include <windows.h>
#include <mapi.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Present in the header of each live block. MAPIFreeBuffer clears it, so a later free of the same
// block fails the check.
const DWORD BLOCK_MAGIC = 0x4D564442; // "MVDB"

// Placed directly before every block handed out. Callers get header + 1, and the header is found
// again by stepping back one. The double member rounds the header's size up to double alignment,
// so the payload is aligned for doubles.
struct BlockHeader {
    DWORD magic;
    char tag[64];
    // Header of the block this one was allocated with, through MAPIAllocateMore or the copies
    // MAPIReadMail makes.
    BlockHeader *parent;
    double align;
};

// Uses the variable's value when it is set and fits the buffer. When the variable is unset (n is
// 0) or too long (n is the size required), the result is the temp directory plus fallback.
std::string EnvPath(const char *name, const char *fallback)
{
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n > 0 && n < sizeof value)
        return value;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + fallback;
}

std::string ScriptPath() { return EnvPath("MVDOUBLE_SCRIPT", "mvdouble-script.ini"); }
std::string LogPath() { return EnvPath("MVDOUBLE_LOG", "mvdouble-calls.log"); }

// A missing key yields fallback, and a value longer than 4095 characters is cut.
std::string ReadScript(const char *section, const char *key, const char *fallback = "")
{
    char value[4096];
    // ScriptPath reads the environment on every call, so a change to MVDOUBLE_SCRIPT takes effect
    // at once.
    GetPrivateProfileStringA(section, key, fallback, value, sizeof value, ScriptPath().c_str());
    return value;
}

void WriteScript(const char *section, const char *key, const std::string &value)
{
    WritePrivateProfileStringA(section, key, value.c_str(), ScriptPath().c_str());
}

// Empty items are dropped: "1,,2," gives "1" and "2", and empty text gives no items.
std::vector<std::string> SplitList(const std::string &text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// Inverse of SplitList: "a" and "b" give "a,b".
std::string JoinList(const std::vector<std::string> &items)
{
    std::string text;
    for (const auto &item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

void Log(const char *format, ...)
{
    // [Double] Quiet=1 records nothing, for long runs.
    if (GetPrivateProfileIntA("Double", "Quiet", 0, ScriptPath().c_str()))
        return;
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The file is opened and closed for each line and opened to append, so calls logged in-process
    // and by a started program land in one file.
    FILE *file = fopen(LogPath().c_str(), "ab");
    if (!file)
        return;
    fprintf(file, "%s\n", line);
    fclose(file);
}

// The next scripted result of a function, or fallback when none is scripted.
// Calls are counted only for functions with scripted results, which keeps unscripted calls free
// of file writes.
ULONG NextResult(const char *function, ULONG fallback)
{
    auto results = SplitList(ReadScript("Results", function));
    if (results.empty())
        return fallback;
    // The counter lives in the script file, so it counts calls across processes. With
    // MAPILogon=0,3, the first call returns 0, and the second and every later call return 3.
    int calls = GetPrivateProfileIntA("Counters", function, 0, ScriptPath().c_str());
    WriteScript("Counters", function, std::to_string(calls + 1));
    size_t index = (size_t)calls < results.size() ? (size_t)calls : results.size() - 1;
    // Base 0 accepts hex such as 0x400 as well as decimal.
    return strtoul(results[index].c_str(), nullptr, 0);
}

const char *Text(const char *s) { return s ? s : "(null)"; }

void *AllocateBlock(ULONG size, const char *tag, BlockHeader *parent)
{
    // calloc zeroes the block, so a returned MapiMessage starts with null pointers and zero
    // counts.
    BlockHeader *header = (BlockHeader *)calloc(1, sizeof(BlockHeader) + size);
    if (!header)
        return nullptr;
    header->magic = BLOCK_MAGIC;
    // The tag is cut to 63 characters plus its NUL.
    lstrcpynA(header->tag, tag, sizeof header->tag);
    header->parent = parent;
    return header + 1;
}

char *CopyText(const std::string &text, BlockHeader *parent)
{
    char *copy = (char *)AllocateBlock((ULONG)text.size() + 1, "", parent);
    if (copy)
        memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

extern "C" {

// On failure, *buffer is null and MAPI_E_INSUFFICIENT_MEMORY is returned.
ULONG WINAPI MAPIAllocateBuffer(ULONG size, LPVOID *buffer)
{
    *buffer = AllocateBlock(size, "buffer", nullptr);
    return *buffer ? SUCCESS_SUCCESS : MAPI_E_INSUFFICIENT_MEMORY;
}

ULONG WINAPI MAPIAllocateMore(ULONG size, LPVOID object, LPVOID *buffer)
{
    *buffer = AllocateBlock(size, "more", object ? (BlockHeader *)object - 1 : nullptr);
    return *buffer ? SUCCESS_SUCCESS : MAPI_E_INSUFFICIENT_MEMORY;
}

ULONG WINAPI MAPIFreeBuffer(LPVOID buffer)
{
    // Freeing null is logged and accepted.
    if (!buffer) {
        Log("MAPIFreeBuffer null");
        return SUCCESS_SUCCESS;
    }
    BlockHeader *header = (BlockHeader *)buffer - 1;
    // After a first free has cleared magic, a second free of the same block logs "MAPIFreeBuffer
    // invalid" and returns MAPI_E_FAILURE.
    if (header->magic != BLOCK_MAGIC) {
        Log("MAPIFreeBuffer invalid");
        return MAPI_E_FAILURE;
    }
    // The tag is "buffer", "more", or the message id for a block from MAPIReadMail.
    Log("MAPIFreeBuffer %s", header->tag);
    // Blocks are kept (marked freed) so that a second free is seen rather than crashing.
    header->magic = 0;
    return SUCCESS_SUCCESS;
}

ULONG WINAPI MAPILogon(ULONG_PTR ui, LPSTR profile, LPSTR password, FLAGS flags, ULONG reserved, LPLHANDLE session)
{
    Log("MAPILogon ui=%llx profile=\"%s\" password=\"%s\" flags=0x%lx reserved=%lu", (unsigned long long)ui,
        Text(profile), Text(password), flags, reserved);
    // The session is written only on success and only when the caller passed a pointer. Its value
    // is 1 unless [Logon] Session sets it.
    ULONG result = NextResult("MAPILogon", SUCCESS_SUCCESS);
    if (result == SUCCESS_SUCCESS && session)
        *session = (LHANDLE)GetPrivateProfileIntA("Logon", "Session", 1, ScriptPath().c_str());
    return result;
}

ULONG WINAPI MAPILogoff(LHANDLE session, ULONG_PTR ui, FLAGS flags, ULONG reserved)
{
    Log("MAPILogoff session=%llu ui=%llx flags=0x%lx reserved=%lu", (unsigned long long)session,
        (unsigned long long)ui, flags, reserved);
    return NextResult("MAPILogoff", SUCCESS_SUCCESS);
}

ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR ui, lpMapiMessage message, FLAGS flags, ULONG reserved)
{
    // A null message is logged with "-" for its texts and 0 for its counts.
    Log("MAPISendMail session=%llu ui=%llx flags=0x%lx subject=\"%s\" text=\"%s\" recipients=%lu files=%lu",
        (unsigned long long)session, (unsigned long long)ui, flags, message ? Text(message->lpszSubject) : "-",
        message ? Text(message->lpszNoteText) : "-", message ? message->nRecipCount : 0,
        message ? message->nFileCount : 0);
    return NextResult("MAPISendMail", SUCCESS_SUCCESS);
}

ULONG WINAPI MAPISendDocuments(ULONG_PTR ui, LPSTR delimiter, LPSTR paths, LPSTR names, ULONG reserved)
{
    Log("MAPISendDocuments ui=%llx paths=\"%s\"", (unsigned long long)ui, Text(paths));
    return NextResult("MAPISendDocuments", SUCCESS_SUCCESS);
}

ULONG WINAPI MAPIFindNext(LHANDLE session, ULONG_PTR ui, LPSTR type, LPSTR seed, FLAGS flags, ULONG reserved,
                          LPSTR found)
{
    Log("MAPIFindNext session=%llu ui=%llx type=%s seed=\"%s\" flags=0x%lx reserved=%lu",
        (unsigned long long)session, (unsigned long long)ui, type ? type : "(none)", Text(seed), flags, reserved);
    // A scripted failure returns before the mailbox is consulted.
    ULONG forced = NextResult("MAPIFindNext", SUCCESS_SUCCESS);
    if (forced != SUCCESS_SUCCESS)
        return forced;
    auto unread = SplitList(ReadScript("Mailbox", "Unread"));
    // All defaults to the Unread list when it is absent.
    auto all = SplitList(ReadScript("Mailbox", "All", JoinList(unread).c_str()));
    const auto &list = (flags & MAPI_UNREAD_ONLY) ? unread : all;
    std::string seedText = Text(seed);
    // Stuck applies only to a non-empty seed, so the first search with an empty seed still finds
    // the first message.
    if (GetPrivateProfileIntA("Mailbox", "Stuck", 0, ScriptPath().c_str()) && !seedText.empty()) {
        lstrcpynA(found, seedText.c_str(), 64);
        return SUCCESS_SUCCESS;
    }
    // An empty seed starts at the first message; otherwise the search starts at the one after the
    // seed. With list 7,9,12, seed "9" returns "12". Seed "12", or a seed not in the list, ends
    // past the end and yields MAPI_E_NO_MESSAGES.
    size_t next = 0;
    if (!seedText.empty()) {
        for (next = 0; next < list.size() && list[next] != seedText; next++) {
        }
        next++;
    }
    if (next >= list.size())
        return MAPI_E_NO_MESSAGES;
    // found receives at most 63 characters plus its NUL.
    lstrcpynA(found, list[next].c_str(), 64);
    return SUCCESS_SUCCESS;
}

ULONG WINAPI MAPIReadMail(LHANDLE session, ULONG_PTR ui, LPSTR id, FLAGS flags, ULONG reserved,
                          lpMapiMessage *message)
{
    Log("MAPIReadMail session=%llu ui=%llx id=\"%s\" flags=0x%lx reserved=%lu", (unsigned long long)session,
        (unsigned long long)ui, Text(id), flags, reserved);
    // A scripted failure returns before anything is allocated.
    ULONG result = NextResult("MAPIReadMail", SUCCESS_SUCCESS);
    if (result != SUCCESS_SUCCESS)
        return result;
    std::string section = std::string("Message.") + Text(id);
    // The top block is tagged with the id, so freeing it logs "MAPIFreeBuffer <id>".
    MapiMessage *m = (MapiMessage *)AllocateBlock(sizeof(MapiMessage), Text(id), nullptr);
    BlockHeader *header = (BlockHeader *)m - 1;
    // The strings and the originator are allocated as children of the message block.
    m->lpszSubject = CopyText(ReadScript(section.c_str(), "Subject"), header);
    m->lpszNoteText = CopyText(ReadScript(section.c_str(), "NoteText"), header);
    m->lpszDateReceived = CopyText(ReadScript(section.c_str(), "Date", "2026/12/12 09:30"), header);
    MapiRecipDesc *from = (MapiRecipDesc *)AllocateBlock(sizeof(MapiRecipDesc), "", header);
    from->ulRecipClass = MAPI_ORIG;
    from->lpszName = CopyText(ReadScript(section.c_str(), "From", "Sender"), header);
    m->lpOriginator = from;

    auto unread = SplitList(ReadScript("Mailbox", "Unread"));
    bool wasUnread = false;
    for (size_t i = 0; i < unread.size(); i++)
        if (unread[i] == Text(id)) {
            wasUnread = true;
            // With MAPI_PEEK, the message stays unread.
            if (!(flags & MAPI_PEEK)) {
                // Reading marks the message read; keep the full list so "All" still sees it.
                if (ReadScript("Mailbox", "All").empty())
                    WriteScript("Mailbox", "All", JoinList(unread));
                unread.erase(unread.begin() + i);
                WriteScript("Mailbox", "Unread", JoinList(unread));
            }
            break;
        }
    // The message is reported unread when it was unread before this call, even when this read has
    // just marked it read.
    m->flFlags = wasUnread ? MAPI_UNREAD : 0;
    *message = m;
    return SUCCESS_SUCCESS;
}

ULONG WINAPI MAPISaveMail(LHANDLE session, ULONG_PTR ui, lpMapiMessage message, FLAGS flags, ULONG reserved,
                          LPSTR id)
{
    // The message is logged by session only, and its contents are not read.
    Log("MAPISaveMail session=%llu", (unsigned long long)session);
    return NextResult("MAPISaveMail", SUCCESS_SUCCESS);
}

ULONG WINAPI MAPIDeleteMail(LHANDLE session, ULONG_PTR ui, LPSTR id, FLAGS flags, ULONG reserved)
{
    Log("MAPIDeleteMail session=%llu ui=%llx id=\"%s\" flags=0x%lx reserved=%lu", (unsigned long long)session,
        (unsigned long long)ui, Text(id), flags, reserved);
    return NextResult("MAPIDeleteMail", SUCCESS_SUCCESS);
}

ULONG WINAPI MAPIAddress(LHANDLE session, ULONG_PTR ui, LPSTR caption, ULONG editFields, LPSTR labels, ULONG count,
                         lpMapiRecipDesc recips, FLAGS flags, ULONG reserved, LPULONG newCount,
                         lpMapiRecipDesc *newRecips)
{
    Log("MAPIAddress session=%llu", (unsigned long long)session);
    // Unless results are scripted, this returns MAPI_E_NOT_SUPPORTED, as MAPIDetails and
    // MAPIResolveName do.
    return NextResult("MAPIAddress", MAPI_E_NOT_SUPPORTED);
}

ULONG WINAPI MAPIDetails(LHANDLE session, ULONG_PTR ui, lpMapiRecipDesc recip, FLAGS flags, ULONG reserved)
{
    Log("MAPIDetails session=%llu", (unsigned long long)session);
    return NextResult("MAPIDetails", MAPI_E_NOT_SUPPORTED);
}

ULONG WINAPI MAPIResolveName(LHANDLE session, ULONG_PTR ui, LPSTR name, FLAGS flags, ULONG reserved,
                             lpMapiRecipDesc *recip)
{
    Log("MAPIResolveName session=%llu name=\"%s\"", (unsigned long long)session, Text(name));
    return NextResult("MAPIResolveName", MAPI_E_NOT_SUPPORTED);
}

} // extern "C"
