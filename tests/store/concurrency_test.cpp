// Another mail program at work in the same Maildir while the store walks, reads and deletes:
// no call fails in an unexpected way, and afterwards every message is there exactly once.
#include "tests/store/store_fixture.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

class ConcurrencyTest : public StoreTest {};

static std::string UniqueOf(const std::string &fileName) { return fileName.substr(0, fileName.find(':')); }

TEST_F(ConcurrencyTest, ForeignDeliveriesAndRenamesNeverLoseOrDoubleMail)
{
    std::set<std::string> delivered;
    for (int i = 0; i < 40; i++) {
        std::string unique = std::to_string(1700000000 + i) + ".M" + std::to_string(i) + "P1.host";
        Put("new", unique, MailText("From: a@example.org\nSubject: m" + std::to_string(i), "x"));
        delivered.insert(unique);
    }
    LogOn();

    std::atomic<bool> stop(false);
    std::set<std::string> deliveredMeanwhile;
    std::thread other([&] {
        // Delivers the Maildir way, marks read and flags, as a mail program does.
        unsigned step = 0;
        while (!stop) {
            step++;
            if (step % 3 == 0) {
                std::string unique = std::to_string(1710000000 + step) + ".Mo" + std::to_string(step) + "P2.host";
                Put("tmp", unique, MailText("Subject: late", "y"));
                if (MoveFileA((root + "\\tmp\\" + unique).c_str(), (root + "\\new\\" + unique).c_str()))
                    deliveredMeanwhile.insert(unique);
            }
            std::vector<std::string> fresh = Names("new");
            if (!fresh.empty()) {
                const std::string &name = fresh[step % fresh.size()];
                MoveFileA((root + "\\new\\" + name).c_str(), (root + "\\cur\\" + UniqueOf(name) + ":2,S").c_str());
            }
            std::vector<std::string> seen = Names("cur");
            if (!seen.empty()) {
                const std::string &name = seen[step % seen.size()];
                std::string flipped = name.find('F') == std::string::npos ? UniqueOf(name) + ":2,FS" : UniqueOf(name) + ":2,S";
                MoveFileA((root + "\\cur\\" + name).c_str(), (root + "\\cur\\" + flipped).c_str());
            }
        }
    });

    std::map<ULONG, int> results;
    DWORD start = GetTickCount();
    int rounds = 0;
    while (GetTickCount() - start < 3000) {
        rounds++;
        std::vector<std::string> ids = FindAll(0);
        std::set<std::string> distinct(ids.begin(), ids.end());
        EXPECT_EQ(distinct.size(), ids.size()) << "an ID twice in one walk";
        for (size_t i = 0; i < ids.size(); i += 7) {
            MapiMessage *message = nullptr;
            ULONG read = Mapi().readMail(session, 0, (LPSTR)ids[i].c_str(), i % 2 ? MAPI_PEEK : 0, 0, &message);
            results[read]++;
            if (read == SUCCESS_SUCCESS)
                Mapi().freeBuffer(message);
            if (i % 5 == 0)
                results[Mapi().deleteMail(session, 0, (LPSTR)ids[i].c_str(), 0, 0)]++;
        }
    }
    stop = true;
    other.join();

    for (const auto &result : results)
        EXPECT_TRUE(result.first == SUCCESS_SUCCESS || result.first == MAPI_E_INVALID_MESSAGE)
            << "result " << result.first << " x" << result.second;
    // Most reads find their message although the other program keeps renaming; how many
    // lose the race depends on the machine's timing, so only a clear majority is asked for.
    EXPECT_GT(results[SUCCESS_SUCCESS], rounds / 2);

    delivered.insert(deliveredMeanwhile.begin(), deliveredMeanwhile.end());
    std::map<std::string, int> found;
    for (const char *dir : { "new", "cur", ".Trash\\cur" })
        for (const auto &name : Names(dir))
            found[UniqueOf(name)]++;
    std::set<std::string> foundUniques;
    for (const auto &item : found) {
        EXPECT_EQ(item.second, 1) << item.first << " is there more than once";
        foundUniques.insert(item.first);
    }
    EXPECT_EQ(foundUniques, delivered);
    EXPECT_TRUE(Names("tmp").empty());
}
