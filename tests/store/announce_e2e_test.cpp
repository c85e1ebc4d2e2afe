// The program on the store with AnnounceAtOnce: after an OK, the next delivery into the Maildir
// is told within seconds (without it, only at the reminder), and an open notice follows the count.
#include "tests/store/store_fixture.h"
#include "resources/edition.h"
#include "tests/support/test_support.h"

#include <stdio.h>

namespace {

const char kOptions[] = "Vivire Options";

class AnnounceOnStoreTest : public StoreTest {
protected:
    void TearDown() override
    {
        DeleteIniFile("ZURADE.INI");
        StoreTest::TearDown();
    }
    void Deliver(int n)
    {
        char name[64], subject[32];
        snprintf(name, sizeof name, "17000000%02d.M%dP1.host", n, n);
        snprintf(subject, sizeof subject, "Subject: %d", n);
        Put("new", name, MailText(std::string("From: a@example.org\n") + subject, "text"));
    }
    // The open notice of the run, waiting up to the time given.
    HWND Notice(Started &run, DWORD timeoutMs) { return WaitForWindowOf(run.info.dwProcessId, "#32770", nullptr, timeoutMs); }
    // Waits until the notice is gone after its OK.
    void Acknowledge(HWND notice)
    {
        PostMessageA(notice, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 100 && IsWindow(notice); i++)
            Sleep(100);
        ASSERT_FALSE(IsWindow(notice)) << "the notice did not close on OK";
    }
    // The program started on one message, its notice acknowledged, a second delivered.
    void StartAcknowledgeAndDeliver(Started &run)
    {
        Deliver(1);
        run = StartProgram(kProgramPath, "");
        ASSERT_TRUE(run.ok);
        HWND first = Notice(run, 30000);
        ASSERT_NE(first, nullptr) << "no first notice";
        Acknowledge(first);
        Deliver(2);
    }
};

std::string CountLine(int count)
{
    char line[128];
    snprintf(line, sizeof line, TEXT_COUNT_LINE, count);
    return line;
}

bool Says(HWND notice, int count)
{
    for (const auto &text : DescribeDialog(notice).controlTexts)
        if (text == CountLine(count))
            return true;
    return false;
}

} // namespace

TEST_F(AnnounceOnStoreTest, OnAMessageAfterOkIsToldWithinTenSecondsAndTheOpenNoticeFollows)
{
    WriteIni("ZURADE.INI", kOptions, { { "AnnounceAtOnce", "1" } });
    Started run;
    StartAcknowledgeAndDeliver(run);
    ASSERT_FALSE(HasFatalFailure());
    DWORD delivered = GetTickCount();
    HWND second = Notice(run, 10000);
    DWORD took = GetTickCount() - delivered;
    ASSERT_NE(second, nullptr) << "no notice within 10 s of the second delivery";
    EXPECT_TRUE(Says(second, 2));
    EXPECT_LE(took, 10000u);

    // The notice is up: the next delivery changes its count, in the same box.
    Deliver(3);
    bool followed = false;
    for (int i = 0; i < 100 && !followed && IsWindow(second); i++) {
        Sleep(100);
        followed = Says(second, 3);
    }
    EXPECT_TRUE(followed) << "the open notice still says 2";
    EXPECT_EQ(second, Notice(run, 0)) << "a second box";
    WaitForExit(run, 0);
}

// Thirty seconds stand for the reminder time here: BotherAgainIn 12 is four minutes, and the
// program's slow ticks are 20 s, so a rise would be seen only at the twelfth of them.
TEST_F(AnnounceOnStoreTest, OffAMessageAfterOkWaitsForTheReminder)
{
    Started run;
    StartAcknowledgeAndDeliver(run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(nullptr, Notice(run, 30000)) << "told before the reminder time";
    WaitForExit(run, 0);
}
