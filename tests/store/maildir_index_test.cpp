// The folder's index on its own: names across arena blocks, lookups among many records and
// tombstones, order kept through compaction, walks that continue against walks that look up,
// and listings that meet messages arriving, moving and going meanwhile; then the store keeping it
// current by the directories' times alone.
#include "store/maildir/maildir_index.h"
#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Listed {
    std::string name;
    int folder;
};

std::string NameAt(long long time, int n, const char *suffix = "")
{
    char name[96];
    snprintf(name, sizeof name, "%lld.M%dP1.some-host.example.org%s", time, n, suffix);
    return name;
}

void List(MaildirIndex &index, const std::vector<Listed> &names, bool newListed = true, bool curListed = true)
{
    index.BeginListing();
    for (const Listed &item : names) {
        long long time = 0;
        TimeFromName(item.name.data(), item.name.size(), time);
        index.Found(item.name.data(), item.name.size(), item.folder, time);
    }
    bool listed[2] = { newListed, curListed };
    index.EndListing(listed);
}

// Every ID of a walk, each call seeded with the ID the one before handed out.
std::vector<std::string> Walk(MaildirIndex &index, bool unreadOnly)
{
    std::vector<std::string> ids;
    std::string seed, id;
    while (index.Next(seed.data(), seed.size(), unreadOnly, id) == WALK_FOUND) {
        ids.push_back(id);
        seed = id;
    }
    return ids;
}

std::string UniqueOf(const std::string &name)
{
    return name.substr(0, name.find(':'));
}

} // namespace

TEST(MaildirIndexTest, NamesFillSeveralArenaBlocksAndStayIntact)
{
    MaildirIndex index;
    std::vector<Listed> names;
    for (int i = 0; i < 5000; i++) // about 200 KB of names
        names.push_back({ NameAt(1700000000 + i, i, i % 2 ? ":2,S" : ""), i % 2 ? DIR_CUR : DIR_NEW });
    List(index, names);
    EXPECT_GE(index.names.blocks.size(), 3u);
    ASSERT_EQ(index.records.size(), names.size());
    for (size_t i = 0; i < names.size(); i++) {
        std::string unique = UniqueOf(names[i].name);
        uint32_t pos = index.FindId(unique.data(), unique.size());
        ASSERT_NE(pos, NO_RECORD) << unique;
        EXPECT_EQ(index.FileNameOf(pos), names[i].name);
        EXPECT_EQ((int)index.records[pos].folder, names[i].folder);
    }
    EXPECT_EQ(Walk(index, true).size(), 2500u);
}

TEST(MaildirIndexTest, LookupsHoldAfterManyArrivalsAndDeparturesAndCompactionKeepsOrder)
{
    MaildirIndex index;
    std::mt19937 random(12);
    std::vector<Listed> present;
    std::vector<std::string> departed;
    int next = 0;
    for (int round = 0; round < 20; round++) {
        // Some arrive (listed in the file system's order, not by time), some go.
        for (int i = 0; i < 400; i++, next++)
            present.push_back({ NameAt(1700000000 + next / 3, next), next % 5 ? DIR_CUR : DIR_NEW });
        std::shuffle(present.begin(), present.end(), random);
        size_t keep = present.size() * 2 / 3;
        for (size_t i = keep; i < present.size(); i++)
            departed.push_back(UniqueOf(present[i].name));
        present.resize(keep);
        List(index, present);
        ASSERT_LE(index.goneCount * 4, index.records.size() + 64) << "tombstones are compacted";
    }
    for (const Listed &item : present) {
        std::string unique = UniqueOf(item.name);
        uint32_t pos = index.FindId(unique.data(), unique.size());
        ASSERT_NE(pos, NO_RECORD) << unique;
        EXPECT_FALSE(index.records[pos].gone);
        EXPECT_EQ(index.FileNameOf(pos), item.name);
    }
    for (const std::string &unique : departed) {
        uint32_t pos = index.FindId(unique.data(), unique.size());
        EXPECT_TRUE(pos == NO_RECORD || index.records[pos].gone) << unique;
    }
    // The walk gives exactly the present ones, by time and then name.
    std::vector<std::pair<long long, std::string>> expected;
    for (const Listed &item : present) {
        long long time = 0;
        TimeFromName(item.name.data(), item.name.size(), time);
        expected.push_back({ time, UniqueOf(item.name) });
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> ids = Walk(index, false);
    ASSERT_EQ(ids.size(), expected.size());
    for (size_t i = 0; i < ids.size(); i++)
        EXPECT_EQ(ids[i], expected[i].second);
    // All of them are unread (no S), so the unread walk is the same.
    EXPECT_EQ(Walk(index, true), ids);
}

TEST(MaildirIndexTest, AWalkThatContinuesGivesWhatSeedLookupsGive)
{
    MaildirIndex index;
    std::vector<Listed> names;
    for (int i = 0; i < 300; i++)
        names.push_back({ NameAt(1700000000 + i / 2, i, i % 3 ? ":2,S" : ":2,"), DIR_CUR });
    List(index, names);
    for (bool unreadOnly : { true, false }) {
        // Two walks interleaved: neither seed is the ID handed out last, so each is looked up.
        std::vector<std::string> a, b;
        std::string seedA, seedB, id;
        for (;;) {
            bool moreA = index.Next(seedA.data(), seedA.size(), unreadOnly, id) == WALK_FOUND;
            if (moreA)
                a.push_back(seedA = id);
            bool moreB = index.Next(seedB.data(), seedB.size(), unreadOnly, id) == WALK_FOUND;
            if (moreB)
                b.push_back(seedB = id);
            if (!moreA && !moreB)
                break;
        }
        std::vector<std::string> continued = Walk(index, unreadOnly);
        EXPECT_EQ(continued.size(), unreadOnly ? 100u : 300u);
        EXPECT_EQ(a, continued);
        EXPECT_EQ(b, continued);
    }
    // A continuation is not taken after a change: the message after the seed is the one now there.
    std::string first, second;
    ASSERT_EQ(index.Next("", 0, true, first), WALK_FOUND);
    ASSERT_EQ(index.Next(first.data(), first.size(), true, second), WALK_FOUND);
    uint32_t pos = index.FindId(second.data(), second.size());
    std::string seenName = index.UniqueOf(pos) + ":2,S";
    index.Rename(pos, seenName.data(), seenName.size(), DIR_CUR);
    std::string after;
    ASSERT_EQ(index.Next(first.data(), first.size(), true, after), WALK_FOUND);
    EXPECT_NE(after, second);
    EXPECT_EQ(Walk(index, true).size(), 99u);
    // Marked unread again (another program took its S away): the unread walk hands it out again.
    std::string unseenName = index.UniqueOf(pos) + ":2,";
    index.Rename(pos, unseenName.data(), unseenName.size(), DIR_CUR);
    ASSERT_EQ(index.Next(first.data(), first.size(), true, after), WALK_FOUND);
    EXPECT_EQ(after, second);
    EXPECT_EQ(Walk(index, true).size(), 100u);
    // A seed whose message went still marks its place; one never seen is placed by its time.
    std::string third = UniqueOf(names[3].name), fourth = UniqueOf(names[6].name);
    index.Remove(index.FindId(third.data(), third.size()));
    ASSERT_EQ(index.Next(third.data(), third.size(), true, after), WALK_FOUND);
    EXPECT_EQ(after, fourth);
    std::string unseen = NameAt(1700000001, 99999);
    ASSERT_EQ(index.Next(unseen.data(), unseen.size(), true, after), WALK_FOUND);
    EXPECT_EQ(after, fourth);
    EXPECT_EQ(index.Next("no time", 7, true, after), WALK_BAD_SEED);
}

TEST(MaildirIndexTest, AListingMeetsDeliveriesMovesAndRemovalsMeanwhile)
{
    MaildirIndex index;
    std::string a = NameAt(1700000100, 1), b = NameAt(1700000200, 2), c = NameAt(1700000300, 3);
    List(index, { { a, DIR_NEW }, { b, DIR_NEW }, { c, DIR_CUR } });
    std::string early = NameAt(1700000050, 4), late = NameAt(1700000400, 5);
    // b is read by another program while new/ is listed: seen in new/ and again in cur/; a goes;
    // one message arrives with an older time (moved in from elsewhere), one with a newer.
    List(index, { { b, DIR_NEW }, { early, DIR_NEW }, { late, DIR_NEW }, { c, DIR_CUR }, { b + ":2,S", DIR_CUR } });
    EXPECT_EQ(Walk(index, false), (std::vector<std::string>{ early, b, c, late }));
    EXPECT_EQ(Walk(index, true), (std::vector<std::string>{ early, c, late }));
    uint32_t pos = index.FindId(b.data(), b.size());
    ASSERT_NE(pos, NO_RECORD);
    EXPECT_EQ(index.FileNameOf(pos), b + ":2,S");
    EXPECT_EQ(index.records[pos].folder, (unsigned)DIR_CUR);
    // Only new/ listed: what cur/ holds stays; late goes; a comes back with its place.
    List(index, { { early, DIR_NEW }, { a, DIR_NEW } }, true, false);
    EXPECT_EQ(Walk(index, false), (std::vector<std::string>{ early, a, b, c }));
    // Two names with one ID (a plain name that equals the made ID of one with a blank): the first
    // keeps it.
    std::string longUnique = "1700000500.M6P1 with a blank";
    std::string twin = MessageIdOf(longUnique);
    List(index, { { early, DIR_NEW }, { a, DIR_NEW }, { longUnique, DIR_NEW }, { twin, DIR_NEW } }, true, false);
    pos = index.FindId(twin.data(), twin.size());
    ASSERT_NE(pos, NO_RECORD);
    EXPECT_EQ(index.UniqueOf(pos), longUnique);
    EXPECT_EQ(Walk(index, false), (std::vector<std::string>{ early, a, b, c, twin }));
}

class IndexFreshnessTest : public StoreTest {};

TEST_F(IndexFreshnessTest, AnotherPartysChangesAreSeenByTheNextCheckAfterOurOwnRenames)
{
    const std::string text = MailText("From: a@example.org\nSubject: s", "text\n");
    Put("new", "1700000001.M1P1.host", text);
    Put("cur", "1700000002.M2P1.host:2,", text);
    Put("cur", "1700000003.M3P1.host:2,", text);
    // Listed well after the directories last changed, so that only their times tell a change.
    Sleep(2200);
    LogOn();
    ASSERT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 3u);
    // Our own rename in cur/ (reading marks it seen), at once followed by another program's: one
    // read elsewhere in cur/, one delivered into new/.
    Mapi().freeBuffer(ReadOk("1700000002.M2P1.host", 0));
    ASSERT_TRUE(MoveFileA((root + "\\cur\\1700000003.M3P1.host:2,").c_str(),
                          (root + "\\cur\\1700000003.M3P1.host:2,S").c_str()));
    Put("tmp", "1700000004.M4P1.host", text);
    ASSERT_TRUE(MoveFileA((root + "\\tmp\\1700000004.M4P1.host").c_str(), (root + "\\new\\1700000004.M4P1.host").c_str()));
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), (std::vector<std::string>{ "1700000001.M1P1.host", "1700000004.M4P1.host" }));
    // A removal by another program, once the index is settled again.
    Sleep(2200);
    ASSERT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 2u);
    ASSERT_TRUE(DeleteFileA((root + "\\new\\1700000001.M1P1.host").c_str()));
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), std::vector<std::string>{ "1700000004.M4P1.host" });
    EXPECT_EQ(FindAll(0), (std::vector<std::string>{ "1700000002.M2P1.host", "1700000003.M3P1.host",
                                                     "1700000004.M4P1.host" }));
}
