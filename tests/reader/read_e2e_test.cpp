// The program itself on the store: MAILVN32.EXE announces the new mail of a real Maildir, its
// notice's "Read Messages" is pressed from outside, and each read box is read and passed with
// NEXT until the walk ends with the no-mail icon.
#include "resources/edition.h"
#include "tests/reader/reader_fixture.h"
#include "tests/support/test_support.h"

namespace {

const char kMainClass[] = "Mailvane NT 3.62";

class ProgramReads : public StoreTest {};

} // namespace

TEST_F(ProgramReads, ReadMessagesShowsEachNewMessageUntilNoneIsLeft)
{
    Put("new", "1700000001.M1P1.host",
        MailText("From: Ada <ada@example.org>\nTo: Tess Tester <tess@example.org>\nSubject: Lunch", "At noon?"));
    Put("new", "1700000002.M2P1.host",
        MailText("From: Ben <ben@example.org>\nTo: Tess Tester <tess@example.org>\nSubject: Plan", "The plan."));
    Started run = StartProgram(kProgramPath, ""); // the store's default profile
    ASSERT_TRUE(run.ok);
    HWND window = WaitForWindowOf(run.info.dwProcessId, kMainClass, nullptr, 20000);
    ASSERT_NE(nullptr, window);
    WaitForInputIdle(run.info.hProcess, 10000);
    std::string noMail = SettledWindowPicture(window);
    ASSERT_FALSE(noMail.empty()) << "the icon was never drawn";

    // The first check comes 5.5 s after the start.
    HWND notice = WaitForWindowOf(run.info.dwProcessId, "#32770", "Mailvane NT 3.62", 30000);
    ASSERT_NE(nullptr, notice) << "no notice appeared";
    EXPECT_TRUE(PumpUntil([&] { return WindowPicture(window) != noMail; }, 5000)) << "the mail icon while mail waits";
    PostMessageA(notice, WM_COMMAND, IDC_ZURADE_READ, 0);

    const struct {
        const char *sender, *subject, *body;
    } expected[] = { { "Ada", "Lunch", "At noon?" }, { "Ben", "Plan", "The plan." } };
    for (const auto &message : expected) {
        std::string caption = std::string(TEXT_READ_CAPTION) + message.sender;
        HWND box = WaitForWindowOf(run.info.dwProcessId, "#32770", caption.c_str(), 20000);
        ASSERT_NE(nullptr, box) << "no read box for " << message.sender;
        std::string text = ItemText(box, IDC_READ_TEXT);
        EXPECT_EQ(0u, text.find(std::string(TEXT_FROM_LABEL) + " " + message.sender + "\r\n")) << text;
        EXPECT_NE(std::string::npos, text.find(std::string(": ") + message.subject + "\r\n\r\n" + message.body)) << text;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(box); }, 10000));
    }
    // A loaded machine may take seconds to repaint; the other waits here allow as much.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(notice); }, 20000)) << "the walk's end closes the notice";
    EXPECT_TRUE(PumpUntil([&] { return WindowPicture(window) == noMail; }, 20000)) << "the walk's end leaves the no-mail icon";
    EXPECT_TRUE(Names("new").empty());
    EXPECT_EQ(2u, Names("cur").size());

    PostMessageA(window, WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(0, WaitForExit(run, 20000));
}
