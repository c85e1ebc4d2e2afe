/* The index of one Maildir folder, kept small because a user with a large archive carries it all
   day: the file names in an arena of 64 KB blocks, one 16-byte record per message in delivery
   order, a table of 32-bit slots from message ID to record (the ID is made from the name again,
   never stored), and the unread messages as record positions. Plain C++, no platform calls. */
#ifndef MVSTORE_MAILDIR_INDEX_H
#define MVSTORE_MAILDIR_INDEX_H

#include "store/maildir/maildir_name.h"

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

enum { DIR_NEW = 0, DIR_CUR = 1 };
/* Longer names cannot come from a Unix listing (255 bytes, at most three UTF-8 bytes each). */
enum { MAX_NAME_LENGTH = 1023 };
const uint32_t NO_RECORD = 0xFFFFFFFFu;

struct NameArena {
    enum { BLOCK_SIZE = 65536 };
    std::vector<std::unique_ptr<char[]>> blocks;
    uint32_t used = BLOCK_SIZE; /* in the last block; a name never spans two */
    size_t unused = 0;          /* bytes of names no record refers to any more */

    /* The offset of a copy of the text: block number in the high 16 bits. */
    uint32_t Add(const char *text, size_t length);
    const char *At(uint32_t offset) const { return blocks[offset >> 16].get() + (offset & 0xFFFF); }
    size_t Size() const { return blocks.size() * (size_t)BLOCK_SIZE; }
};

struct Record {
    uint32_t name;       /* arena offset of the whole file name, suffix included */
    uint32_t generation; /* the listing that last found it */
    uint64_t time : 39;  /* delivery time, seconds since 1970 */
    uint64_t plain : 1;  /* the unique part is its own ID */
    uint64_t length : 10;
    uint64_t uniqueLength : 10;
    uint64_t folder : 1; /* DIR_NEW or DIR_CUR */
    uint64_t seen : 1;   /* flag S */
    uint64_t trashed : 1; /* flag T: marked for deletion, so not listed */
    uint64_t gone : 1;   /* no longer there: kept to place a seed that names it, until compaction */
};

enum WalkResult { WALK_FOUND, WALK_END, WALK_BAD_SEED };

struct MaildirIndex {
    NameArena names;
    std::vector<Record> records;  /* by delivery time, then unique name */
    std::vector<uint32_t> slots;  /* open addressing on the ID's hash: record position + 1, or 0 */
    std::vector<uint32_t> unread; /* positions of the records neither gone, trashed nor seen */
    uint32_t goneCount = 0;
    uint32_t generation = 0;
    /* Bumped by every change, so that a walk may continue from the position it handed out. */
    uint32_t version = 0;

    /* A listing: Begin, one Found per file name of the directories listed, then End with those
       directories. Known names are confirmed in place, new ones appended, and what the listed
       directories no longer hold becomes a tombstone. */
    void BeginListing();
    void Found(const char *fileName, size_t length, int folder, long long time);
    void EndListing(const bool listed[2]);

    /* Our own changes: a new file name (and directory) for a record, or its removal. */
    void Rename(uint32_t pos, const char *fileName, size_t length, int folder);
    void Remove(uint32_t pos);

    /* The record of an ID, tombstones included. */
    uint32_t FindId(const char *id, size_t length) const;
    /* The next listed (or unread) message after the seed; empty seed: the first. The ID is
       assigned to id, whose storage a caller handing out thousands may reuse. */
    WalkResult Next(const char *seed, size_t seedLength, bool unreadOnly, std::string &id);

    void CopyIdOf(uint32_t pos, std::string &id) const;
    const char *NameOf(uint32_t pos) const { return names.At(records[pos].name); }
    std::string FileNameOf(uint32_t pos) const { return std::string(NameOf(pos), records[pos].length); }
    std::string UniqueOf(uint32_t pos) const { return std::string(NameOf(pos), records[pos].uniqueLength); }
    size_t Listed() const; /* neither gone nor trashed */

private:
    /* Records from here on were appended by the current listing and are not yet in order. */
    size_t appendedFrom = 0;
    bool changed = false;
    bool firstListing = false;
    /* Where the last walk stopped, so that the next call seeded with that ID needs no lookup. */
    char walkId[SHORT_ID_LIMIT + 1] = "";
    size_t walkIdLength = 0;
    size_t walkIndex = 0;
    bool walkUnread = false;
    uint32_t walkVersion = 0;
    /* The unread messages' IDs in walk order, one after another in one block (unreadIdEnds[i]
       is where the i-th ends), made when an unread walk begins after a change. A check walks
       them all every few seconds; after idleness one block costs far less to read again than a
       record and a name apiece scattered over the whole index. */
    std::vector<char> unreadIds;
    std::vector<uint32_t> unreadIdEnds; /* one per unread message once made */
    uint32_t unreadIdsVersion = 0;

    uint32_t HashOfRecord(const Record &record) const;
    bool HasId(const Record &record, const char *id, size_t length) const;
    uint32_t Lookup(const char *id, size_t length, uint32_t hash) const;
    void Insert(uint32_t pos, uint32_t hash);
    bool SameId(const Record &a, const Record &b) const;
    void Rehash(size_t capacity);
    void Append(const char *fileName, size_t length, size_t uniqueLength, bool plain, int folder, long long time);
    void OrderFirstListing();
    void SetName(Record &record, const char *fileName, size_t length, int folder);
    bool Before(const Record &a, const Record &b) const;
    bool PlaceAppended(size_t from, size_t count);
    void OrderAppended();
    void RebuildUnread();
    void Compact();
    size_t FirstAfter(const char *seed, size_t seedLength, uint32_t known) const;
    void MakeUnreadIds();
};

#endif
