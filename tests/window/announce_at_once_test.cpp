// The check cycle with AnnounceAtOnce, tick by tick on the real window: new mail told at the
// next tick, the same mail again only at the reminder time, an open notice following the count.
#include "tests/window/in_process.h"

namespace {

// BotherAgainIn 1: twenty seconds, so four fast ticks of 5.5 s before a reminder.
const int kReminderTicks = 4;
// The notice's answers, AUTO_CLOSE being the close timer's end of it.
enum { AUTO_CLOSE = -1 };

class AnnounceAtOnce : public InProcess {
protected:
    void SetUp() override
    {
        InProcess::SetUp();
        // The local options are written after the base setup, before each test's StartRunning
        // reads them.
        WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "BotherAgainIn", "1" }, { "AnnounceAtOnce", "1" } });
    }
    // One tick; the platform's own timer is kept out, so only the test's ticks count.
    void FastTick()
    {
        Tick();
        KillTimer(g_app.mainWindow, CHECK_TIMER_ID);
    }
};

// Formats the notice's count line from TEXT_COUNT_LINE. snprintf cuts the result to fit the
// 80-character buffer.
std::string CountLine(int count)
{
    char line[80];
    snprintf(line, sizeof line, TEXT_COUNT_LINE, count);
    return line;
}

// AUTO_CLOSE becomes an answer that, while the box is open, passes CLOSE_TIMER_ID to CheckForMail
// as the close timer would. Any other value is returned as the box's result with no action.
DialogAnswer AnswerOf(int answer)
{
    if (answer == AUTO_CLOSE)
        return { 0, [](HWND) { CheckForMail(g_app.mainWindow, WM_TIMER, CLOSE_TIMER_ID, 0); } };
    return { answer, nullptr };
}

// Some ticks with the mailbox as given, and the notices they bring.
struct Step {
    // The unread message names, separated by commas, for SetUnread; an empty string is an empty
    // mailbox.
    const char *unread;
    int ticks;
    int notices;  // shown during these ticks
    int answer;   // how each is closed
};
struct TickCase {
    const char *what;
    std::vector<Step> steps;
};
// In these cases kReminderTicks - 1 silent ticks followed by one tick with a notice pin the
// reminder to exactly the fourth tick. Ticking 3 * kReminderTicks after OK shows that acknowledged
// mail is not told again.
const TickCase kTickCases[] = {
    { "a rise after OK is told at the next tick",
      { { "a", 1, 1, IDOK }, { "a,b", 1, 1, IDOK }, { "a,b", 3 * kReminderTicks, 0, IDOK } } },
    { "unacknowledged mail is told again only after the reminder time",
      { { "a", 1, 1, IDCANCEL }, { "a", kReminderTicks - 1, 0, IDCANCEL }, { "a", 1, 1, IDCANCEL },
        { "a", kReminderTicks - 1, 0, IDCANCEL }, { "a", 1, 1, IDOK }, { "a", 3 * kReminderTicks, 0, IDOK } } },
    { "the auto-close does not acknowledge",
      { { "a", 1, 1, AUTO_CLOSE }, { "a", kReminderTicks - 1, 0, AUTO_CLOSE }, { "a", 1, 1, AUTO_CLOSE } } },
    { "new mail while the last is unacknowledged is told at once",
      { { "a", 1, 1, IDCANCEL }, { "a,b", 1, 1, IDCANCEL }, { "a,b", kReminderTicks - 1, 0, IDCANCEL } } },
    { "a fall and a new rise announce once, unacknowledged",
      { { "a,b", 1, 1, IDCANCEL }, { "a", 1, 0, IDCANCEL }, { "a,c", 1, 1, IDCANCEL },
        { "a,c", kReminderTicks - 1, 0, IDCANCEL } } },
    { "a fall and a new rise announce once, acknowledged",
      { { "a,b", 1, 1, IDOK }, { "a", 1, 0, IDOK }, { "a,c", 1, 1, IDOK }, { "a,c", 3 * kReminderTicks, 0, IDOK } } },
    { "all read and as many new: new all the same",
      { { "a,b", 1, 1, IDOK }, { "", 1, 0, IDOK }, { "c,d", 1, 1, IDOK } } },
};
using AtOnceTicks = WithCases<AnnounceAtOnce, TickCase>;

} // namespace

TEST_P(AtOnceTicks, NewMailAtOnceTheSameAtTheReminderTime)
{
    const TickCase &c = GetParam();
    StartRunning();
    size_t notices = 0;
    for (size_t s = 0; s < c.steps.size(); s++) {
        const Step &step = c.steps[s];
        SetUnread(step.unread);
        // A new answerer for each step, so seen counts only the notices of that step.
        DialogAnswerer answer({ AnswerOf(step.answer) });
        for (int i = 0; i < step.ticks; i++)
            FastTick();
        EXPECT_EQ((size_t)step.notices, answer.seen.size()) << c.what << ", step " << s;
        notices += answer.seen.size();
        EXPECT_EQ(1, g_check.ticksPerCheck) << c.what << ": every tick checks";
    }
    EXPECT_EQ(notices, g_soundCalls.size()) << c.what << ": one sound a notice";
}
INSTANTIATE_TEST_SUITE_P(Cases, AtOnceTicks, testing::ValuesIn(kTickCases));

TEST_F(AnnounceAtOnce, AnOpenNoticeFollowsTheCountWithoutASecondBoxOrSound)
{
    StartRunning();
    SetUnread("a");
    std::string lineAfter;
    LONG shownAfter = 0;
    UINT_PTR closeTimer = 0;
    // The callback runs while the first box is open. Two ticks with three unread messages must
    // update that box's line and the window's stored count rather than open another box.
    DialogAnswerer answer(IDOK, [&](HWND box) {
        SetUnread("a,b,c");
        FastTick();
        FastTick();
        lineAfter = ItemText(box, IDC_ZURADE_LINE);
        // Reads the window's first extra value, which the test expects to hold the count now
        // shown.
        shownAfter = GetWindowLongA(g_app.mainWindow, 0);
        closeTimer = g_check.closeTimerId;
    });
    FastTick();
    ASSERT_EQ(1u, answer.seen.size()) << "no second box";
    EXPECT_EQ(CountLine(1), answer.seen[0].controlTexts[3]);
    EXPECT_EQ(CountLine(3), lineAfter);
    EXPECT_EQ(3, shownAfter);
    EXPECT_NE(0u, closeTimer) << "the auto-close still ends it";
    EXPECT_EQ(1u, g_soundCalls.size());
    // OK acknowledges the updated count of 3, not the 1 the box opened with, so the later ticks
    // bring no box.
    EXPECT_EQ(3, g_check.acknowledgedCount) << "OK acknowledges the count it showed";
    for (int i = 0; i < 3 * kReminderTicks; i++)
        FastTick();
    EXPECT_EQ(1u, answer.seen.size());
}

TEST_F(AnnounceAtOnce, StopStillEndsTheProgram)
{
    StartRunning();
    // The first answer posts Stop to the notice. IDYES answers the box that follows, after which
    // the program must quit, clear the check timer and log off once.
    DialogAnswerer answer({
        { 0, [](HWND box) { PostMessageA(box, WM_COMMAND, IDC_ZURADE_STOP, 0); } },
        { IDYES, nullptr },
    });
    SetUnread("a");
    Tick();
    ASSERT_EQ(2u, answer.seen.size());
    EXPECT_TRUE(PumpUntilQuit(5000));
    EXPECT_EQ(0u, g_check.checkTimerId);
    EXPECT_EQ(1u, DoubleCallsOf("MAPILogoff").size());
}

TEST_F(AnnounceAtOnce, OffIsTheCycleAsItWas)
{
    // With AnnounceAtOnce off, the check interval after a box comes from TicksAfterBox().
    WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "AnnounceAtOnce", "0" }, { "BotherAgainIn", "3" } });
    StartRunning();
    SetUnread("a");
    {
        DialogAnswerer answer(IDOK);
        FastTick();
        ASSERT_EQ(1u, answer.seen.size());
    }
    EXPECT_EQ(TicksAfterBox(), g_check.ticksPerCheck);
    SetUnread("a,b");
    DialogAnswerer answer(IDOK);
    // The loop starts at 1, so it runs ticksPerCheck - 1 ticks without a check, and the next tick
    // is the slow check.
    for (int i = 1; i < g_check.ticksPerCheck; i++)
        FastTick();
    EXPECT_EQ(0u, answer.seen.size()) << "a rise waits for the next slow check";
    FastTick();
    EXPECT_EQ(1u, answer.seen.size());
}
