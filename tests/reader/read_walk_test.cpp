// The read walk on the real store: which messages are shown and marked read, what the read box
// shows, its size limit, the buttons the settings hide, NEXT and Cancel.
#include "resources/edition.h"
#include "tests/reader/reader_fixture.h"
#include "tests/support/test_support.h"

#include <string.h>

using Texts = std::vector<std::string>;

namespace {

// Reads the box's caption into a fixed 512-byte buffer, so a longer caption comes back cut short.
std::string Caption(HWND box)
{
    char text[512];
    GetWindowTextA(box, text, sizeof text);
    return text;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Answers every read box with the button given, noting what each showed.
struct ShownBoxes {
    std::vector<std::string> captions, texts;
    // Gives an answer that presses the button and, before that, stores the box's caption and edit
    // text. The lambda captures this, so the ShownBoxes must outlive the DialogAnswerer that uses
    // it.
    DialogAnswer Answer(int button)
    {
        return { button, [this](HWND box) {
                    captions.push_back(Caption(box));
                    texts.push_back(ShownTextOf(box));
                } };
    }
};

} // namespace

TEST_F(ReaderTest, CancelOnTheSecondOfThreeLeavesTheThirdUnread)
{
    Put("new", "1700000001.M1P1.host", MailText("From: Ada <ada@example.org>\nSubject: one", "first"));
    Put("new", "1700000002.M2P1.host",
        MailWithAttachments("From: Ben <ben@example.org>\nSubject: two", "second", { { "a.txt", "A" } }));
    Put("new", "1700000003.M3P1.host", MailText("From: Cy <cy@example.org>\nSubject: three", "third"));
    // Takes a snapshot before the walk, so the test can count the one attachment file that appears
    // while Ben's box is open and check that it is gone afterwards.
    Texts tempBefore = StoreTempFiles(), tempWhileShown;
    ShownBoxes shown;
    // Ada's box is passed with NEXT and Ben's is cancelled, so Cy's box is never shown.
    DialogAnswerer answer({ shown.Answer(IDOK), { IDCANCEL, [&](HWND box) {
                                                     // Answer(0) is used only for its inspect step, to
                                                     // record Ben's box; the button that ends the box is
                                                     // the IDCANCEL given here.
                                                     shown.Answer(0).inspect(box);
                                                     tempWhileShown = StoreTempFiles();
                                                 } } });
    EXPECT_EQ(READ_WALK_CANCELLED, Walk());
    ASSERT_EQ(2u, answer.seen.size());
    EXPECT_EQ((Texts{ std::string(TEXT_READ_CAPTION) + "Ada", std::string(TEXT_READ_CAPTION) + "Ben" }), shown.captions);
    // Cancel still marks the message it was pressed on as read: both shown messages moved to cur
    // with the ",S" flag, while Cy's stays in new.
    EXPECT_EQ((Texts{ "1700000001.M1P1.host:2,S", "1700000002.M2P1.host:2,S" }), Names("cur"));
    EXPECT_EQ((Texts{ "1700000003.M3P1.host" }), Names("new"));
    // The attachment's temporary file lived while its message was shown.
    EXPECT_EQ(tempBefore.size() + 1, tempWhileShown.size());
    EXPECT_EQ(tempBefore, StoreTempFiles());
}

TEST_F(ReaderTest, AnEmptyInboxShowsNoBoxAndEnds)
{
    // A message that is already read in cur is not found by the default unread-only walk, so no
    // box opens and the walk ends at once.
    Put("cur", "1700000001.M1P1.host:2,S", MailText("Subject: read long ago", "x"));
    DialogAnswerer answer(IDOK);
    EXPECT_EQ(READ_WALK_ENDED, Walk());
    EXPECT_TRUE(answer.seen.empty());
}

TEST_F(ReaderTest, NextThroughEveryMessageEndsTheWalk)
{
    Put("new", "1700000001.M1P1.host", MailText("From: a@example.org\nSubject: one", "1"));
    Put("new", "1700000002.M2P1.host", MailText("From: b@example.org\nSubject: two", "2"));
    DialogAnswerer answer(IDOK);
    EXPECT_EQ(READ_WALK_ENDED, Walk());
    EXPECT_EQ(2u, answer.seen.size());
    EXPECT_TRUE(Names("new").empty());
}

struct ReadModeCase {
    const char *name;
    ULONG readMode;
    Texts senders; // in the order shown
};

class ReadModes : public WithCases<ReaderTest, ReadModeCase> {};

// The store holds two read messages, A and C, and two unread ones, B and D. With mode 0 the first
// search also takes read mail and finds A. Every later search finds only unread mail, so C is
// skipped and the order is A, B, D. With MAPI_UNREAD_ONLY the order is B, D.
TEST_P(ReadModes, TheFirstSearchFollowsTheModeTheOthersFindUnreadMail)
{
    Put("cur", "1700000001.M1P1.host:2,S", MailText("From: A <a@example.org>", "read"));
    Put("new", "1700000002.M2P1.host", MailText("From: B <b@example.org>", "unread"));
    Put("cur", "1700000003.M3P1.host:2,S", MailText("From: C <c@example.org>", "read"));
    Put("new", "1700000004.M4P1.host", MailText("From: D <d@example.org>", "unread"));
    ShownBoxes shown;
    DialogAnswerer answer({ shown.Answer(IDOK) });
    EXPECT_EQ(READ_WALK_ENDED, Walk(GetParam().readMode));
    Texts expected;
    for (const auto &sender : GetParam().senders)
        expected.push_back(TEXT_READ_CAPTION + sender);
    EXPECT_EQ(expected, shown.captions);
}

INSTANTIATE_TEST_SUITE_P(Walk, ReadModes,
                         testing::Values(ReadModeCase{ "NewOnly", MAPI_UNREAD_ONLY, { "B", "D" } },
                                         ReadModeCase{ "All", 0, { "A", "B", "D" } }),
                         [](const testing::TestParamInfo<ReadModeCase> &info) { return info.param.name; });

// The header as the edition formats it; the received date, which the store makes of the
// delivery time, is taken from the text.
void ExpectHeader(const std::string &text, const std::string &label, const char *from, const char *to,
                  const char *subject, const std::string &body)
{
    char format[512];
    if (subject)
        snprintf(format, sizeof format, TEXT_HEADER, label.c_str(), from, to, "\x01", subject);
    else
        snprintf(format, sizeof format, TEXT_HEADER_NO_SUBJECT, label.c_str(), from, to, "\x01");
    std::string expected = format;
    size_t date = expected.find('\x01');
    ASSERT_EQ(expected.substr(0, date), text.substr(0, date)) << text;
    // The subtraction assumes a CRLF follows the date; if it is missing, find returns npos and the
    // difference is a huge number that fails this check.
    EXPECT_EQ(16u, text.find("\r\n", date) - date) << "a date of 16 characters";
    EXPECT_EQ(expected.substr(date + 1) + body, text.substr(date + 16)) << text;
}

TEST_F(ReaderTest, TheBoxShowsHeaderBannerAndCaption)
{
    Put("new", "1700000001.M1P1.host",
        MailWithAttachments("From: Ada Example <ada@example.org>\nTo: Ben <ben@example.org>, Cy <cy@example.org>\n"
                            "Subject: Plans\nDisposition-Notification-To: ada@example.org",
                            "Three files.", { { "a.txt", "A" }, { "b.txt", "B" }, { "c.txt", "C" } }));
    Put("new", "1700000002.M2P1.host", MailText("From: Ben <ben@example.org>\nTo: Ada <ada@example.org>", "No subject."));
    std::vector<bool> filesEnabled;
    std::vector<DWORD> selections;
    std::vector<bool> editFocused;
    ShownBoxes shown;
    auto look = [&](HWND box) {
        shown.Answer(0).inspect(box);
        filesEnabled.push_back(IsWindowEnabled(GetDlgItem(box, IDC_READ_FILES)) != FALSE);
        selections.push_back((DWORD)SendDlgItemMessageA(box, IDC_READ_TEXT, EM_GETSEL, 0, 0));
        editFocused.push_back(GetFocus() == GetDlgItem(box, IDC_READ_TEXT));
    };
    DialogAnswerer answer({ { IDOK, look } });
    EXPECT_EQ(READ_WALK_ENDED, Walk());
    ASSERT_EQ(2u, shown.texts.size());
    // The Disposition-Notification-To header changes the caption to the receipt text in place of
    // the usual caption ending in the sender's name.
    EXPECT_EQ("New Message to You - Receipt Requested.", shown.captions[0]);
    EXPECT_EQ(std::string(TEXT_READ_CAPTION) + "Ben", shown.captions[1]);
    // Files is enabled only for the message that carries attachments.
    EXPECT_EQ((std::vector<bool>{ true, false }), filesEnabled);
    // With attachments, the From label is preceded by a banner that gives their count, here 3.
    ExpectHeader(shown.texts[0],
                 "\r\n* This message contains 3 attachment(s). *\r\n* Click \"Files\" below or \"Run MS-Mail\" to "
                 "view them! *\r\n\r\nFrom:",
                 "Ada Example", "Ben", "Plans", "Three files.");
    ExpectHeader(shown.texts[1], TEXT_FROM_LABEL, "Ben", "Ada", nullptr, "No subject.");
    // The caret at the top, nothing selected but the first character, the focus in the text.
    EXPECT_EQ((std::vector<DWORD>{ MAKELONG(0, 1), MAKELONG(0, 1) }), selections);
    EXPECT_EQ((std::vector<bool>{ true, true }), editFocused);
}

TEST_F(ReaderTest, TheLongestBodyIsShownALongerOneGoesOnToTheNext)
{
    std::string words;
    // Repeats "word " until the text is at least 26977 characters, so both cuts below come from
    // the same text and differ by one character.
    while (words.size() < 26977)
        words += "word ";
    Put("new", "1700000001.M1P1.host", MailText("Subject: too long", words.substr(0, 26977)));
    Put("new", "1700000002.M2P1.host", MailText("Subject: just fits", words.substr(0, 26976)));
    ShownBoxes shown;
    // The first box the walk raises is the warning about the too-large message, which carries no
    // read text; its OK goes on to the next message.
    DialogAnswerer answer({ { IDOK, nullptr }, shown.Answer(IDOK) });
    EXPECT_EQ(READ_WALK_ENDED, Walk());
    ASSERT_EQ(2u, answer.seen.size());
    // The warning is a message box with an icon, not a read box; 26977 characters is over the
    // limit and 26976 still fits.
    EXPECT_EQ("Mailvane", answer.seen[0].caption);
    EXPECT_EQ("The eMail Message is too large for Mailvane 32 to handle.\r\nPlease Click \"CANCEL\" and then click "
              "\"Run eMail\" to View",
              answer.seen[0].text);
    EXPECT_NE(0u, answer.seen[0].iconId);
    ASSERT_EQ(1u, shown.texts.size());
    EXPECT_TRUE(Contains(shown.texts[0], "just fits"));
    EXPECT_GT(shown.texts[0].size(), 26976u + 400) << "the whole body, wrapped";
    EXPECT_TRUE(Names("new").empty()) << "the one too large is marked read as well";
}

TEST_F(ReaderTest, OnlyPlainClicksAndKeysEndTheBox)
{
    Put("new", "1700000001.M1P1.host", MailText("Subject: s", "x"));
    bool stillOpen = false;
    DialogAnswerer answer(IDCANCEL, [&](HWND box) {
        // Only the plain button click ends the box: a double-click notification with the OK id and
        // a change notification from the text control both leave it open.
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_DOUBLECLICKED), 0);
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDC_READ_TEXT, EN_CHANGE), 0);
        stillOpen = IsWindow(box) && IsWindowVisible(box);
    });
    EXPECT_EQ(READ_WALK_CANCELLED, Walk());
    EXPECT_TRUE(stillOpen);
}

TEST_F(ReaderTest, AWalkDoesNotStartWhileOneRuns)
{
    Put("new", "1700000001.M1P1.host", MailText("Subject: s", "x"));
    Put("new", "1700000002.M2P1.host", MailText("Subject: t", "y"));
    int nested = -1;
    DialogAnswerer answer(IDOK, [&](HWND box) {
        // Only the first box tries the nested walk; after that, nested holds its result and later
        // boxes are simply answered.
        if (nested != -1)
            return;
        MessageIds otherIds = {};
        // A second OpenReadBox while the outer walk runs returns READ_WALK_CANCELLED at once. It
        // shows no box and uses its own ids, so the outer walk still shows each message once.
        nested = OpenReadBox(MAPI_UNREAD_ONLY, mainWindow, otherIds, options);
    });
    EXPECT_EQ(READ_WALK_ENDED, Walk());
    EXPECT_EQ(READ_WALK_CANCELLED, nested);
    EXPECT_EQ(2u, answer.seen.size()) << "each message shown once";
}

struct HideCase {
    const char *setting;
    // A pointer to the ReaderOptions member that hides one button, set through options.*flag in
    // the test.
    int ReaderOptions::*flag;
    int hidden;
};

// The seven read-box buttons checked for visibility; the test expects only the one named by the
// case to be hidden.
const int kReadBoxButtons[] = { IDOK, IDCANCEL, IDC_READ_REPLY, IDC_READ_DELETE, IDC_READ_FORWARD, IDC_READ_FILES,
                                IDC_READ_COPY };

class HiddenButtons : public WithCases<ReaderTest, HideCase> {};

TEST_P(HiddenButtons, EachSettingHidesItsButtonOnly)
{
    // The message carries an attachment, so Files is on the box for HideFiles to act on.
    Put("new", "1700000001.M1P1.host", MailWithAttachments("Subject: s", "x", { { "a.txt", "A" } }));
    options.*GetParam().flag = 1;
    std::vector<int> hidden;
    DialogAnswerer answer(IDOK, [&](HWND box) {
        for (int id : kReadBoxButtons)
            if (!IsWindowVisible(GetDlgItem(box, id)))
                hidden.push_back(id);
    });
    Walk();
    EXPECT_EQ(std::vector<int>{ GetParam().hidden }, hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HiddenButtons,
    testing::Values(HideCase{ "HideOK", &ReaderOptions::hideOK, IDOK },
                    HideCase{ "HideCancel", &ReaderOptions::hideCancel, IDCANCEL },
                    HideCase{ "HideReply", &ReaderOptions::hideReply, IDC_READ_REPLY },
                    HideCase{ "HideDelete", &ReaderOptions::hideDelete, IDC_READ_DELETE },
                    HideCase{ "HideForward", &ReaderOptions::hideForward, IDC_READ_FORWARD },
                    HideCase{ "HideFiles", &ReaderOptions::hideFiles, IDC_READ_FILES },
                    HideCase{ "HideEmail", &ReaderOptions::hideEmail, IDC_READ_COPY }),
    [](const testing::TestParamInfo<HideCase> &info) { return info.param.setting; });
