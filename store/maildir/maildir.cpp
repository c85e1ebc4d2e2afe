/* A Maildir folder's index and the moves of its messages. */
#include "store/maildir/maildir.h"
#include "store/maildir/maildir_name.h"
#include "store/platform/platform.h"

#include <mapi.h>
#include <stdio.h>

#include <atomic>

namespace {

/* A directory whose time is this close to now may change again within the same tick of the
   file system's clock without its time showing it (FAT counts in 2 s); such a listing is
   repeated at the next look. */
const ULONGLONG SETTLE_TIME = 2ull * 10000000ull;
/* Calls that continue a walk within this time see the folder as the walk's first call saw it:
   a check of a large inbox then costs two attribute reads, not two per message. */
const ULONGLONG CONTINUATION_MS = 1000;
const int RENAME_ATTEMPTS = 4;
/* Entries of one directory listing call; the buffer lives only while a listing runs. */
const size_t LISTING_BUFFER_BYTES = 64 * 1024;

const wchar_t *const kDirNames[2] = { L"new", L"cur" };

bool SameTime(const FILETIME &a, const FILETIME &b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

bool IsGoneError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsExistsError(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

ULONG ResultOfError(DWORD error)
{
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return MAPI_E_DISK_FULL;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return MAPI_E_ACCESS_DENIED;
    if (error == ERROR_FILE_TOO_LARGE)
        return MAPI_E_TEXT_TOO_LARGE; /* a message above the limit the store reads */
    return MAPI_E_FAILURE;
}

} // namespace

MaildirFolder::MaildirFolder(const std::wstring &folderRoot)
    : root(folderRoot), dirs{}, lastLook(0), current{}
{
    for (DirState &state : dirs)
        state.handle = INVALID_HANDLE_VALUE;
}

MaildirFolder::~MaildirFolder()
{
    if (pathWatch)
        UnwatchPaths(pathWatch);
    for (int dir = DIR_NEW; dir <= DIR_CUR; dir++)
        CloseDir(dir);
}

void MaildirFolder::CloseDir(int dir)
{
    if (dirs[dir].handle != INVALID_HANDLE_VALUE)
        CloseHandle(dirs[dir].handle);
    dirs[dir].handle = INVALID_HANDLE_VALUE;
}

std::wstring MaildirFolder::DirPath(int dir) const
{
    return root + L"\\" + kDirNames[dir];
}

std::wstring MaildirFolder::PathOf(const MessageEntry &entry) const
{
    return DirPath(entry.where) + L"\\" + Utf8ToWide(entry.Unique() + entry.suffix);
}

bool MaildirFolder::ReadDirTime(int dir, FILETIME &time)
{
    HANDLE &handle = dirs[dir].handle;
    for (int attempt = 0; attempt < 2; attempt++) {
        if (handle == INVALID_HANDLE_VALUE) {
            handle = CreateFileW(DirPath(dir).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (handle == INVALID_HANDLE_VALUE)
                break;
        }
        if (GetFileTime(handle, nullptr, nullptr, &time))
            return true;
        CloseDir(dir); /* a handle that went bad (a network folder that came back): by path once more */
    }
    time = FILETIME{};
    return false;
}

/* A listed name of wideLength characters as UTF-8 into the caller's buffer, without building a
   string: a large folder has 100,000 of them. 0 when it does not fit. */
static size_t Utf8NameOf(const wchar_t *wide, size_t wideLength, char *buffer, size_t size)
{
    if (wideLength + 1 > size)
        return 0;
    for (size_t n = 0; n < wideLength; n++) {
        if (wide[n] >= 0x80 || wide[n] == 0) {
            int length = WideCharToMultiByte(CP_UTF8, 0, wide, (int)wideLength, buffer, (int)size - 1, nullptr, nullptr);
            if (length <= 0)
                return 0;
            buffer[length] = '\0';
            return (size_t)length;
        }
        buffer[n] = (char)wide[n];
    }
    buffer[wideLength] = '\0';
    return wideLength;
}

/* Lists through the directory's handle, many entries a call: it costs less than a search by
   pattern, which copies each entry once more. */
void MaildirFolder::ListDir(int dir)
{
    /* Opened again by its path: a directory removed and made anew (a folder restored from a
       backup) changed its old self too, and the new one is then the one watched. */
    CloseDir(dir);
    FILETIME before;
    ReadDirTime(dir, before);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    std::wstring path = DirPath(dir);
    HANDLE listing = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::vector<NameChange> unreachable;
    if (listing != INVALID_HANDLE_VALUE) {
        std::vector<LONGLONG> entries(LISTING_BUFFER_BYTES / sizeof(LONGLONG)); /* aligned as the entries need */
        FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
        char name[MAX_NAME_LENGTH + 1];
        while (GetFileInformationByHandleEx(listing, kind, entries.data(), (DWORD)LISTING_BUFFER_BYTES)) {
            kind = FileFullDirectoryInfo;
            for (const char *at = (const char *)entries.data();;) {
                const FILE_FULL_DIR_INFO &found = *(const FILE_FULL_DIR_INFO *)at;
                size_t wideLength = found.FileNameLength / sizeof(wchar_t);
                size_t length = Utf8NameOf(found.FileName, wideLength, name, sizeof name);
                if (!(found.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && length != 0) {
                    if (!IsReachableName(name, length)) {
                        std::wstring listed(found.FileName, wideLength);
                        unreachable.push_back(NameChange{ listed, Utf8ToWide(PlainMaildirName(std::string(name, length))) });
                    } else {
                        long long time;
                        if (!TimeFromName(name, length, time)) {
                            FILETIME written;
                            written.dwLowDateTime = (DWORD)found.LastWriteTime.QuadPart;
                            written.dwHighDateTime = (DWORD)(found.LastWriteTime.QuadPart >> 32);
                            time = UnixTimeOf(written);
                        }
                        index.Found(name, length, dir, time);
                    }
                }
                if (!found.NextEntryOffset)
                    break;
                at += found.NextEntryOffset;
            }
        }
        CloseHandle(listing);
    }
    /* A message whose name Win32 cannot open could never be read or marked read: it gets a plain
       name and the directory is listed again. Renamed names never come back, so this ends. */
    if (!unreachable.empty() && RenameByFileId(path, unreachable) > 0) {
        ListDir(dir);
        return;
    }
    dirs[dir].mtime = before;
    dirs[dir].listed = true;
    dirs[dir].trusted = Ticks(now) > Ticks(before) + SETTLE_TIME;
}

void MaildirFolder::Refresh(bool force)
{
    if (!pathWatch)
        pathWatch = WatchPaths(DirPath(DIR_NEW), DirPath(DIR_CUR));
    bool relist[2];
    for (int dir = DIR_NEW; dir <= DIR_CUR; dir++) {
        if (pathWatch->differs[dir].exchange(false))
            CloseDir(dir); /* replaced, or changed since: by its path again */
        FILETIME time;
        ReadDirTime(dir, time);
        pathWatch->handleTimes[dir] = Ticks(time);
        relist[dir] = force || !dirs[dir].listed || !dirs[dir].trusted || !SameTime(time, dirs[dir].mtime);
    }
    if (relist[DIR_NEW] || relist[DIR_CUR]) {
        index.BeginListing();
        /* new/ first: a message moving to cur/ meanwhile is then seen twice (and kept once)
           rather than not at all. */
        for (int dir = DIR_NEW; dir <= DIR_CUR; dir++)
            if (relist[dir])
                ListDir(dir);
        index.EndListing(relist);
    }
    lastLook = GetTickCount64();
}

ULONG MaildirFolder::FindNext(std::string_view seed, bool unreadOnly, std::string &id)
{
    bool continuing = !seed.empty() && lastLook != 0 && GetTickCount64() - lastLook < CONTINUATION_MS;
    if (!continuing)
        Refresh(false);
    switch (index.Next(seed.data(), seed.size(), unreadOnly, id)) {
    case WALK_FOUND:
        return SUCCESS_SUCCESS;
    case WALK_END:
        return MAPI_E_NO_MESSAGES;
    default:
        return MAPI_E_INVALID_MESSAGE;
    }
}

MessageEntry *MaildirFolder::FindPresent(const std::string &id)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        uint32_t pos = index.FindId(id.data(), id.size());
        if (pos != NO_RECORD && !index.records[pos].gone) {
            const Record &record = index.records[pos];
            std::string name = index.FileNameOf(pos);
            current.unique.assign(name, 0, record.uniqueLength);
            current.suffix.assign(name, record.uniqueLength, std::string::npos);
            current.time = (long long)record.time;
            current.where = (int)record.folder;
            current.pos = pos;
            return &current;
        }
        Refresh(attempt > 0);
    }
    return nullptr;
}

long long MaildirFolder::ArrivalOf(const std::string &id) const
{
    uint32_t pos = index.FindId(id.data(), id.size());
    return pos == NO_RECORD ? 0 : (long long)index.records[pos].time;
}

ULONG MaildirFolder::ReadMessage(const std::string &id, FileBytes &data, MessageEntry **entryOut)
{
    for (int attempt = 0; attempt < RENAME_ATTEMPTS; attempt++) {
        MessageEntry *entry = FindPresent(id);
        if (!entry)
            return MAPI_E_INVALID_MESSAGE;
        if (ReadWholeFile(PathOf(*entry), data)) {
            *entryOut = entry;
            return SUCCESS_SUCCESS;
        }
        DWORD error = GetLastError();
        if (!IsGoneError(error))
            return ResultOfError(error);
        Refresh(true); /* renamed or removed by another program: look again */
    }
    return MAPI_E_INVALID_MESSAGE;
}

/* The change time of a file (its ctime on Unix, which a rename sets), or false. */
static bool ChangeTimeOf(const std::wstring &path, FILETIME &time)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILE_BASIC_INFO info;
    bool ok = GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) != 0;
    CloseHandle(file);
    time.dwLowDateTime = (DWORD)info.ChangeTime.QuadPart;
    time.dwHighDateTime = (DWORD)(info.ChangeTime.QuadPart >> 32);
    return ok && info.ChangeTime.QuadPart != 0;
}

/* Our own rename changed the time of cur/. When cur/ showed no other change just before, and
   its time now is the renamed file's change time (both set by that rename), the change is ours
   and known: a large cur/ need not be listed again for it. Anything else (a time that does not
   match, or new/, which is small and where a delivery in the same tick of the file system's
   clock must not hide) leaves the old time, so that the next look lists the directory. */
void MaildirFolder::NoteOwnRename(bool curWasCurrent, const std::wstring &renamed)
{
    FILETIME after, changed;
    if (curWasCurrent && ReadDirTime(DIR_CUR, after) && ChangeTimeOf(renamed, changed) && SameTime(after, changed))
        dirs[DIR_CUR].mtime = after;
}

template <typename Rename> ULONG MaildirFolder::RenameWithRetry(const std::string &id, Rename rename)
{
    for (int attempt = 0; attempt < RENAME_ATTEMPTS; attempt++) {
        MessageEntry *entry = FindPresent(id);
        if (!entry)
            return MAPI_E_INVALID_MESSAGE;
        FILETIME before;
        bool curWasCurrent = ReadDirTime(DIR_CUR, before) && dirs[DIR_CUR].listed && dirs[DIR_CUR].trusted &&
                             SameTime(before, dirs[DIR_CUR].mtime);
        std::wstring renamedInCur; /* set by a rename whose target is this folder's cur/ */
        DWORD error = rename(*entry, renamedInCur);
        if (error == ERROR_SUCCESS) {
            if (!renamedInCur.empty())
                NoteOwnRename(curWasCurrent, renamedInCur);
            return SUCCESS_SUCCESS;
        }
        if (!IsGoneError(error))
            return ResultOfError(error);
        Refresh(true);
    }
    return MAPI_E_INVALID_MESSAGE;
}

ULONG MaildirFolder::MarkSeen(const std::string &id)
{
    return RenameWithRetry(id, [this](MessageEntry &entry, std::wstring &renamedInCur) -> DWORD {
        if (entry.where == DIR_CUR && HasFlag(entry.suffix, 'S'))
            return ERROR_SUCCESS;
        std::string name = entry.Unique() + SuffixWithFlag(entry.suffix, 'S');
        std::wstring target = root + L"\\cur\\" + Utf8ToWide(name);
        if (!MoveFileExW(PathOf(entry).c_str(), target.c_str(), 0))
            return GetLastError();
        index.Rename(entry.pos, name.data(), name.size(), DIR_CUR);
        renamedInCur = target;
        return ERROR_SUCCESS;
    });
}

ULONG MaildirFolder::MoveTo(const std::string &id, const std::wstring &targetRoot)
{
    if (!EnsureMaildir(targetRoot, true))
        return ResultOfError(GetLastError());
    return RenameWithRetry(id, [&](MessageEntry &entry, std::wstring &) -> DWORD {
        std::string suffix = entry.suffix.empty() ? std::string(":2,") : entry.suffix;
        std::string unique = entry.Unique();
        for (int attempt = 0; attempt < 10; attempt++) {
            std::wstring target = targetRoot + L"\\cur\\" + Utf8ToWide(unique + suffix);
            if (MoveFileExW(PathOf(entry).c_str(), target.c_str(), 0)) {
                index.Remove(entry.pos);
                return ERROR_SUCCESS;
            }
            DWORD error = GetLastError();
            if (!IsExistsError(error))
                return error;
            unique = NewUniqueName(); /* the target folder holds that name already: never replace */
        }
        return (DWORD)ERROR_FILE_EXISTS;
    });
}

ULONG MaildirFolder::Replace(const std::string &id, const std::string &data)
{
    return RenameWithRetry(id, [&](MessageEntry &entry, std::wstring &renamedInCur) -> DWORD {
        std::wstring temp = root + L"\\tmp\\" + Utf8ToWide(NewUniqueName());
        if (!WriteNewFile(temp, data))
            return GetLastError();
        if (!MoveFileExW(temp.c_str(), PathOf(entry).c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DWORD error = GetLastError();
            DeleteFileW(temp.c_str());
            return error;
        }
        if (entry.where == DIR_CUR)
            renamedInCur = PathOf(entry);
        return ERROR_SUCCESS;
    });
}

bool EnsureMaildir(const std::wstring &root, bool subfolder)
{
    /* Each missing parent too, so that a new profile's path can be made in one go. */
    for (size_t slash = root.find_first_of(L"\\/", 3); slash != std::wstring::npos;
         slash = root.find_first_of(L"\\/", slash + 1))
        CreateDirectoryW(root.substr(0, slash).c_str(), nullptr);
    CreateDirectoryW(root.c_str(), nullptr);
    bool ok = true;
    for (const wchar_t *dir : { L"tmp", L"new", L"cur" }) {
        std::wstring path = root + L"\\" + dir;
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            ok = false;
    }
    if (ok && subfolder) {
        HANDLE marker = CreateFileW((root + L"\\maildirfolder").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE)
            CloseHandle(marker);
    }
    return ok;
}

std::string NewUniqueName()
{
    static std::atomic<unsigned> counter(0);
    static const std::string host = MaildirHostName(ComputerName());
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned long micro = (unsigned long)((Ticks(now) / 10) % 1000000);
    char name[128];
    snprintf(name, sizeof name, "%lld.M%luP%luQ%uR%08lx.%s", UnixTimeOf(now), micro, GetCurrentProcessId(),
             ++counter, (unsigned long)(RandomBits() & 0xFFFFFFFFul), host.c_str());
    return name;
}

ULONG DeliverMessage(const std::wstring &root, const std::string &data, const char *flags, std::string &unique)
{
    if (!EnsureMaildir(root, false))
        return ResultOfError(GetLastError());
    unique = NewUniqueName();
    std::wstring temp = root + L"\\tmp\\" + Utf8ToWide(unique);
    if (!WriteNewFile(temp, data))
        return ResultOfError(GetLastError());
    for (int attempt = 0; attempt < 10; attempt++) {
        std::wstring target = flags ? root + L"\\cur\\" + Utf8ToWide(unique + ":2," + flags)
                                    : root + L"\\new\\" + Utf8ToWide(unique);
        if (MoveFileExW(temp.c_str(), target.c_str(), 0))
            return SUCCESS_SUCCESS;
        DWORD error = GetLastError();
        if (!IsExistsError(error)) {
            DeleteFileW(temp.c_str());
            return ResultOfError(error);
        }
        unique = NewUniqueName();
    }
    DeleteFileW(temp.c_str());
    return MAPI_E_FAILURE;
}
