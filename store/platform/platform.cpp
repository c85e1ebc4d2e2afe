/* The store's platform services under Win32. */
#include "store/platform/platform.h"
#include "store/platform/charset.h"

#include <bcrypt.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <unordered_map>

// Measures first, then converts into a string of exactly that many wide characters. Empty input,
// or a measure of 0 or less (bytes the code page rejects), gives an empty result, so callers
// cannot tell empty text from failed text.
static std::wstring ToWide(UINT codePage, const std::string &text)
{
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), &wide[0], n);
    return wide;
}

// Mirrors ToWide in the other direction: one call sizes the result, the second fills it.
// Characters the code page lacks are replaced by the system default, since no default character or
// used-default flag is passed.
static std::string FromWide(UINT codePage, const std::wstring &text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string narrow(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), &narrow[0], n, nullptr, nullptr);
    return narrow;
}

std::wstring Utf8ToWide(const std::string &text) { return ToWide(CP_UTF8, text); }

// Each branch emits one more byte, with six payload bits per continuation byte. For U+00E9: 0xE9
// is below 0x800, so 0xC0|(0xE9>>6) gives 0xC3 and 0x80|(0xE9&0x3F) gives 0xA9.
void AppendUtf8(std::string &out, unsigned long code)
{
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xF0 | (code >> 18));
        out += (char)(0x80 | ((code >> 12) & 0x3F));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}
std::string WideToUtf8(const std::wstring &text) { return FromWide(CP_UTF8, text); }
std::wstring AnsiToWide(const std::string &text) { return ToWide(CP_ACP, text); }
std::string WideToAnsi(const std::wstring &text) { return FromWide(CP_ACP, text); }

/* Charset labels of mail (case aside) and the code pages that read them. Latin-1 and ASCII are
   read as windows-1252, a superset that senders often mean. */
static UINT CodePageOf(const std::string &charset)
{
    // Names are matched whole and without regard to case. Each label maps to the Windows code page
    // used to read it.
    static const struct {
        const char *name;
        UINT codePage;
    } table[] = {
        { "utf-8", CP_UTF8 },        { "utf8", CP_UTF8 },          { "us-ascii", 1252 },
        { "iso-8859-1", 1252 },      { "iso8859-1", 1252 },        { "latin1", 1252 },
        { "windows-1252", 1252 },    { "cp1252", 1252 },           { "iso-8859-2", 28592 },
        { "iso-8859-3", 28593 },     { "iso-8859-4", 28594 },      { "iso-8859-5", 28595 },
        { "iso-8859-6", 28596 },     { "iso-8859-7", 28597 },      { "iso-8859-8", 28598 },
        { "iso-8859-9", 28599 },     { "iso-8859-13", 28603 },     { "iso-8859-15", 28605 },
        { "windows-1250", 1250 },    { "windows-1251", 1251 },     { "windows-1253", 1253 },
        { "windows-1254", 1254 },    { "windows-1257", 1257 },     { "koi8-r", 20866 },
        { "koi8-u", 21866 },         { "shift_jis", 932 },         { "iso-2022-jp", 50220 },
        { "euc-jp", 20932 },         { "gb2312", 936 },            { "gbk", 936 },
        { "big5", 950 },             { "euc-kr", 949 },            { "ks_c_5601-1987", 949 },
        { "utf-7", CP_UTF7 },        { "ibm850", 850 },            { "cp850", 850 },
        { "ibm437", 437 },           { "cp437", 437 },             { "macintosh", 10000 },
    };
    // The length test comes first, so a prefix such as "utf" or a longer label such as "utf-8x"
    // never matches an entry.
    for (const auto &entry : table)
        if (charset.size() == strlen(entry.name) && _strnicmp(charset.c_str(), entry.name, charset.size()) == 0)
            return entry.codePage;
    // 0 means an unknown label; ConvertToAnsi treats it as failure.
    return 0;
}

bool ConvertToAnsi(const std::string &charset, const std::string &bytes, std::string &ansi)
{
    UINT codePage = CodePageOf(charset);
    // A known label whose code page is not installed fails the same way as an unknown one.
    if (!codePage || !IsValidCodePage(codePage))
        return false;
    // Handled before conversion because ToWide returns empty both for empty input and for bytes it
    // could not read; only the latter is a failure.
    if (bytes.empty()) {
        ansi.clear();
        return true;
    }
    std::wstring wide = ToWide(codePage, bytes);
    if (wide.empty())
        return false;
    ansi = WideToAnsi(wide);
    return true;
}

std::string AnsiCharsetName()
{
    char name[16];
    // The usual code pages come out as "windows-NNNN", so 1252 gives "windows-1252". UTF-8 and 932
    // have other mail names. The 16-byte buffer fits any 32-bit number after "windows-".
    UINT acp = GetACP();
    if (acp == CP_UTF8)
        return "utf-8";
    if (acp == 932)
        return "shift_jis";
    snprintf(name, sizeof name, "windows-%u", acp);
    return name;
}

long long UnixTimeOf(const FILETIME &time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // FILETIME counts 100 ns ticks from 1601. Dividing by 10,000,000 gives seconds, and
    // subtracting the 1601-to-1970 offset gives Unix time. For example, 116444736000000000 ticks
    // gives 11644473600 − 11644473600 = 0.
    return (long long)(value.QuadPart / 10000000ull) - 11644473600ll;
}

long long UnixNow()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return UnixTimeOf(now);
}

static FILETIME FileTimeOf(long long unixTime)
{
    ULARGE_INTEGER value;
    // The exact inverse of UnixTimeOf at whole seconds: add the 1601 offset, then scale to ticks.
    value.QuadPart = (unsigned long long)(unixTime + 11644473600ll) * 10000000ull;
    FILETIME time;
    time.dwLowDateTime = value.LowPart;
    time.dwHighDateTime = value.HighPart;
    return time;
}

std::string MapiDateText(long long unixTime)
{
    // A time before 1970 is shown as 1970. The same text is returned when the system cannot
    // convert the time to local time.
    if (unixTime < 0)
        unixTime = 0;
    FILETIME utc = FileTimeOf(unixTime);
    SYSTEMTIME utcParts, local;
    char text[32];
    if (!FileTimeToSystemTime(&utc, &utcParts) || !SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &local))
        return "1970/01/01 00:00";
    snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
             local.wMinute);
    return text;
}

std::string MailDateNow()
{
    static const char *const days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char *const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        local = utc;
    FILETIME utcTime, localTime;
    SystemTimeToFileTime(&utc, &utcTime);
    SystemTimeToFileTime(&local, &localTime);
    // The zone offset is local minus UTC, taken as whole minutes through both FILETIMEs. India's
    // −330 never occurs; the sign follows the difference, so −330 minutes prints "-0530" and +60
    // prints "+0100". If local time could not be had, local equals UTC and the offset is "+0000".
    long long offsetMinutes = (UnixTimeOf(localTime) - UnixTimeOf(utcTime)) / 60;
    char sign = offsetMinutes < 0 ? '-' : '+';
    if (offsetMinutes < 0)
        offsetMinutes = -offsetMinutes;
    char text[64];
    // wMonth runs from 1 to 12, so (wMonth + 11) % 12 maps 1 to index 0 ("Jan") and 12 to 11
    // ("Dec").
    snprintf(text, sizeof text, "%s, %u %s %04u %02u:%02u:%02u %c%02lld%02lld", days[local.wDayOfWeek % 7],
             local.wDay, months[(local.wMonth + 11) % 12], local.wYear, local.wHour, local.wMinute, local.wSecond,
             sign, offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

bool ReadWholeFile(const std::wstring &path, FileBytes &data)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The buffer is replaced, not cleared, so the caller's old bytes are dropped before reading.
    data = FileBytes();
    DWORD error = ERROR_SUCCESS;
    LARGE_INTEGER size;
    /* A name in a mail folder may be a pipe, which gives nothing, or a link to a device, which
       never ends: only a file on disk is read, and never beyond the limit, as it may grow. */
    if (GetFileType(file) != FILE_TYPE_DISK)
        error = ERROR_BAD_FILE_TYPE;
    else if (!GetFileSizeEx(file, &size))
        error = GetLastError();
    else if (size.QuadPart > LARGEST_FILE_READ)
        error = ERROR_FILE_TOO_LARGE;
    /* In one call when the size holds, with room to see the end; a file that grew meanwhile is
       read on, in larger buffers, up to the limit. */
    size_t room = 0;
    // The loop ends on end of file (a read of 0 bytes) or on any error. For a 100,000-byte file:
    // room 0 leaves less than 64 KiB free, so 165,536 bytes are allocated. One read gets 100,000,
    // leaving exactly 65,536 free, so no regrowth happens, and the next read returns 0.
    while (error == ERROR_SUCCESS) {
        if (room - data.size < 65536) {
            // The buffer grows to the larger of the reported size and what was read, plus 64 KiB,
            // and at least doubles. A file that grew past 165,536 bytes gets 331,072, not 231,072,
            // which keeps the number of copies small.
            size_t wanted = (size.QuadPart > (LONGLONG)data.size ? (size_t)size.QuadPart : data.size) + 65536;
            if (wanted < room * 2)
                wanted = room * 2;
            std::unique_ptr<char[]> larger(new (std::nothrow) char[wanted]);
            if (!larger) {
                error = ERROR_NOT_ENOUGH_MEMORY;
                break;
            }
            if (data.size)
                memcpy(larger.get(), data.bytes.get(), data.size);
            data.bytes = std::move(larger);
            room = wanted;
        }
        // ReadFile takes a DWORD count, so a single read is capped at 1 GiB.
        DWORD want = (DWORD)(room - data.size > (1u << 30) ? (1u << 30) : room - data.size);
        DWORD got = 0;
        if (!ReadFile(file, data.bytes.get() + data.size, want, &got, nullptr))
            error = GetLastError();
        else if (got == 0)
            break;
        else if ((data.size += got) > (size_t)LARGEST_FILE_READ)
            error = ERROR_FILE_TOO_LARGE;
    }
    CloseHandle(file);
    // On any failure the caller gets empty bytes, never a partial read. The error is set again
    // after CloseHandle, which could overwrite it.
    if (error != ERROR_SUCCESS)
        data = FileBytes();
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

bool CopyBytes(std::string_view from, FileBytes &to)
{
    to = FileBytes();
    // At least one byte is allocated, so an empty copy still has a non-null buffer and stays
    // distinct from an allocation failure.
    to.bytes.reset(new (std::nothrow) char[from.size() ? from.size() : 1]);
    if (!to.bytes)
        return false;
    memcpy(to.bytes.get(), from.data(), from.size());
    to.size = from.size();
    return true;
}

bool ReadWholeFile(const std::wstring &path, std::string &data)
{
    FileBytes bytes;
    bool ok = ReadWholeFile(path, bytes);
    // The error is saved before the string is filled, since allocating in assign may change it,
    // and is restored afterward.
    DWORD error = GetLastError();
    data.assign(bytes.bytes.get(), bytes.size);
    SetLastError(error);
    return ok;
}

bool WriteAllTo(HANDLE file, const char *bytes, size_t size)
{
    /* In as few calls as the call's count allows: each costs a trip through the system. */
    size_t done = 0;
    while (done < size) {
        // WriteFile takes a DWORD count, so writes go in chunks of at most 1 GiB. A short write is
        // treated as failure.
        DWORD chunk = (DWORD)(size - done > (1u << 30) ? (1u << 30) : size - done);
        DWORD written = 0;
        if (!WriteFile(file, bytes + done, chunk, &written, nullptr) || written != chunk)
            return false;
        done += written;
    }
    return true;
}

bool WriteNewFile(const std::wstring &path, const std::string &data, bool durable)
{
    // CREATE_NEW fails if the name exists, and sharing mode 0 keeps other openers out until the
    // file is complete.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = WriteAllTo(file, data.data(), data.size()) && (!durable || FlushFileBuffers(file));
    DWORD error = GetLastError();
    CloseHandle(file);
    // A failed write or flush leaves no partial file behind. The error from the write is restored
    // after CloseHandle and DeleteFileW, which may change it.
    if (!ok) {
        DeleteFileW(path.c_str());
        SetLastError(error);
    }
    return ok;
}

std::string BaseNameOf(const std::string &path)
{
    // Backslash, slash and drive colon all end a component: "C:\\a\\b.txt" gives "b.txt" and "C:x"
    // gives "x". A path with none of them is returned whole.
    size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

HANDLE CreateTempFile(const std::string &nameHint, std::string &path)
{
    char directory[MAX_PATH];
    DWORD n = GetTempPathA(sizeof directory, directory);
    path.clear();
    // A result of n equal to or above the buffer size means the buffer was too small for the temp
    // path, not that a path was copied.
    if (n == 0 || n >= sizeof directory)
        return INVALID_HANDLE_VALUE;
    /* The extension tells a viewer the type; anything odd in it is left out. */
    std::string extension;
    std::string base = BaseNameOf(nameHint);
    size_t dot = base.rfind('.');
    // Only an extension of up to nine characters after the dot is used, lowered and stripped to
    // letters and digits. "report.PDF" gives "pdf" and "a.tar-gz" gives "targz"; when nothing is
    // left, the extension is "tmp".
    if (dot != std::string::npos && base.size() - dot <= 10) {
        for (size_t i = dot + 1; i < base.size(); i++) {
            unsigned char c = (unsigned char)base[i];
            if (isalnum(c))
                extension += (char)tolower(c);
        }
    }
    if (extension.empty())
        extension = "tmp";
    // Up to 16 random names are tried. Only a name collision leads to another try; any other error
    // ends the search at once.
    for (int attempt = 0; attempt < 16; attempt++) {
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%smv%016llx.%s", directory, RandomBits(), extension.c_str());
        HANDLE file = CreateFileW(AnsiToWide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            path = name;
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

static bool RenameOneById(HANDLE directory, const std::wstring &folder, LARGE_INTEGER id, const std::wstring &plain)
{
    FILE_ID_DESCRIPTOR descriptor = {};
    descriptor.dwSize = sizeof descriptor;
    descriptor.Type = FileIdType;
    descriptor.FileId = id;
    // The file is opened by ID relative to the directory handle, with DELETE access, which the
    // rename needs. Sharing is open to all.
    HANDLE file = OpenFileById(directory, &descriptor, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::wstring target = folder + L"\\" + plain;
    // sizeof(FILE_RENAME_INFO) already holds one WCHAR of FileName, so this buffer has room for
    // the whole target. RootDirectory is null, so FileName must be the full path folder\\plain.
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    FILE_RENAME_INFO *rename = (FILE_RENAME_INFO *)buffer.data();
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = (DWORD)(target.size() * sizeof(wchar_t));
    memcpy(rename->FileName, target.data(), target.size() * sizeof(wchar_t));
    bool ok = SetFileInformationByHandle(file, FileRenameInfo, rename, (DWORD)buffer.size()) != 0;
    CloseHandle(file);
    return ok;
}

size_t RenameByFileId(const std::wstring &folder, const std::vector<NameChange> &changes)
{
    HANDLE directory = CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE)
        return 0;
    /* One listing with file IDs finds them all, however many there are. */
    std::unordered_map<std::wstring, const NameChange *> wanted;
    // emplace keeps the first change for a listed name; a later duplicate of that name is ignored.
    for (const NameChange &change : changes)
        wanted.emplace(change.listed, &change);
    std::vector<std::pair<const NameChange *, LARGE_INTEGER>> found;
    std::vector<LONGLONG> storage(65536 / sizeof(LONGLONG));
    // The first call restarts the listing, and later calls continue it. The loop ends when the
    // listing runs out, when the call fails, or once as many matches as changes have been found.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (found.size() < changes.size() &&
           GetFileInformationByHandleEx(directory, kind, storage.data(), (DWORD)(storage.size() * sizeof(LONGLONG)))) {
        kind = FileIdBothDirectoryInfo;
        const char *at = (const char *)storage.data();
        for (;;) {
            const FILE_ID_BOTH_DIR_INFO *entry = (const FILE_ID_BOTH_DIR_INFO *)at;
            auto match = wanted.find(std::wstring(entry->FileName, entry->FileNameLength / sizeof(wchar_t)));
            if (match != wanted.end())
                found.emplace_back(match->second, entry->FileId);
            if (!entry->NextEntryOffset)
                break;
            at += entry->NextEntryOffset;
        }
    }
    size_t renamed = 0;
    for (const auto &item : found)
        renamed += RenameOneById(directory, folder, item.second, item.first->plain) ? 1 : 0;
    CloseHandle(directory);
    return renamed;
}

std::string ComputerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    // The size is in characters, and the buffer fits the longest NetBIOS name.
    if (!GetComputerNameA(name, &size))
        return "localhost";
    return name;
}

unsigned long long RandomBits()
{
    unsigned long long value = 0;
    // If the system generator fails, the performance counter mixed with the process ID still gives
    // each call a different value, which keeps temporary names varied.
    if (BCryptGenRandom(nullptr, (PUCHAR)&value, sizeof value, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        value = (unsigned long long)counter.QuadPart * 6364136223846793005ull + GetCurrentProcessId();
    }
    return value;
}

bool DecimalNumber(std::string_view text, unsigned long &number)
{
    // The length cap keeps the running value within 9,999,999,999, so the 64-bit accumulator never
    // overflows. "4294967296" is rejected by the range check, and a sign, space or empty text is
    // rejected outright.
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (unsigned long long)(c - '0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    number = (unsigned long)value;
    return true;
}

void TimeFromEnvironment(const char *name, unsigned long &milliseconds)
{
    char text[16];
    DWORD size = GetEnvironmentVariableA(name, text, sizeof text);
    unsigned long value;
    // An unset variable gives 0. One too long for the buffer gives its needed size, which is 16 or
    // more. In either case, and for text that is not a number or is 0, the caller's default stays.
    if (size > 0 && size < sizeof text && DecimalNumber(std::string_view(text, size), value) && value > 0)
        milliseconds = value;
}

namespace {

struct StoreThreadStart {
    DWORD (*routine)(void *);
    void *parameter;
    HMODULE library;
};

DWORD WINAPI StoreThread(void *parameter)
{
    // The start block is copied and freed before the routine runs, since nothing else owns it.
    // FreeLibraryAndExitThread then drops the module reference only after the routine has
    // returned.
    StoreThreadStart start = *(StoreThreadStart *)parameter;
    delete (StoreThreadStart *)parameter;
    FreeLibraryAndExitThread(start.library, start.routine(start.parameter));
}

} // namespace

HANDLE StartStoreThread(DWORD (*routine)(void *), void *parameter, SIZE_T stack)
{
    auto *start = new StoreThreadStart{ routine, parameter, nullptr };
    // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, this call adds a reference to the
    // module holding StoreThread, which the thread releases when it ends.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)(void *)&StoreThread, &start->library)) {
        delete start;
        return nullptr;
    }
    // With a nonzero size, the stack argument is the reserved size, not the committed size.
    HANDLE thread = CreateThread(nullptr, stack, StoreThread, start, stack ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    if (!thread) {
        // If no thread started, nothing will release the reference or free the block, so both
        // happen here.
        FreeLibrary(start->library);
        delete start;
    }
    return thread;
}


// Each thread has its own pointer, so setting it on one thread never affects waits on another.
static thread_local const std::atomic<bool> *t_cancel = nullptr;

void SetThreadCancel(const std::atomic<bool> *cancel)
{
    t_cancel = cancel;
}

bool ThreadCancelled()
{
    return t_cancel && *t_cancel;
}
