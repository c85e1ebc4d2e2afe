// The zurade box opened by a real announcement: its texts, the hide settings, its buttons,
// the confirmation of stopping, Read Messages and the auto-close.
#include "tests/window/in_process.h"

namespace {

// The expected texts of the box's controls for one edition.
struct EditionTexts {
    int language;
    std::vector<std::string> controls; // in template order: 103, 1, 101, the count line, 104, frame
};

// The count line for 1 message, and the button texts, in UTF-8.
const EditionTexts kTexts[] = {
    { LANGUAGE_ENGLISH, { "&Read Messages", "&OK, I know!", "Run &eMail", "You Have 1 New Messages Waiting", "&Stop Zuradeing Me", "" } },
    { LANGUAGE_GERMAN, { "&Nachrichten lesen", "&Ja, ich weiß schon", "MS Mail &starten", "Sie haben 1 neue Nachrichten", "Meldung &ausschalten", "" } },
    { LANGUAGE_FRENCH, { "&Lire les messages", "&Oui, je sais", "&Démarrer Mail", "Vous avez 1 nouveaux messages", "Ne plus &m'avertir", "" } },
};

// Walks the box's children from the first in Z order, which for a dialog follows its template, and
// returns each text in UTF-8. Texts longer than 255 wide characters are cut.
std::vector<std::string> ControlTextsUtf8(HWND box)
{
    std::vector<std::string> texts;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR wide[256] = L"";
        GetWindowTextW(child, wide, 256);
        char utf8[512];
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
        texts.push_back(utf8);
    }
    return texts;
}

class ZuradeBox : public InProcess {
protected:
    // A check that finds the given unread messages and so opens the box.
    void Announce(const char *unread)
    {
        // The unread messages are set before the check, so the check finds them and opens the box.
        // The DialogAnswerer made beforehand is what ends the box.
        SetUnread(unread);
        CheckNow();
    }
};

} // namespace

TEST_F(ZuradeBox, TextsOfTheEditionAndTheCountOutside)
{
    StartRunning();
    std::vector<std::string> texts;
    // Starts as a non-null value, so the expectation of no owner can pass only once the callback
    // has read the real owner.
    HWND owner = (HWND)1;
    DialogAnswerer answer(IDOK, [&](HWND box) {
        texts = ControlTextsUtf8(box);
        owner = GetWindow(box, GW_OWNER);
    });
    Announce("only");
    ASSERT_EQ(1u, answer.seen.size());
    EXPECT_EQ("Mailvane NT 3.62", answer.seen[0].caption);
    for (const auto &edition : kTexts) {
        if (edition.language == EDITION_LANGUAGE_NUMBER) {
            EXPECT_EQ(edition.controls, texts);
        }
    }
    EXPECT_EQ(nullptr, owner) << "the box has no owner";
    EXPECT_EQ(1, GetWindowLongA(g_app.mainWindow, 0)) << "the count in the window's extra bytes";
    // With sound on and no wave file, the announcement plays the built-in new-mail sound from
    // memory, asynchronously.
    EXPECT_EQ(std::vector<std::string>{ "play memory:GOTMAIL flags=5" }, g_soundCalls);
}

TEST_F(ZuradeBox, HideSettingsHideTheirButtons)
{
    StartRunning();
    g_settings.hideReadMessages = g_settings.hideOkIKnow = g_settings.hideDisableZurade = g_settings.hideRunEmail = 1;
    std::vector<bool> visible;
    DialogAnswerer answer(IDCANCEL, [&](HWND box) {
        // The count line is read too: it stays visible even when all four buttons are hidden.
        for (int id : { IDC_ZURADE_READ, IDOK, IDC_ZURADE_RUN_EMAIL, IDC_ZURADE_STOP, IDC_ZURADE_LINE })
            visible.push_back(IsWindowVisible(GetDlgItem(box, id)) != 0);
    });
    Announce("a");
    EXPECT_EQ((std::vector<bool>{ false, false, false, false, true }), visible);

    // Each flag on its own hides its own button only.
    struct Case {
        int *flag;
        int id;
    } cases[] = { { &g_settings.hideReadMessages, IDC_ZURADE_READ }, { &g_settings.hideOkIKnow, IDOK },
                  { &g_settings.hideDisableZurade, IDC_ZURADE_STOP }, { &g_settings.hideRunEmail, IDC_ZURADE_RUN_EMAIL } };
    for (const auto &c : cases) {
        // All four flags are cleared each round, so exactly one is set when the box opens.
        g_settings.hideReadMessages = g_settings.hideOkIKnow = g_settings.hideDisableZurade = g_settings.hideRunEmail = 0;
        *c.flag = 1;
        std::vector<int> hidden;
        DialogAnswerer one(IDCANCEL, [&](HWND box) {
            for (int id : { IDC_ZURADE_READ, IDOK, IDC_ZURADE_RUN_EMAIL, IDC_ZURADE_STOP })
                if (!IsWindowVisible(GetDlgItem(box, id)))
                    hidden.push_back(id);
        });
        Announce("a");
        EXPECT_EQ(std::vector<int>{ c.id }, hidden);
    }
}

TEST_F(ZuradeBox, StopAnsweredNoKeepsTheBox)
{
    StartRunning();
    HWND focusAfterNo = nullptr, readButton = nullptr;
    // Starts true, so the expectation of an unticked box can pass only from the callback's
    // reading.
    bool checkedAfterNo = true;
    // Each step answers the next dialog seen, in order. The box first gets Stop and stays open,
    // the confirmation gets No, and then the box, seen again, is cancelled after its state is
    // read.
    DialogAnswerer answer({
        { 0, [](HWND box) { PostMessageA(box, WM_COMMAND, IDC_ZURADE_STOP, 0); } },
        { IDNO, nullptr },
        { IDCANCEL,
          [&](HWND box) {
              focusAfterNo = GetFocus();
              readButton = GetDlgItem(box, IDC_ZURADE_READ);
              checkedAfterNo = IsDlgButtonChecked(box, IDC_ZURADE_STOP) != 0;
          } },
    });
    Announce("a");
    ASSERT_EQ(3u, answer.seen.size());
    EXPECT_EQ("Stop Notification", answer.seen[1].caption);
    EXPECT_EQ("This will disable new message \r\nnotification until you restart Windows or Mailvane 32.\r\nAre you sure?",
              answer.seen[1].text);
    // Answering No hands the focus to Read Messages and unticks Stop again.
    EXPECT_EQ(readButton, focusAfterNo);
    EXPECT_FALSE(checkedAfterNo);
    // No quit arrives within the pump's limit and no logoff is made, so the program keeps running.
    EXPECT_FALSE(PumpUntilQuit(200));
    EXPECT_TRUE(DoubleCallsOf("MAPILogoff").empty());
}

TEST_F(ZuradeBox, StopAnsweredYesEndsTheProgram)
{
    StartRunning();
    DialogAnswerer answer({
        { 0, [](HWND box) { PostMessageA(box, WM_COMMAND, IDC_ZURADE_STOP, 0); } },
        { IDYES, nullptr },
    });
    Announce("a");
    // Cleared so that the announcement's own new-mail sound is not in the list checked below.
    g_soundCalls.clear();
    // The loop runs what the box left for it: the close handling, then the quit.
    bool quit = PumpUntilQuit(5000);
    EXPECT_TRUE(quit);
    // Ending the program logs off once, plays the goodbye sound synchronously from memory and
    // kills the check timer.
    EXPECT_EQ(1u, DoubleCallsOf("MAPILogoff").size());
    EXPECT_EQ(std::vector<std::string>{ "play memory:GOODBYE flags=4" }, g_soundCalls);
    EXPECT_EQ(0u, g_check.checkTimerId);
}

TEST_F(ZuradeBox, ReadMessagesCancelledKeepsTheBoxOpenForGood)
{
    // A BotherAgainIn value of 9 shows up below as the ticks per check once the cycle restarts; a
    // read result of 0 makes the read walk end as cancelled.
    WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "BotherAgainIn", "9" } });
    StartRunning();
    g_readWalkResult = 0;
    HWND focus = nullptr, runEmail = nullptr;
    // Seeded with values the expectations reject, so each check can pass only with the value the
    // callback copied.
    UINT_PTR closeTimer = 1, checkTimer = 0;
    int ticksPerCheck = 0, acknowledged = -1;
    DialogAnswerer answer(IDCANCEL, [&](HWND box) {
        // Sent rather than posted, so the Read Messages handling has finished before the next
        // lines read the state.
        SendMessageA(box, WM_COMMAND, IDC_ZURADE_READ, 0);
        focus = GetFocus();
        runEmail = GetDlgItem(box, IDC_ZURADE_RUN_EMAIL);
        closeTimer = g_check.closeTimerId;
        checkTimer = g_check.checkTimerId;
        ticksPerCheck = g_check.ticksPerCheck;
        acknowledged = g_check.acknowledgedCount;
        // The auto-close timer no longer ends it.
        CheckForMail(g_app.mainWindow, WM_TIMER, CLOSE_TIMER_ID, 0);
    });
    Announce("a");
    EXPECT_EQ(1, g_readWalkCalls);
    // After a cancelled read, the focus moves to Run eMail, the auto-close timer is gone, the
    // check cycle restarts with the configured 9 ticks and nothing is acknowledged.
    EXPECT_EQ(runEmail, focus);
    EXPECT_EQ(0u, closeTimer);
    EXPECT_NE(0u, checkTimer) << "the cycle restarted";
    EXPECT_EQ(9, ticksPerCheck);
    EXPECT_EQ(0, acknowledged);
    EXPECT_EQ(1u, answer.seen.size());
}

TEST_F(ZuradeBox, ReadMessagesThroughEndsTheBox)
{
    StartRunning();
    g_readWalkResult = 1;
    // The callback only posts Read Messages. With a walk that goes through, that command alone
    // ends the box.
    DialogAnswerer answer(0, [](HWND box) { PostMessageA(box, WM_COMMAND, IDC_ZURADE_READ, 0); });
    Announce("a");
    EXPECT_EQ(1, g_readWalkCalls);
    EXPECT_EQ(nullptr, g_check.zuradeBoxWindow);
    // With no BotherAgainIn entry, the ticks per check come out as 12.
    EXPECT_EQ(12, g_check.ticksPerCheck);
}

TEST_F(ZuradeBox, AutoCloseEndsTheBoxWithoutAcknowledging)
{
    StartRunning();
    bool openBefore = false;
    DialogAnswerer answer(0, [&](HWND box) {
        // Checked just before the close timer fires: the box is the one recorded as open, and its
        // close timer is running.
        openBefore = g_check.zuradeBoxWindow == box && g_check.closeTimerId != 0;
        // The close-timer tick is delivered straight to the check handler instead of waiting for
        // the timer.
        CheckForMail(g_app.mainWindow, WM_TIMER, CLOSE_TIMER_ID, 0);
    });
    Announce("a,b");
    EXPECT_TRUE(openBefore);
    EXPECT_EQ(nullptr, g_check.zuradeBoxWindow);
    EXPECT_EQ(0u, g_check.closeTimerId);
    EXPECT_EQ(0, g_check.acknowledgedCount);
}

// The box on its own, with nothing but its request: what it shows and what it hands back.
TEST(ZuradeRequest, TheBoxShowsItsRequestAndHandsBackWhatTheUserDid)
{
    HWND mainWindow = CreateWindowExA(0, "STATIC", "stand-in", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                      nullptr);
    // Static so that the capture-less lambda given as readMessages can reach it. It counts the
    // calls of each case.
    static int reads;
    reads = 0;
    struct Case {
        const char *what;
        int button;
        int readResult;
        INT_PTR result;
        bool acknowledged;
        int reads;
    } cases[] = {
        { "OK, I know", IDOK, 0, ZURADE_OK, true, 0 },
        { "read through", IDC_ZURADE_READ, 1, ZURADE_OK, false, 1 },
        { "escape", IDCANCEL, 0, ZURADE_ESCAPE, false, 0 },
    };
    for (const auto &c : cases) {
        static int readResult;
        readResult = c.readResult;
        reads = 0;
        // openBox starts non-null, so finding it null after the box ends proves RunZuradeBox
        // cleared it. seenOpen holds the box only if openBox named it while the box was open.
        HWND openBox = (HWND)1, seenOpen = nullptr;
        bool runEmailVisible = true;
        std::string line;
        ZuradeRequest request = {};
        request.instance = GetModuleHandleA(nullptr);
        request.mainWindow = mainWindow;
        request.unreadCount = 70002; // more than 16 bits hold
        request.hideRunEmail = 1;
        request.readMessages = [](HWND) { reads++; return readResult; };
        // The box must never ask for the mail client here; a call fails the case.
        request.runMailClient = [] { ADD_FAILURE() << "no mail client asked for"; };
        request.openBox = &openBox;
        INT_PTR result;
        {
            DialogAnswerer answer(c.button, [&](HWND box) {
                seenOpen = openBox == box ? box : nullptr;
                runEmailVisible = IsWindowVisible(GetDlgItem(box, IDC_ZURADE_RUN_EMAIL)) != 0;
                char text[128] = "";
                GetDlgItemTextA(box, IDC_ZURADE_LINE, text, sizeof text);
                line = text;
            });
            result = RunZuradeBox(request);
        }
        char expected[128];
        // Formatted with the same count line as the box, so the full 70002 must come through; held
        // in 16 bits, it would read 4466.
        snprintf(expected, sizeof expected, TEXT_COUNT_LINE, 70002);
        EXPECT_EQ(expected, line) << c.what;
        EXPECT_NE(nullptr, seenOpen) << c.what << ": the open box is handed back";
        EXPECT_EQ(nullptr, openBox) << c.what << ": and forgotten when it ends";
        EXPECT_FALSE(runEmailVisible) << c.what;
        EXPECT_EQ(70002, GetWindowLongA(mainWindow, 0)) << c.what;
        EXPECT_EQ(c.result, result) << c.what;
        EXPECT_EQ(c.acknowledged, request.acknowledged) << c.what;
        EXPECT_EQ(c.reads, reads) << c.what;
    }
    DestroyWindow(mainWindow);
}
