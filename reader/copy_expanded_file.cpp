/* CopyExpandedFile: an attachment's temporary file copied out through the LZ expansion library. */
#include "reader/attachments.h"

#include <lzexpand.h>
#include <stdio.h>

enum { REASON_TEXT_SIZE = 512, FAILURE_TEXT_SIZE = 1536 };

/* The LZ library's own errors as the system's. */
static DWORD ReasonOfLzError(LONG error)
{
    switch (error) {
    case LZERROR_BADINHANDLE:
    case LZERROR_READ: return ERROR_READ_FAULT;
    case LZERROR_BADOUTHANDLE:
    case LZERROR_WRITE: return ERROR_WRITE_FAULT;
    case LZERROR_GLOBALLOC: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_DATA; /* a damaged or unknown compressed form */
    }
}

static bool Failed(DWORD *reason, DWORD code)
{
    if (reason)
        *reason = code ? code : ERROR_OPEN_FAILED;
    return false;
}

/* The files are opened by the library's plain file calls: LZOpenFileA goes through OpenFile,
   which cannot take a path of more than 127 characters, and a copy's path may be longer. */
bool CopyExpandedFile(const char *source, const char *target, DWORD *reason)
{
    if (lstrcmpiA(source, target) == 0)
        return true;
    HFILE file = _lopen(source, OF_READ | OF_SHARE_DENY_WRITE);
    if (file == HFILE_ERROR)
        return Failed(reason, GetLastError());
    /* A source in the library's compressed form gets an expanding handle; any other stays as it is. */
    INT in = LZInit(file);
    if (in < 0) {
        _lclose(file);
        return Failed(reason, ReasonOfLzError(in));
    }
    HFILE out = _lcreat(target, 0);
    if (out == HFILE_ERROR) {
        DWORD error = GetLastError();
        LZClose(in);
        return Failed(reason, error);
    }
    LONG copied = LZCopy(in, out);
    LZClose(in);
    _lclose(out);
    if (copied < 0) {
        DeleteFileA(target);
        return Failed(reason, ReasonOfLzError(copied));
    }
    return true;
}

void ShowCopyFailure(const char *source, const char *target, DWORD reason)
{
    char why[REASON_TEXT_SIZE] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, reason, 0, why,
                                  sizeof why, nullptr);
    while (length > 0 && (why[length - 1] == '\n' || why[length - 1] == '\r' || why[length - 1] == ' '))
        why[--length] = '\0';
    if (length == 0)
        snprintf(why, sizeof why, "Error %lu.", (unsigned long)reason);
    char text[FAILURE_TEXT_SIZE];
    snprintf(text, sizeof text, "The attachment could not be copied from\r\n%s\r\nto\r\n%s\r\n\r\n%s", source, target,
             why);
    MessageBoxA(GetActiveWindow(), text, "Mailvane Cannot Perform Your Request", MB_ICONEXCLAMATION);
}
