// The program itself on the store: MAILVN32.EXE announces the new mail of a real Maildir, its
// notice's "Read Messages" is pressed from outside, and each read box is read and passed with
// NEXT until the walk ends with the no-mail icon.
#include "resources/edition.h"
#include "tests/reader/reader_fixture.h"
#include "tests/support/test_support.h"

namespace {

const char kMainClass[] = "Mailvane NT 3.62";

// What the screen shows of the minimised window, its icon among it: another process cannot
// read the window's class icon.
std::string Picture(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return "";
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    std::string picture((const char *)bits, (size_t)width * height * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// The window's picture once it is painted: on a loaded machine the first look may come before
// the program has drawn its icon, so wait for two looks alike that are not a single colour.
std::string SettledPicture(HWND window)
{
    std::string last;
    for (int look = 0; look < 40; look++) {
        std::string now = Picture(window);
        bool drawn = now.size() >= 4 && now.find_first_not_of(now.substr(0, 4)) != std::string::npos;
        if (drawn && now == last)
            return now;
        last = now;
        PumpUntil([] { return false; }, 250);
    }
    return "";
}

std::string ItemText(HWND dialog, int id)
{
    char text[4096] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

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
    std::string noMail = SettledPicture(window);
    ASSERT_FALSE(noMail.empty()) << "the icon was never drawn";

    // The first check comes 5.5 s after the start.
    HWND notice = WaitForWindowOf(run.info.dwProcessId, "#32770", "Mailvane NT 3.62", 30000);
    ASSERT_NE(nullptr, notice) << "no notice appeared";
    EXPECT_TRUE(PumpUntil([&] { return Picture(window) != noMail; }, 5000)) << "the mail icon while mail waits";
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
    EXPECT_TRUE(PumpUntil([&] { return Picture(window) == noMail; }, 20000)) << "the walk's end leaves the no-mail icon";
    EXPECT_TRUE(Names("new").empty());
    EXPECT_EQ(2u, Names("cur").size());

    PostMessageA(window, WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(0, WaitForExit(run, 20000));
}
