/* The store's few platform services: text conversions, clocks, temporary files, file contents. */
#ifndef MVSTORE_PLATFORM_H
#define MVSTORE_PLATFORM_H

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

std::wstring Utf8ToWide(const std::string &text);
std::string WideToUtf8(const std::wstring &text);
std::wstring AnsiToWide(const std::string &text);
std::string WideToAnsi(const std::wstring &text);
/* Appends a code point (at most 0x10FFFF) as UTF-8. */
void AppendUtf8(std::string &out, unsigned long codePoint);

/* Starts a thread of the store's own, with a reservation of stack bytes (0: the default). The
   thread holds a reference on this library while it runs, so that a program unloading the
   library with a session still open cannot pull the code from under it; the routine's return
   ends the thread and lets the reference go. */
HANDLE StartStoreThread(DWORD (*routine)(void *), void *parameter, SIZE_T stack);


/* The flag that a person's Cancel sets for the work of the calling thread (null: nothing can
   cancel it). The store's network waits give up once it is set. */
void SetThreadCancel(const std::atomic<bool> *cancel);
bool ThreadCancelled();
/* Sets the thread's cancel flag for as long as it lives, however the work ends. */
struct ThreadCancelScope {
    explicit ThreadCancelScope(const std::atomic<bool> &cancel) { SetThreadCancel(&cancel); }
    ~ThreadCancelScope() { SetThreadCancel(nullptr); }
    ThreadCancelScope(const ThreadCancelScope &) = delete;
    ThreadCancelScope &operator=(const ThreadCancelScope &) = delete;
};

/* A whole number of up to ten decimal digits that fits 32 bits, nothing else; false otherwise. */
bool DecimalNumber(std::string_view text, unsigned long &number);

/* A FILETIME as one 64-bit count of 100 ns. */
inline unsigned long long Ticks(const FILETIME &time)
{
    return ((unsigned long long)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

/* A time in milliseconds from the environment variable, when it holds a whole number above 0:
   the tests shorten the store's waits this way rather than wait for them. */
void TimeFromEnvironment(const char *name, unsigned long &milliseconds);

/* Seconds since 1970 (UTC) of a FILETIME, and back. */
long long UnixTimeOf(const FILETIME &time);
long long UnixNow();
/* "YYYY/MM/DD HH:MM" in local time, the form Simple MAPI gives received dates in. */
std::string MapiDateText(long long unixTime);
/* An RFC 5322 date-time of now, with the local zone's offset. */
std::string MailDateNow();

/* The largest message (or attachment to send) the store reads: a mailbox file is hostile, and
   a read holds a few times its size in memory. */
const long long LARGEST_FILE_READ = 64ll * 1024 * 1024;

/* Reads a whole regular file (shared with writers, renamers and deleters); false when it cannot
   be opened, with the Win32 error left in GetLastError: ERROR_BAD_FILE_TYPE for a pipe, device
   or other non-file, ERROR_FILE_TOO_LARGE above LARGEST_FILE_READ. */
bool ReadWholeFile(const std::wstring &path, std::string &data);
/* The same into bytes that are not cleared first: a large message is read straight from the
   file into memory that nothing else touched. */
struct FileBytes {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    std::string_view View() const { return std::string_view(bytes.get(), size); }
};
bool ReadWholeFile(const std::wstring &path, FileBytes &data);
/* False when there is no memory for them. */
bool CopyBytes(std::string_view from, FileBytes &to);
/* Writes a new file (never replacing one); with durable set it is forced to disk before it is
   closed, as mail delivered must be. */
bool WriteNewFile(const std::wstring &path, const std::string &data, bool durable = true);
/* Writes all the bytes to an open file; false on the first failure, with GetLastError's word. */
bool WriteAllTo(HANDLE file, const char *bytes, size_t size);

/* A new, empty file in the temporary directory, open for writing, whose name ends with the
   extension of nameHint, so that a program opening it by type gets the right one; its path
   (ANSI) in path. Names are drawn at random from 64 bits, so that callers who keep their files
   never run out of them. A temporary copy need not survive a crash: the caller writes it
   without a flush, which costs more than the write. */
HANDLE CreateTempFile(const std::string &nameHint, std::string &path);

/* Renames files of a directory that are named as listed but cannot be opened by those names,
   through their file IDs, each to its new name in the same directory (never replacing a file).
   Returns how many were renamed. */
struct NameChange {
    std::wstring listed, plain;
};
size_t RenameByFileId(const std::wstring &directory, const std::vector<NameChange> &changes);

std::string ComputerName();
/* Random bits from the platform's generator. */
unsigned long long RandomBits();

/* The last component of a path. */
std::string BaseNameOf(const std::string &path);

#endif
