// MAPIFindNext over a real Maildir: order, seeds, the unread filter and what is not a message.
#include "tests/store/run_unix.h"
#include "tests/store/store_fixture.h"

#include <string.h>

using Ids = std::vector<std::string>;

static const std::string kPlain = MailText("From: a@example.org\nSubject: s", "text\n");

class FindNextTest : public StoreTest {};

TEST_F(FindNextTest, OrderIsDeliveryTimeThenNameAndTheUnreadFilterSkipsSeen)
{
    Put("cur", "1700000300.M1P1.host:2,S", kPlain);    // read
    Put("new", "1700000100.M2P1.host", kPlain);        // unread, in new/
    Put("cur", "1700000200.M3P1.host:2,", kPlain);     // in cur/ without S: unread
    Put("cur", "1700000200.M0P1.host:2,FS", kPlain);   // same second: by name
    Put("cur", "1700000250.M4P1.host:2,ST", kPlain);   // marked for deletion: not listed
    Put("new", "1700000400.M5P1.host:2,S", kPlain);    // seen while still in new/ (Dovecot does this)
    Put("cur", ".1700000500.M6P1.host:2,", kPlain);    // dot-file
    Put("tmp", "1700000050.M7P1.host", kPlain);        // still being delivered
    Put("cur", "dovecot-uidlist", "3 V1 N2\n");
    Put("new", "dovecot.index.log", "junk");
    CreateDirectoryA((root + "\\new\\1700000600.M8P1.host").c_str(), nullptr); // named like one, but a folder
    LogOn();
    EXPECT_EQ(FindAll(0), (Ids{ "1700000100.M2P1.host", "1700000200.M0P1.host", "1700000200.M3P1.host",
                                "1700000300.M1P1.host", "1700000400.M5P1.host" }));
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), (Ids{ "1700000100.M2P1.host", "1700000200.M3P1.host" }));
}

TEST_F(FindNextTest, SeedsStartAtTheFirstEndAtTheLastAndOutliveTheirMessage)
{
    for (int i = 1; i <= 4; i++)
        Put("new", "170000000" + std::to_string(i) + ".M1P1.host", kPlain);
    LogOn();
    char found[512];
    EXPECT_EQ(Mapi().findNext(session, 0, nullptr, (LPSTR) "", 0, 0, found), SUCCESS_SUCCESS);
    EXPECT_STREQ(found, "1700000001.M1P1.host");
    EXPECT_EQ(Mapi().findNext(session, 0, nullptr, nullptr, 0, 0, found), SUCCESS_SUCCESS);
    EXPECT_STREQ(found, "1700000001.M1P1.host");
    EXPECT_EQ(Mapi().findNext(session, 0, nullptr, (LPSTR) "1700000004.M1P1.host", 0, 0, found),
              (ULONG)MAPI_E_NO_MESSAGES);

    // The seed's message goes (read and deleted elsewhere): the walk continues after its place.
    DeleteFileA((root + "\\new\\1700000002.M1P1.host").c_str());
    EXPECT_EQ(Mapi().findNext(session, 0, nullptr, (LPSTR) "", 0, 0, found), SUCCESS_SUCCESS);
    EXPECT_EQ(Mapi().findNext(session, 0, nullptr, (LPSTR) "1700000002.M1P1.host", 0, 0, found), SUCCESS_SUCCESS);
    EXPECT_STREQ(found, "1700000003.M1P1.host");
    // So does a seed this session never saw, placed by the time its ID begins with.
    EXPECT_EQ(Mapi().findNext(session, 0, nullptr, (LPSTR) "1700000002.Mgone.host", 0, 0, found), SUCCESS_SUCCESS);
    EXPECT_STREQ(found, "1700000003.M1P1.host");
    EXPECT_EQ(Mapi().findNext(session, 0, nullptr, (LPSTR) "no such message", 0, 0, found),
              (ULONG)MAPI_E_INVALID_MESSAGE);
    // Other message classes have no messages here.
    EXPECT_EQ(Mapi().findNext(session, 0, (LPSTR) "IPC.Something", (LPSTR) "", 0, 0, found),
              (ULONG)MAPI_E_NO_MESSAGES);
    EXPECT_EQ(Mapi().findNext(session, 0, (LPSTR) "IPM.Note", (LPSTR) "", 0, 0, found), SUCCESS_SUCCESS);
}

TEST_F(FindNextTest, IdsFitShortBuffersAndStayWhenFlagsChange)
{
    std::string longName = "1700000001.M123456P7890Q12R" + std::string(120, 'x') + ".a-very-long-host-name.example.org";
    Put("new", longName, kPlain);
    LogOn();
    // Without MAPI_LONG_MSGID the caller's buffer holds 64 characters: nothing may go beyond.
    char found[512];
    memset(found, '#', sizeof found);
    ASSERT_EQ(Mapi().findNext(session, 0, nullptr, (LPSTR) "", MAPI_UNREAD_ONLY, 0, found), SUCCESS_SUCCESS);
    std::string id = found;
    EXPECT_LE(id.size(), 63u);
    EXPECT_EQ(found[64], '#');
    EXPECT_EQ(id.compare(0, 11, "1700000001."), 0);

    // Another program flags it (a rename): the ID stays, and reading finds the file.
    ASSERT_TRUE(MoveFileA((root + "\\new\\" + longName).c_str(), (root + "\\cur\\" + longName + ":2,F").c_str()));
    EXPECT_EQ(FindAll(0), Ids{ id });
    MapiMessage *message = ReadOk(id, 0);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->lpszSubject, "s");
    Mapi().freeBuffer(message);
    EXPECT_EQ(Names("cur"), Ids{ longName + ":2,FS" });
    EXPECT_EQ(FindAll(0), Ids{ id });
    EXPECT_TRUE(FindAll(MAPI_UNREAD_ONLY).empty());
}

TEST_F(FindNextTest, ADeliveryIsSeenByTheNextCheck)
{
    Put("new", "1700000001.M1P1.host", kPlain);
    LogOn();
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 1u);
    // Delivered the Maildir way, after the index was made.
    Put("tmp", "1700000002.M1P1.host", kPlain);
    ASSERT_TRUE(MoveFileA((root + "\\tmp\\1700000002.M1P1.host").c_str(), (root + "\\new\\1700000002.M1P1.host").c_str()));
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), (Ids{ "1700000001.M1P1.host", "1700000002.M1P1.host" }));
    // And a message another program marks read drops out of the unread ones.
    ASSERT_TRUE(MoveFileA((root + "\\new\\1700000001.M1P1.host").c_str(),
                          (root + "\\cur\\1700000001.M1P1.host:2,S").c_str()));
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), Ids{ "1700000002.M1P1.host" });
}

TEST_F(FindNextTest, AFolderMadeAnewByAnotherProgramIsWatchedFromThen)
{
    Put("new", "1700000001.M1P1.host", kPlain);
    LogOn();
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), Ids{ "1700000001.M1P1.host" });
    // A program on the Unix side restores new/ from a backup: removed with its message, made again.
    ASSERT_EQ(RunUnix("rm -rf '" + unixRoot + "/new' && mkdir '" + unixRoot + "/new'", unixRoot + "/tmp",
                      root + "\\tmp"),
              0);
    Put("new", "1700000002.M1P1.host", kPlain);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), Ids{ "1700000002.M1P1.host" });
    // Once that listing is older than the file system's clock can blur, later deliveries to the
    // new folder are still seen.
    Sleep(2100);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), Ids{ "1700000002.M1P1.host" });
    Put("new", "1700000003.M1P1.host", kPlain);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), (Ids{ "1700000002.M1P1.host", "1700000003.M1P1.host" }));
}

TEST_F(FindNextTest, AFolderReplacedByRenamesIsWatchedWithinAFewLooks)
{
    // The store looks at the folder's paths every 300 ms here, rather than every minute.
    SetEnvironmentVariableA("MVSTORE_PATH_CHECK_MS", "300");
    Put("new", "1700000001.M1P1.host", kPlain);
    Sleep(2100); // so that new/ is listed once and then trusted by its time
    LogOn();
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), Ids{ "1700000001.M1P1.host" });
    SetEnvironmentVariableA("MVSTORE_PATH_CHECK_MS", nullptr);
    // A restore that renames the old new/ away and puts another in its place: the old
    // directory's own time does not change, so only its path tells.
    ASSERT_EQ(RunUnix("mv '" + unixRoot + "/new' '" + unixRoot + "/new.old' && mkdir '" + unixRoot + "/new'",
                      unixRoot + "/tmp", root + "\\tmp"),
              0);
    Put("new", "1700000002.M1P1.host", kPlain);
    Ids found;
    for (int look = 0; look < 50 && (found = FindAll(MAPI_UNREAD_ONLY)) != Ids{ "1700000002.M1P1.host" }; look++)
        Sleep(100);
    EXPECT_EQ(found, Ids{ "1700000002.M1P1.host" });
    RunUnix("rm -rf '" + unixRoot + "/new.old'", unixRoot + "/tmp", root + "\\tmp");
}

TEST_F(FindNextTest, ALibraryUnloadedWithASessionOpenStaysForItsThread)
{
    // A copy of the library under a name of its own is a module of its own, unloaded here as a
    // program that never logged off would unload it. It goes with the test prefix.
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    std::string copy = std::string(temp) + "mvstore-unloaded-" + std::to_string(GetTickCount64()) + ".dll";
    ASSERT_TRUE(CopyFileA(kStoreDllPath, copy.c_str(), TRUE));
    HMODULE library = LoadLibraryA(copy.c_str());
    ASSERT_NE(library, nullptr);
    auto logon = (LPMAPILOGON)(void *)GetProcAddress(library, "MAPILogon");
    auto findNext = (LPMAPIFINDNEXT)(void *)GetProcAddress(library, "MAPIFindNext");
    ASSERT_TRUE(logon && findNext);
    Put("new", "1700000001.M1P1.host", kPlain);
    LHANDLE own = 0;
    ASSERT_EQ(logon(0, (LPSTR)kTestProfile, (LPSTR) "", MAPI_NEW_SESSION, 0, &own), SUCCESS_SUCCESS);
    char found[512];
    ASSERT_EQ(findNext(own, 0, nullptr, (LPSTR) "", 0, 0, found), SUCCESS_SUCCESS); // its watch runs from here
    ULONGLONG began = GetTickCount64();
    FreeLibrary(library);
    // Neither waiting for a thread that cannot end while the library is being unloaded, nor
    // leaving that thread to run on in code that is gone: the thread keeps the library.
    EXPECT_LT(GetTickCount64() - began, 2000u);
    EXPECT_EQ(GetModuleHandleA(copy.c_str()), library);
}

TEST_F(FindNextTest, NamesWithoutATimeAreOrderedByTheirFileTime)
{
    Put("new", "zeta", kPlain);
    Put("new", "alpha", kPlain);
    FILETIME older = { 0, 0 };
    SYSTEMTIME when = { 2001, 1, 0, 1, 0, 0, 0, 0 };
    SystemTimeToFileTime(&when, &older);
    HANDLE file = CreateFileA((root + "\\new\\zeta").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFileTime(file, nullptr, nullptr, &older);
    CloseHandle(file);
    LogOn();
    EXPECT_EQ(FindAll(0), (Ids{ "zeta", "alpha" }));
}
