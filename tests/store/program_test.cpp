// The program itself on the store: MAILVN32.EXE, started as a user starts it, counts the unread
// mail of a real Maildir through MAPI32.DLL and announces it.
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <stdio.h>

class ProgramOnStoreTest : public StoreTest {};

TEST_F(ProgramOnStoreTest, TheNoticeCountsTheUnreadMailOfTheMaildir)
{
    Put("new", "1700000001.M1P1.host", MailText("From: a@example.org\nSubject: one", "1"));
    Put("cur", "1700000002.M2P1.host:2,", MailText("From: a@example.org\nSubject: two", "2"));
    Put("cur", "1700000003.M3P1.host:2,S", MailText("From: a@example.org\nSubject: three", "3"));
    Started run = StartProgram(kProgramPath, ""); // no profile: the store's default one
    ASSERT_TRUE(run.ok);
    ExpectNoticeCount(run, 2);
    WaitForExit(run, 0);
    // Counting reads nothing.
    EXPECT_EQ(Names("new").size(), 1u);
    EXPECT_EQ(Names("cur").size(), 2u);
}
