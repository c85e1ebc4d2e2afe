/* A Maildir folder as a session sees it: an index of its messages kept up to date by looking at
   the modification times of new/ and cur/, and the moves that change a message's state. */
#ifndef MVSTORE_MAILDIR_H
#define MVSTORE_MAILDIR_H

#include "store/maildir/maildir_index.h"
#include "store/maildir/path_watch.h"
#include "store/platform/platform.h"

#include <windows.h>

#include <string>

/* A message as a lookup found it: a copy, valid until the next call changes the folder. */
struct MessageEntry {
    std::string unique; /* UTF-8 */
    std::string suffix; /* ":2,FS" or empty */
    long long time;     /* delivery time, seconds since 1970 */
    int where;          /* DIR_NEW or DIR_CUR */
    uint32_t pos;       /* the index's record */

    const std::string &Unique() const { return unique; }
};

struct DirState {
    FILETIME mtime;
    bool listed;
    bool trusted; /* listed long enough after its last change that the time cannot hide another */
    /* Kept open between looks: reading a time through it costs a fraction of a lookup by path,
       which is most of what a check after idleness costs. */
    HANDLE handle;
};

struct MaildirFolder {
    std::wstring root;
    MaildirIndex index;
    DirState dirs[2];
    ULONGLONG lastLook;
    /* Started by the first look: a folder looked at once (a move's target) needs none. */
    std::shared_ptr<PathWatch> pathWatch;
    MessageEntry current; /* what FindPresent found */

    explicit MaildirFolder(const std::wstring &folderRoot);
    ~MaildirFolder();
    MaildirFolder(const MaildirFolder &) = delete;
    MaildirFolder &operator=(const MaildirFolder &) = delete;

    /* Lists new/ and cur/ again where their times say they changed (both when forced). */
    void Refresh(bool force);
    /* The next message after the seed (empty: the first), in delivery order; the Simple MAPI
       result. A seed that has gone still marks its place. */
    ULONG FindNext(std::string_view seed, bool unreadOnly, std::string &id);
    /* The present message with the ID, looking at the folder again once if it is not found. */
    MessageEntry *FindPresent(const std::string &id);
    /* The delivery time of a message the index knows (gone ones too), without looking at the
       folder; 0 when it knows none of that ID. */
    long long ArrivalOf(const std::string &id) const;
    std::wstring PathOf(const MessageEntry &entry) const;
    std::wstring DirPath(int dir) const; /* new/ or cur/ */

    /* Reads the message's file; follows it when another program renamed it meanwhile. */
    ULONG ReadMessage(const std::string &id, FileBytes &data, MessageEntry **entry);
    /* Moves the message to cur/ with the S flag: one rename, so it is never lost or doubled. */
    ULONG MarkSeen(const std::string &id);
    /* Moves the message into another folder's cur/ with its flags (a rename, as above). */
    ULONG MoveTo(const std::string &id, const std::wstring &targetRoot);
    /* Replaces the message's contents in one rename; its ID stays. */
    ULONG Replace(const std::string &id, const std::string &data);

private:
    void ListDir(int dir);
    bool ReadDirTime(int dir, FILETIME &time);
    void CloseDir(int dir);
    void NoteOwnRename(bool curWasCurrent, const std::wstring &renamed);
    template <typename Rename> ULONG RenameWithRetry(const std::string &id, Rename rename);
};

/* Creates the folder with tmp/, new/ and cur/ where they are missing; a Maildir++ subfolder
   (name starting with ".") also gets its "maildirfolder" marker. */
bool EnsureMaildir(const std::wstring &root, bool subfolder);
/* Delivers a message the Maildir way: written to tmp/, then renamed into new/ (or into cur/ with
   the flags given). Returns the Simple MAPI result and the unique name it got. */
ULONG DeliverMessage(const std::wstring &root, const std::string &data, const char *flags, std::string &unique);
/* A unique name for a new message of this process. */
std::string NewUniqueName();

#endif
