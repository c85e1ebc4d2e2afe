/* The index of a Maildir folder: arena, records, ID table, unread positions. */
#include "store/maildir/maildir_index.h"

#include <string.h>

#include <algorithm>
#include <numeric>

namespace {

const long long MAX_TIME = (1ll << 39) - 1;
/* Tombstones are dropped once they are this many and a quarter of the records. */
const uint32_t MIN_COMPACTION = 16;

// The slot a probe starts from is this 32-bit hash masked by the table size minus one, so only its
// low bits pick the first slot.
uint32_t HashOf(const char *text, size_t length)
{
    uint32_t hash = 2166136261u; /* FNV-1a */
    for (size_t i = 0; i < length; i++) {
        hash ^= (unsigned char)text[i];
        hash *= 16777619u;
    }
    return hash;
}

// Smallest power of two, at least 16, that keeps the table at most three quarters full. For
// example, 12 records give 48 > 48, which is false, so 16; 13 records give 52 > 48, so 32. Lookup
// masks with size - 1 and stops at an empty slot, so the size must be a power of two and the table
// must never fill.
size_t CapacityFor(size_t count)
{
    size_t capacity = 16;
    while (count * 4 > capacity * 3)
        capacity *= 2;
    return capacity;
}

/* Delivery order: time, then the unique part byte by byte. */
int Compare(long long timeA, const char *a, size_t lengthA, long long timeB, const char *b, size_t lengthB)
{
    if (timeA != timeB)
        return timeA < timeB ? -1 : 1;
    // Equal times fall back to the bytes of the unique parts. When one is a prefix of the other,
    // the shorter sorts first: "abc" comes before "abcd".
    int order = memcmp(a, b, std::min(lengthA, lengthB));
    if (order != 0)
        return order;
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

bool SuffixHasFlag(const char *suffix, size_t length, char flag)
{
    // suffix[0] is the separator and is not checked. The test needs "2," after it and searches
    // only the flags that follow, so ":1,S" or an empty suffix gives false.
    return length >= 3 && suffix[1] == '2' && suffix[2] == ',' && memchr(suffix + 3, flag, length - 3) != nullptr;
}

} // namespace

uint32_t NameArena::Add(const char *text, size_t length)
{
    // A name never spans blocks. When it does not fit in the rest of the last block, that rest is
    // left unused and a new block begins. used starts at BLOCK_SIZE, so the first Add allocates.
    // Names are at most MAX_NAME_LENGTH bytes, so one always fits in a fresh block.
    if (used + length > BLOCK_SIZE) {
        blocks.emplace_back(new char[BLOCK_SIZE]);
        used = 0;
    }
    // used stays below 65536, so it fits the low 16 bits. For example, block 2 at byte 100 gives
    // 0x20064.
    uint32_t offset = (uint32_t)((blocks.size() - 1) << 16) | used;
    memcpy(blocks.back().get() + used, text, length);
    used += (uint32_t)length;
    return offset;
}

void MaildirIndex::CopyIdOf(uint32_t pos, std::string &id) const
{
    // A plain record's ID is its unique part, copied from the arena. Any other ID is made again by
    // MessageIdOf on each call.
    if (records[pos].plain)
        id.assign(NameOf(pos), records[pos].uniqueLength);
    else
        id = MessageIdOf(UniqueOf(pos));
}

uint32_t MaildirIndex::HashOfRecord(const Record &record) const
{
    const char *name = names.At(record.name);
    // The hash must match what FindId computes from the ID string. So a non-plain record hashes
    // its made ID, not its file name.
    if (record.plain)
        return HashOf(name, record.uniqueLength);
    std::string id = MessageIdOf(std::string(name, record.uniqueLength));
    return HashOf(id.data(), id.size());
}

bool MaildirIndex::HasId(const Record &record, const char *id, size_t length) const
{
    const char *name = names.At(record.name);
    if (record.plain)
        return record.uniqueLength == length && memcmp(name, id, length) == 0;
    return MessageIdOf(std::string(name, record.uniqueLength)) == std::string(id, length);
}

uint32_t MaildirIndex::Lookup(const char *id, size_t length, uint32_t hash) const
{
    // Linear probing. Slots hold position + 1, so 0 marks an empty slot, and the probe ends at the
    // first empty one. Tombstones stay in the table, so FindId can still find them.
    if (slots.empty())
        return NO_RECORD;
    size_t mask = slots.size() - 1;
    for (size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask)
        if (HasId(records[slots[i] - 1], id, length))
            return slots[i] - 1;
    return NO_RECORD;
}

uint32_t MaildirIndex::FindId(const char *id, size_t length) const
{
    return Lookup(id, length, HashOf(id, length));
}

bool MaildirIndex::SameId(const Record &a, const Record &b) const
{
    const char *nameA = names.At(a.name), *nameB = names.At(b.name);
    // When both records are plain, the bytes are compared without building strings. Otherwise a's
    // ID is made and checked against b.
    if (a.plain && b.plain)
        return a.uniqueLength == b.uniqueLength && memcmp(nameA, nameB, a.uniqueLength) == 0;
    std::string id = a.plain ? std::string(nameA, a.uniqueLength) : MessageIdOf(std::string(nameA, a.uniqueLength));
    return HasId(b, id.data(), id.size());
}

/* Makes the table anew. A record whose ID another one before it has already (two names with one
   ID, which only a first listing can bring in) is left out as gone: the first keeps the ID. */
void MaildirIndex::Rehash(size_t capacity)
{
    std::vector<uint32_t>(capacity, 0).swap(slots); /* swapped, so that a smaller table gives memory back */
    size_t mask = capacity - 1;
    // Records are visited in position order, so when two records share an ID, the lower position
    // takes the slot.
    for (size_t pos = 0; pos < records.size(); pos++) {
        Record &record = records[pos];
        size_t i = HashOfRecord(record) & mask;
        while (slots[i] != 0 && !SameId(records[slots[i] - 1], record))
            i = (i + 1) & mask;
        if (slots[i] == 0) {
            slots[i] = (uint32_t)pos + 1;
        } else if (!record.gone) {
            record.gone = 1;
            goneCount++;
        }
    }
}

void MaildirIndex::Insert(uint32_t pos, uint32_t hash)
{
    // When the records have outgrown the table's load limit, the whole table is rebuilt. That also
    // places the new record, which is already in records. No equal-ID check is made here, because
    // Found has just looked the ID up.
    size_t capacity = CapacityFor(records.size());
    if (capacity > slots.size()) {
        Rehash(capacity);
        return;
    }
    size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    while (slots[i] != 0)
        i = (i + 1) & mask;
    slots[i] = pos + 1;
}

void MaildirIndex::SetName(Record &record, const char *fileName, size_t length, int folder)
{
    // A length of 0 marks a fresh record from Append. Otherwise the bytes of the old name no
    // longer belong to any record, and they count toward compaction.
    if (record.length != 0)
        names.unused += record.length;
    record.name = names.Add(fileName, length);
    record.length = (uint32_t)length;
    record.folder = (unsigned)folder;
    // uniqueLength must already be set: the suffix and the seen and trashed flags are derived from
    // the name after the unique part.
    const char *suffix = fileName + record.uniqueLength;
    size_t suffixLength = length - record.uniqueLength;
    record.seen = SuffixHasFlag(suffix, suffixLength, 'S');
    record.trashed = SuffixHasFlag(suffix, suffixLength, 'T');
}

void MaildirIndex::BeginListing()
{
    // The new generation marks which records this listing confirms. appendedFrom marks where the
    // records it appends begin. A listing into an empty index takes the first-listing path.
    generation++;
    appendedFrom = records.size();
    firstListing = records.empty();
}

void MaildirIndex::Found(const char *fileName, size_t length, int folder, long long time)
{
    size_t uniqueLength;
    // Names too long for the 10-bit length field, and files that are not messages, are skipped.
    if (length > MAX_NAME_LENGTH || !SplitMaildirName(fileName, length, uniqueLength))
        return;
    bool plain = IsPlainId(fileName, uniqueLength);
    if (firstListing) { /* nothing to confirm: the table is made once at the end */
        Append(fileName, length, uniqueLength, plain, folder, time);
        return;
    }
    std::string longId;
    if (!plain)
        longId = MessageIdOf(std::string(fileName, uniqueLength));
    const char *id = plain ? fileName : longId.data();
    size_t idLength = plain ? uniqueLength : longId.size();
    uint32_t hash = HashOf(id, idLength);
    uint32_t pos = Lookup(id, idLength, hash);
    if (pos != NO_RECORD) {
        Record &record = records[pos];
        const char *known = names.At(record.name);
        if (record.uniqueLength != uniqueLength || memcmp(known, fileName, uniqueLength) != 0)
            return; /* two names with one ID: the first keeps it */
        // Nothing changes for a live record in the same directory under the same full name. A
        // changed flag, a move between new/ and cur/, or a tombstone seen again takes the new name
        // and bumps version.
        bool same = !record.gone && record.folder == (unsigned)folder && record.length == length &&
                    memcmp(known, fileName, length) == 0;
        if (!same) {
            if (record.gone) {
                record.gone = 0;
                goneCount--;
            }
            SetName(record, fileName, length, folder);
            changed = true;
            version++;
        }
        // The stamp keeps EndListing from turning the record into a tombstone.
        record.generation = generation;
        return;
    }
    // The new record is appended out of order until EndListing, but it enters the table at once,
    // so a later Found in the same listing finds it.
    Append(fileName, length, uniqueLength, plain, folder, time);
    Insert((uint32_t)records.size() - 1, hash);
}

void MaildirIndex::Append(const char *fileName, size_t length, size_t uniqueLength, bool plain, int folder,
                          long long time)
{
    // Zeroed, so length is 0 and SetName counts no old name as unused.
    Record record = {};
    record.generation = generation;
    record.time = (uint64_t)std::max(0ll, std::min(time, MAX_TIME));
    record.plain = plain;
    record.uniqueLength = (uint32_t)uniqueLength;
    SetName(record, fileName, length, folder);
    records.push_back(record);
    changed = true;
    version++;
}

/* A first listing's records: sorted, a message found twice (moving from new/ to cur/ while the
   listing ran) kept once as it was found last, and the table made at its final size. */
void MaildirIndex::OrderFirstListing()
{
    std::sort(records.begin(), records.end(), [this](const Record &a, const Record &b) { return Before(a, b); });
    size_t kept = 0;
    for (size_t pos = 0; pos < records.size(); pos++) {
        // After sorting, a pair that is not strictly ordered has the same time and unique part:
        // one message found twice.
        if (kept > 0 && !Before(records[kept - 1], records[pos])) {
            // The copy in cur/ wins. For example, new/X followed by cur/X:2,S keeps the cur/
            // record, and the bytes of the new/ name become unused. When neither copy is in cur/,
            // the one already kept stays.
            const Record &older = records[kept - 1].folder == DIR_CUR ? records[pos] : records[kept - 1];
            names.unused += older.length;
            if (records[pos].folder == DIR_CUR)
                records[kept - 1] = records[pos];
            continue;
        }
        records[kept++] = records[pos];
    }
    records.resize(kept);
    appendedFrom = records.size();
    // Rehash also turns later records that share an ID into tombstones.
    Rehash(CapacityFor(records.size()));
}

void MaildirIndex::EndListing(const bool listed[2])
{
    for (Record &record : records) {
        // Only directories actually listed can lose records. The records of a directory whose
        // listing was not done keep their state.
        if (!record.gone && listed[record.folder] && record.generation != generation) {
            record.gone = 1;
            goneCount++;
            changed = true;
            version++;
        }
    }
    if (firstListing)
        OrderFirstListing();
    else
        OrderAppended();
    firstListing = false;
    // Compaction runs at 16 or more tombstones that are also more than a quarter of the records
    // (100 records: 26 compacts, 25 does not). It also runs when over 4096 arena bytes are unused
    // and they exceed half the arena. Compact rebuilds the unread list itself.
    if (goneCount >= MIN_COMPACTION && goneCount * 4ull > records.size())
        Compact();
    else if (names.unused > 4096 && names.unused * 2 > names.Size())
        Compact();
    else if (changed)
        RebuildUnread();
    changed = false;
}

bool MaildirIndex::Before(const Record &a, const Record &b) const
{
    // Only time and unique part count, not the flags suffix, so a flag change never moves a
    // record.
    return Compare(a.time, names.At(a.name), a.uniqueLength, b.time, names.At(b.name), b.uniqueLength) < 0;
}

/* The few records a listing appended, when they all come after the known ones: sorted among
   themselves, with only their own slots changed. False when they belong among the others. */
bool MaildirIndex::PlaceAppended(size_t from, size_t count)
{
    // The appended records are sorted as indexes, without moving them yet, because their slots are
    // found below by their current positions.
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return Before(records[from + a], records[from + b]); });
    // The caller only comes here when records.size() > 4 * count with count > 0, so from is at
    // least 1.
    if (!Before(records[from - 1], records[from + order[0]]))
        return false;
    std::vector<uint32_t> slotOf(count);
    size_t mask = slots.size() - 1;
    // Found put each appended record into the table. Each slot is found by probing from the
    // record's hash to the slot that holds its current position + 1.
    for (size_t k = 0; k < count; k++) {
        size_t i = HashOfRecord(records[from + k]) & mask;
        while (slots[i] != from + k + 1)
            i = (i + 1) & mask;
        slotOf[k] = (uint32_t)i;
    }
    std::vector<Record> sorted(count);
    // The k-th record in order moves to from + k, and its slot is rewritten to that new position.
    for (size_t k = 0; k < count; k++) {
        sorted[k] = records[from + order[k]];
        slots[slotOf[order[k]]] = (uint32_t)(from + k + 1);
    }
    std::copy(sorted.begin(), sorted.end(), records.begin() + from);
    return true;
}

/* The records a listing appended go into their places; a first listing, or one that found
   older messages, sorts and merges them and makes the table again. */
void MaildirIndex::OrderAppended()
{
    size_t from = appendedFrom, count = records.size() - from;
    appendedFrom = records.size();
    if (count == 0)
        return;
    // The fast path is tried only when the appended records are under a quarter of the whole (for
    // example 10 of 1000).
    if (count * 4 < records.size() && PlaceAppended(from, count))
        return;
    auto less = [this](const Record &a, const Record &b) { return Before(a, b); };
    std::sort(records.begin() + from, records.end(), less);
    // The tail is sorted first, and merged only when its first record does not come after the last
    // known one.
    if (from > 0 && !less(records[from - 1], records[from]))
        std::inplace_merge(records.begin(), records.begin() + from, records.end(), less);
    // Positions have moved, so the table is rebuilt at its present capacity.
    Rehash(slots.size());
}

void MaildirIndex::RebuildUnread()
{
    unread.clear();
    // Positions are pushed in ascending order, so unread stays sorted. Rename, Remove and Next
    // rely on that for lower_bound.
    for (size_t pos = 0; pos < records.size(); pos++) {
        const Record &record = records[pos];
        if (!record.gone && !record.trashed && !record.seen)
            unread.push_back((uint32_t)pos);
    }
}

void MaildirIndex::Compact()
{
    // The live names are copied into a fresh arena, which drops unused bytes and tombstones.
    // Positions change, so the table and unread list are rebuilt and version is bumped, which
    // sends any walk back to a lookup.
    NameArena kept;
    std::vector<Record> live;
    live.reserve(records.size() - goneCount);
    for (const Record &record : records) {
        if (record.gone)
            continue;
        live.push_back(record);
        live.back().name = kept.Add(names.At(record.name), record.length);
    }
    records.swap(live);
    // After the swap, live holds the old records. Swapping with an empty vector frees that memory.
    std::vector<Record>().swap(live);
    names = std::move(kept);
    goneCount = 0;
    appendedFrom = records.size();
    Rehash(CapacityFor(records.size()));
    RebuildUnread();
    version++;
}

void MaildirIndex::Rename(uint32_t pos, const char *fileName, size_t length, int folder)
{
    Record &record = records[pos];
    // A name shorter than the unique part, or one too long for the length field, leaves the record
    // as it was.
    if (length > MAX_NAME_LENGTH || length < record.uniqueLength)
        return;
    SetName(record, fileName, length, folder);
    // The record keeps its position, because Before ignores the suffix. Only its membership in the
    // sorted unread list can change, and insertion at the lower bound keeps that list sorted.
    auto at = std::lower_bound(unread.begin(), unread.end(), pos);
    bool listed = at != unread.end() && *at == pos;
    bool wanted = !record.gone && !record.trashed && !record.seen;
    if (listed && !wanted)
        unread.erase(at);
    else if (!listed && wanted)
        unread.insert(at, pos);
    version++;
}

void MaildirIndex::Remove(uint32_t pos)
{
    Record &record = records[pos];
    if (record.gone)
        return;
    // The record stays in the table as a tombstone, so a walk seeded with its ID can still be
    // placed. Compaction uses the same threshold as EndListing.
    record.gone = 1;
    goneCount++;
    auto at = std::lower_bound(unread.begin(), unread.end(), pos);
    if (at != unread.end() && *at == pos)
        unread.erase(at);
    version++;
    if (goneCount >= MIN_COMPACTION && goneCount * 4ull > records.size())
        Compact();
}

size_t MaildirIndex::FirstAfter(const char *seed, size_t seedLength, uint32_t known) const
{
    // For a seed that is not a known ID, this finds the first record whose (time, unique part) is
    // greater than the seed's. For example, seed (100, "b") among (100, "a") and (100, "c") gives
    // 1. Next calls this only after the seed's time has been read.
    if (known != NO_RECORD)
        return known + 1;
    long long time;
    TimeFromName(seed, seedLength, time);
    time = std::max(0ll, std::min(time, MAX_TIME));
    size_t low = 0, high = records.size();
    while (low < high) {
        size_t mid = (low + high) / 2;
        const Record &record = records[mid];
        if (Compare(time, seed, seedLength, record.time, names.At(record.name), record.uniqueLength) < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

WalkResult MaildirIndex::Next(const char *seed, size_t seedLength, bool unreadOnly, std::string &id)
{
    size_t index = 0;
    // There are three starts. An empty seed starts from the top. The ID this index last handed
    // out, with no change since, continues from the stored index (into unread or records, as the
    // mode was). Anything else is looked up.
    if (seedLength == 0) {
        index = 0;
    } else if (walkVersion == version && walkUnread == unreadOnly && walkIdLength == seedLength &&
               memcmp(walkId, seed, seedLength) == 0) {
        index = walkIndex + 1;
    } else {
        uint32_t known = FindId(seed, seedLength);
        long long time;
        if (known == NO_RECORD && !TimeFromName(seed, seedLength, time))
            return WALK_BAD_SEED; /* IDs begin with the delivery time: a foreign one has no place */
        size_t after = FirstAfter(seed, seedLength, known);
        // In unread mode, the index is the first unread position at or after that record.
        index = unreadOnly ? (size_t)(std::lower_bound(unread.begin(), unread.end(), (uint32_t)after) - unread.begin())
                           : after;
    }
    if (unreadOnly) {
        if (index >= unread.size())
            return WALK_END;
        if (unreadIdEnds.size() != unread.size() || unreadIdsVersion != version)
            MakeUnreadIds();
        // With unreadIdEnds {5, 12}, index 1 is bytes 5 to 12 of the block.
        uint32_t begin = index ? unreadIdEnds[index - 1] : 0;
        id.assign(unreadIds.data() + begin, unreadIdEnds[index] - begin);
    } else {
        // Tombstones and trashed messages are stepped over, not handed out.
        while (index < records.size() && (records[index].gone || records[index].trashed))
            index++;
        if (index >= records.size())
            return WALK_END;
        CopyIdOf((uint32_t)index, id);
    }
    // At most SHORT_ID_LIMIT bytes are kept. Only a later seed equal to those bytes takes the fast
    // path.
    walkIdLength = std::min(id.size(), (size_t)SHORT_ID_LIMIT);
    memcpy(walkId, id.data(), walkIdLength);
    walkIndex = index;
    walkUnread = unreadOnly;
    walkVersion = version;
    return WALK_FOUND;
}

void MaildirIndex::MakeUnreadIds()
{
    unreadIds.clear();
    unreadIdEnds.clear();
    std::string id;
    for (uint32_t pos : unread) {
        // IDs are appended back to back in unread order, and the end offset of each is recorded.
        CopyIdOf(pos, id);
        unreadIds.insert(unreadIds.end(), id.begin(), id.end());
        unreadIdEnds.push_back((uint32_t)unreadIds.size());
    }
    /* Most of a folder read at last: the block shrinks with it. */
    if (unreadIds.capacity() > 2 * unreadIds.size() + 4096) {
        unreadIds.shrink_to_fit();
        unreadIdEnds.shrink_to_fit();
    }
    unreadIdsVersion = version;
}

size_t MaildirIndex::Listed() const
{
    size_t count = 0;
    // Counts by scanning every record. Nothing keeps this number up to date.
    for (const Record &record : records)
        count += !record.gone && !record.trashed;
    return count;
}
