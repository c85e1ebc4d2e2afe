/* A Maildir folder's index and the moves of its messages. */
#include "store/maildir.h"
#include "store/maildir_name.h"
#include "store/platform.h"

#include <mapi.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

/* A directory whose time is this close to now may change again within the same tick of the
   file system's clock without its time showing it (FAT counts in 2 s); such a listing is
   repeated at the next look. */
const ULONGLONG SETTLE_TIME = 2ull * 10000000ull;
/* Calls that continue a walk within this time see the folder as the walk's first call saw it:
   a check of a large inbox then costs two attribute reads, not two per message. */
const ULONGLONG CONTINUATION_MS = 1000;
/* Every so often a full listing catches a change hidden behind one of our own renames. */
const ULONGLONG FULL_LISTING_MS = 5 * 60 * 1000;
const int RENAME_ATTEMPTS = 4;

const wchar_t *const kDirNames[2] = { L"new", L"cur" };

bool SameTime(const FILETIME &a, const FILETIME &b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

ULONGLONG Ticks(const FILETIME &time)
{
    return ((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime;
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
    : root(folderRoot), dirs{}, lastLook(0), lastFullListing(0), generation(0), batching(false), presentIn{},
      seenIn{}
{
}

std::wstring MaildirFolder::PathOf(const MessageEntry &entry) const
{
    return root + L"\\" + kDirNames[entry.where] + L"\\" + Utf8ToWide(entry.Unique() + entry.suffix);
}

bool MaildirFolder::ReadDirTime(int dir, FILETIME &time) const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    std::wstring path = root + L"\\" + kDirNames[dir];
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        time = FILETIME{};
        return false;
    }
    time = data.ftLastWriteTime;
    return true;
}

void MaildirFolder::Forget(MessageEntry &entry)
{
    if (!entry.present)
        return;
    listed.erase(&entry);
    unread.erase(&entry);
    entry.present = false;
    presentIn[entry.where]--;
}

void MaildirFolder::AddToSets(MessageEntry &entry)
{
    if (HasFlag(entry.suffix, 'T'))
        return;
    /* Sorted input makes the end the right hint: amortised constant time per entry. */
    listed.insert(listed.end(), &entry);
    if (!HasFlag(entry.suffix, 'S'))
        unread.insert(unread.end(), &entry);
}

void MaildirFolder::FlushPending()
{
    std::sort(pending.begin(), pending.end(), EntryOrder());
    for (MessageEntry *entry : pending)
        if (entry->present)
            AddToSets(*entry);
    pending.clear();
    batching = false;
}

void MaildirFolder::Place(MessageEntry &entry, const std::string &suffix, int where, long long time)
{
    bool unchanged = entry.present && entry.suffix == suffix && entry.where == where && entry.time == time;
    if (entry.generation != generation || !entry.present || entry.where != where)
        seenIn[where]++;
    entry.generation = generation;
    if (unchanged)
        return;
    Forget(entry);
    entry.suffix = suffix;
    entry.where = where;
    entry.time = time;
    entry.present = true;
    presentIn[where]++;
    if (batching)
        pending.push_back(&entry);
    else
        AddToSets(entry);
}

/* A listed name as UTF-8, into a buffer that is reused: a large folder has 100,000 of them. */
static void NameOf(const wchar_t *wide, std::string &name)
{
    name.clear();
    for (const wchar_t *c = wide; *c; c++) {
        if (*c >= 0x80) {
            name = WideToUtf8(wide);
            return;
        }
        name += (char)*c;
    }
}

void MaildirFolder::ListDir(int dir, std::string &nameBuffer)
{
    FILETIME before;
    ReadDirTime(dir, before);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    std::wstring pattern = root + L"\\" + kDirNames[dir] + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    std::vector<NameChange> unreachable;
    if (search != INVALID_HANDLE_VALUE) {
        MaildirName name;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            NameOf(found.cFileName, nameBuffer);
            if (!SplitMaildirName(nameBuffer, name))
                continue;
            if (!IsReachableName(nameBuffer)) {
                unreachable.push_back(NameChange{ found.cFileName, Utf8ToWide(PlainMaildirName(nameBuffer)) });
                continue;
            }
            long long time;
            if (!TimeFromName(name.unique, time))
                time = UnixTimeOf(found.ftLastWriteTime);
            auto inserted = byId.try_emplace(MessageIdOf(name.unique));
            MessageEntry &entry = inserted.first->second;
            if (inserted.second) {
                entry.id = &inserted.first->first;
                if (*entry.id != name.unique)
                    entry.longUnique = name.unique;
                entry.present = false;
            } else if (entry.Unique() != name.unique) {
                continue; /* two names hashing alike: the first keeps the ID */
            }
            Place(entry, name.suffix, dir, time);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    /* A message whose name Win32 cannot open could never be read or marked read: it gets a plain
       name and the directory is listed again. Renamed names never come back, so this ends. */
    if (!unreachable.empty() && RenameByFileId(root + L"\\" + kDirNames[dir], unreachable) > 0) {
        ListDir(dir, nameBuffer);
        return;
    }
    dirs[dir].mtime = before;
    dirs[dir].listed = true;
    dirs[dir].trusted = Ticks(now) > Ticks(before) + SETTLE_TIME;
}

void MaildirFolder::Refresh(bool force)
{
    ULONGLONG tick = GetTickCount64();
    if (tick - lastFullListing > FULL_LISTING_MS)
        force = true;
    bool relist[2];
    for (int dir = DIR_NEW; dir <= DIR_CUR; dir++) {
        FILETIME time;
        ReadDirTime(dir, time);
        relist[dir] = force || !dirs[dir].listed || !dirs[dir].trusted || !SameTime(time, dirs[dir].mtime);
    }
    if (relist[DIR_NEW] || relist[DIR_CUR]) {
        generation++;
        batching = true;
        seenIn[DIR_NEW] = seenIn[DIR_CUR] = 0;
        std::string nameBuffer;
        /* new/ first: a message moving to cur/ meanwhile is then seen twice (and kept once)
           rather than not at all. */
        for (int dir = DIR_NEW; dir <= DIR_CUR; dir++)
            if (relist[dir])
                ListDir(dir, nameBuffer);
        bool anyGone = false;
        for (int dir = DIR_NEW; dir <= DIR_CUR; dir++)
            anyGone = anyGone || (relist[dir] && seenIn[dir] != presentIn[dir]);
        if (anyGone) {
            for (auto &item : byId) {
                MessageEntry &entry = item.second;
                if (entry.present && relist[entry.where] && entry.generation != generation)
                    Forget(entry);
            }
        }
        FlushPending();
        if (relist[DIR_NEW] && relist[DIR_CUR])
            lastFullListing = GetTickCount64();
    }
    lastLook = GetTickCount64();
}

ULONG MaildirFolder::FindNext(const std::string &seed, bool unreadOnly, std::string &id)
{
    bool continuing = !seed.empty() && lastLook != 0 && GetTickCount64() - lastLook < CONTINUATION_MS;
    if (!continuing)
        Refresh(false);
    auto &order = unreadOnly ? unread : listed;
    auto next = order.begin();
    if (!seed.empty()) {
        auto known = byId.find(seed);
        if (known != byId.end()) {
            next = order.upper_bound(&known->second);
        } else {
            /* A seed this session never saw: IDs begin with the delivery time. */
            MessageEntry probe;
            probe.longUnique = seed;
            probe.id = nullptr;
            if (!TimeFromName(seed, probe.time))
                return MAPI_E_INVALID_MESSAGE;
            next = order.upper_bound(&probe);
        }
    }
    if (next == order.end())
        return MAPI_E_NO_MESSAGES;
    id = *(*next)->id;
    return SUCCESS_SUCCESS;
}

MessageEntry *MaildirFolder::FindPresent(const std::string &id)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        auto found = byId.find(id);
        if (found != byId.end() && found->second.present)
            return &found->second;
        Refresh(attempt > 0);
    }
    return nullptr;
}

ULONG MaildirFolder::ReadMessage(const std::string &id, std::string &data, MessageEntry **entryOut)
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

template <typename Rename> ULONG MaildirFolder::RenameWithRetry(const std::string &id, Rename rename)
{
    for (int attempt = 0; attempt < RENAME_ATTEMPTS; attempt++) {
        MessageEntry *entry = FindPresent(id);
        if (!entry)
            return MAPI_E_INVALID_MESSAGE;
        /* Our own rename changes the times of the directories it touches. When they showed no
           other change just before, take the new times as known, so that the next look need
           not list a large cur/ again for a change it already knows. */
        FILETIME before[2];
        bool current[2];
        for (int dir = DIR_NEW; dir <= DIR_CUR; dir++)
            current[dir] = ReadDirTime(dir, before[dir]) && dirs[dir].listed && dirs[dir].trusted &&
                           SameTime(before[dir], dirs[dir].mtime);
        DWORD error = rename(*entry);
        if (error == ERROR_SUCCESS) {
            for (int dir = DIR_NEW; dir <= DIR_CUR; dir++)
                if (current[dir])
                    ReadDirTime(dir, dirs[dir].mtime);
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
    return RenameWithRetry(id, [this](MessageEntry &entry) -> DWORD {
        if (entry.where == DIR_CUR && HasFlag(entry.suffix, 'S'))
            return ERROR_SUCCESS;
        std::string suffix = SuffixWithFlag(entry.suffix, 'S');
        std::wstring target = root + L"\\cur\\" + Utf8ToWide(entry.Unique() + suffix);
        if (!MoveFileExW(PathOf(entry).c_str(), target.c_str(), 0))
            return GetLastError();
        Place(entry, suffix, DIR_CUR, entry.time);
        return ERROR_SUCCESS;
    });
}

ULONG MaildirFolder::MoveTo(const std::string &id, const std::wstring &targetRoot)
{
    if (!EnsureMaildir(targetRoot, true))
        return ResultOfError(GetLastError());
    return RenameWithRetry(id, [&](MessageEntry &entry) -> DWORD {
        std::string suffix = entry.suffix.empty() ? std::string(":2,") : entry.suffix;
        std::string unique = entry.Unique();
        for (int attempt = 0; attempt < 10; attempt++) {
            std::wstring target = targetRoot + L"\\cur\\" + Utf8ToWide(unique + suffix);
            if (MoveFileExW(PathOf(entry).c_str(), target.c_str(), 0)) {
                Forget(entry);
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
    return RenameWithRetry(id, [&](MessageEntry &entry) -> DWORD {
        std::wstring temp = root + L"\\tmp\\" + Utf8ToWide(NewUniqueName());
        if (!WriteNewFile(temp, data))
            return GetLastError();
        if (!MoveFileExW(temp.c_str(), PathOf(entry).c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DWORD error = GetLastError();
            DeleteFileW(temp.c_str());
            return error;
        }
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
