// The texts the reader makes of a message: line breaking, the shown text and caption, the size
// limit, the lone ".DCX" rule and the subjects and texts of replies and forwards.
#include "reader/message_text.h"
#include "resources/edition.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// A run of one letter, used to reach or pass the wrap width exactly.
std::string Letters(size_t count, char letter = 'a') { return std::string(count, letter); }

struct WrapCase {
    const char *what;
    int width;
    std::string source, expected;
};

TEST(WrapText, BreaksBetweenWordsOnly)
{
    // A break replaces the blank after a word that has passed the width: 61 letters and " b"
    // break, while 60 letters and " x" stay on one line. A 65-letter run with no blank is never
    // cut. A CR LF or a lone LF where a break falls is replaced by a single CR LF.
    const WrapCase cases[] = {
        { "61 letters, a space and b", 60, Letters(61) + " b", Letters(61) + "\r\nb" },
        { "60 letters, a space and x at the start", 60, Letters(60) + " x", Letters(60) + " x" },
        { "the same after a CR LF of the source", 60, "\r\n" + Letters(60) + " x", "\r\n" + Letters(60) + "\r\nx" },
        { "a run of 65 letters at the end", 60, Letters(65), Letters(65) },
        { "a line of 60 followed by CR LF", 60, Letters(60) + "\r\nnext", Letters(60) + "\r\nnext" },
        { "an LF alone is dropped at a break", 60, Letters(61) + "\nb", Letters(61) + "\r\nb" },
        { "a CR LF at a break is dropped whole", 60, Letters(61) + "\r\nb", Letters(61) + "\r\nb" },
        { "a second break counts from the first", 60, Letters(61) + " " + Letters(61, 'b') + " c",
          Letters(61) + "\r\n" + Letters(61, 'b') + "\r\nc" },
        { "only one blank is dropped", 60, Letters(61) + "  b", Letters(61) + "\r\n b" },
        { "a line after a break carries width + 1", 3, "aaaa bb cc dd", "aaaa\r\nbb cc\r\ndd" },
        { "a space that reaches the limit stays", 3, "abc d e", "abc d\r\ne" },
        { "empty", 60, "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, WrapText(c.width, c.source.c_str())) << c.what;
}

TEST(WrapText, LongBodiesAreWrappedWhole)
{
    // 26976 characters without a line break of their own: every break fits, nothing is cut.
    std::string body;
    // "word " repeated and cut to 26976 characters, the largest body IsTooLargeToShow still
    // allows.
    while (body.size() < 26976)
        body += "word ";
    body.resize(26976);
    std::string wrapped = WrapText(60, body.c_str());
    std::string unwrapped;
    size_t lineStart = 0;
    for (size_t i = 0; i < wrapped.size(); i++) {
        // Each CR LF is turned back into the blank it replaced. ++i skips the LF, and the next
        // line starts after it.
        if (wrapped.compare(i, 2, "\r\n") == 0) {
            // The word that reaches column 61 ends the line.
            EXPECT_GE(i - lineStart, 61u);
            EXPECT_LE(i - lineStart, 65u);
            unwrapped += ' ';
            lineStart = ++i + 1;
        } else {
            unwrapped += wrapped[i];
        }
    }
    EXPECT_EQ(body, unwrapped);
    // About 26976 / 61, or 442, lines, and each break adds one character by putting CR LF in place
    // of a blank, so more than 400 extra characters are expected.
    EXPECT_GT(wrapped.size(), body.size() + 400) << "too few breaks";
}

MapiRecipDesc Person(const char *name)
{
    // Only the name is set; every other field is zero.
    MapiRecipDesc person = {};
    person.lpszName = (LPSTR)name;
    return person;
}

std::string Header(const char *label, const char *from, const char *to, const char *date, const char *subject)
{
    char text[512];
    // A null subject takes the header format without a subject line.
    if (subject)
        snprintf(text, sizeof text, TEXT_HEADER, label, from, to, date, subject);
    else
        snprintf(text, sizeof text, TEXT_HEADER_NO_SUBJECT, label, from, to, date);
    return text;
}

// Passed to Header in place of the label, so the banner stands where "From:" would.
const char kBanner3[] = "\r\n* This message contains 3 attachment(s). *\r\n* Click \"Files\" below or \"Run MS-Mail\" "
                        "to view them! *\r\n\r\nFrom:";

TEST(ShownText, HeaderThenWrappedBody)
{
    MapiRecipDesc ada = Person("Ada"), ben = Person("Ben"), cy = Person("Cy");
    MapiRecipDesc recipients[] = { ben, cy };
    MapiFileDesc files[3] = {};
    std::string body = Letters(61) + " b";
    struct Case {
        const char *what;
        MapiRecipDesc *from;
        ULONG recipientCount;
        const char *subject;
        const char *body;
        ULONG fileCount;
        std::string expected;
    } cases[] = {
        { "plain", &ada, 2, "Lunch", body.c_str(), 0,
          Header(TEXT_FROM_LABEL, "Ada", "Ben", "2026/12/12 09:30", "Lunch") + Letters(61) + "\r\nb" },
        { "no subject", &ada, 2, nullptr, "x", 0, Header(TEXT_FROM_LABEL, "Ada", "Ben", "2026/12/12 09:30", nullptr) + "x" },
        { "empty subject", &ada, 2, "", "x", 0, Header(TEXT_FROM_LABEL, "Ada", "Ben", "2026/12/12 09:30", "") + "x" },
        { "no body: the header only", &ada, 2, "s", nullptr, 0,
          Header(TEXT_FROM_LABEL, "Ada", "Ben", "2026/12/12 09:30", "s") },
        { "three attachments: the banner in every edition", &ada, 2, "s", nullptr, 3,
          Header(kBanner3, "Ada", "Ben", "2026/12/12 09:30", "s") },
        { "no sender, no recipient", nullptr, 0, "s", nullptr, 0,
          Header(TEXT_FROM_LABEL, "(null)", "", "2026/12/12 09:30", "s") },
    };
    for (const auto &c : cases) {
        MapiMessage message = {};
        message.lpOriginator = c.from;
        message.nRecipCount = c.recipientCount;
        // The recipient array is handed over only when the count is not zero.
        message.lpRecips = c.recipientCount ? recipients : nullptr;
        message.lpszSubject = (LPSTR)c.subject;
        message.lpszNoteText = (LPSTR)c.body;
        message.lpszDateReceived = (LPSTR) "2026/12/12 09:30";
        message.nFileCount = c.fileCount;
        message.lpFiles = c.fileCount ? files : nullptr;
        EXPECT_EQ(c.expected, ShownText(message)) << c.what;
    }
}

TEST(ShownText, LongFieldsAreShownWhole)
{
    // Subject and sender far longer than any line, expected back in full.
    std::string subject = Letters(5000, 's'), name = Letters(3000, 'n');
    MapiRecipDesc from = Person(name.c_str());
    MapiMessage message = {};
    message.lpOriginator = &from;
    message.lpszSubject = (LPSTR)subject.c_str();
    message.lpszNoteText = (LPSTR) "body";
    std::string shown = ShownText(message);
    EXPECT_NE(std::string::npos, shown.find(" " + subject + "\r\n\r\nbody")) << "subject cut";
    EXPECT_NE(std::string::npos, shown.find(" " + name + "\r\n")) << "sender cut";
    // An ID with no account gives just the caption and the sender's name.
    EXPECT_EQ(TEXT_READ_CAPTION + name, ReadBoxCaption(message, "1733990000.42"));
}

// In a session that watches several accounts together, the store's IDs are "<ACCOUNT>OWN-ID".
TEST(ReadBoxCaption, NamesTheSenderAndTheAccountAnIdCarries)
{
    // An account is named only when the ID starts with '<' and has a name of 1 to 40 characters,
    // with no control character or second '<', followed by '>' and at least one more character.
    // Per the 511-character cases, a "<Work>" ID with 505 more characters still names the account.
    const std::string plain = std::string(TEXT_READ_CAPTION) + "Ada";
    auto to = [&](const std::string &account) { return plain + TEXT_READ_CAPTION_TO + account; };
    const std::string forty = Letters(40, 'w');
    struct Case {
        const char *what;
        std::string id;
        bool receipt;
        std::string expected;
    } cases[] = {
        { "an address as the name", "<tess@example.org>1733990000.42", false, to("tess@example.org") },
        { "a word as the name", "<Work>#0123456789abcdef", false, to("Work") },
        { "a name of 40 characters", "<" + forty + ">1", false, to(forty) },
        { "a name in code page 1252", "<B\xFCro>1", false, to("B\xFCro") },
        { "an ordinary ID", "1733990000.42", false, plain },
        { "an empty ID", "", false, plain },
        { "an empty name", "<>1733990000.42", false, plain },
        { "a name of 41 characters", "<" + forty + "w>1", false, plain },
        { "no \">\"", "<Work#0123456789abcdef", false, plain },
        { "no ID of its own after the name", "<Work>", false, plain },
        { "a second \"<\" in the name", "<Wo<rk>1", false, plain },
        { "a control character in the name", "<Wo\r\nrk>1", false, plain },
        { "511 characters without \">\"", "<" + Letters(510, 'x'), false, plain },
        { "511 characters, the name too long", "<" + Letters(509, 'x') + ">", false, plain },
        { "511 characters, a long ID of its own", "<Work>" + Letters(505, 'x'), false, to("Work") },
        { "a receipt asked, no account", "1733990000.42", true, "New Message to You - Receipt Requested." },
        { "a receipt asked for an account", "<Work>1", true, "New Message to Work - Receipt Requested." },
    };
    MapiRecipDesc ada = Person("Ada");
    for (const auto &c : cases) {
        MapiMessage message = {};
        message.lpOriginator = &ada;
        // A receipt request replaces the whole caption, with or without an account.
        message.flFlags = MAPI_UNREAD | (c.receipt ? MAPI_RECEIPT_REQUESTED : 0);
        EXPECT_EQ(c.expected, ReadBoxCaption(message, c.id.c_str())) << c.what;
    }
}

// A library may fill the whole ID buffer without an end: the caption reads no further than the
// longest name could reach. Here the buffer ends where reading faults.
TEST(ReadBoxCaption, ReadsAnIdNoFurtherThanItsNameCanReach)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    char *pages = (char *)VirtualAlloc(nullptr, 2 * system.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(nullptr, pages);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old));
    // The ID's MAPI_MESSAGE_ID_SIZE bytes end exactly where the no-access page begins, so reading
    // one byte past them faults.
    char *id = pages + system.dwPageSize - MAPI_MESSAGE_ID_SIZE;
    MapiRecipDesc ada = Person("Ada");
    MapiMessage message = {};
    message.lpOriginator = &ada;
    const std::string plain = std::string(TEXT_READ_CAPTION) + "Ada";
    const struct {
        const char *start;
        std::string expected;
    } cases[] = { { "<", plain }, { "<Work>", plain + TEXT_READ_CAPTION_TO "Work" }, { "1733990000.42", plain } };
    for (const auto &c : cases) {
        // The ID is filled with 'x' and has no terminator. Only the start of each case is copied
        // over it.
        memset(id, 'x', MAPI_MESSAGE_ID_SIZE);
        memcpy(id, c.start, strlen(c.start));
        EXPECT_EQ(c.expected, ReadBoxCaption(message, id)) << c.start;
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(IsTooLargeToShow, AboveTwentySixThousandNineHundredSeventySix)
{
    // 26976 characters still show, while 26977 are too many.
    for (size_t length : { (size_t)0, (size_t)26976, (size_t)26977 }) {
        std::string body(length, 'x');
        MapiMessage message = {};
        message.lpszNoteText = (LPSTR)body.c_str();
        EXPECT_EQ(length > 26976, IsTooLargeToShow(message)) << length;
    }
    MapiMessage bodiless = {};
    // A message with no body is never too large.
    EXPECT_FALSE(IsTooLargeToShow(bodiless));
}

TEST(OpensAtOnce, OnlyALoneAttachmentEndingInDcx)
{
    struct Case {
        std::vector<const char *> names;
        bool opens;
    } cases[] = {
        { { "SCAN.DCX" }, true },
        { { "scan.dcx" }, false },
        { { "scan.DCX.exe" }, false },
        { { "SCAN.DCX", "OTHER.TXT" }, false },
        { { nullptr }, false },
        { {}, false },
    };
    for (const auto &c : cases) {
        std::vector<MapiFileDesc> files(c.names.size());
        for (size_t i = 0; i < files.size(); i++)
            files[i].lpszFileName = (LPSTR)c.names[i];
        MapiMessage message = {};
        message.nFileCount = (ULONG)files.size();
        message.lpFiles = files.empty() ? nullptr : files.data();
        // The label is the first name, or "(none)" when there is none.
        EXPECT_EQ(c.opens, OpensAtOnce(message)) << (c.names.empty() || !c.names[0] ? "(none)" : c.names[0]);
    }
}

TEST(Subjects, MarkedUnlessTheMarkIsThereInExactCase)
{
    std::string longSubject = Letters(300, 'l');
    struct Case {
        // ReplySubject or ForwardSubject, so that both marks run through one table.
        std::string (*make)(const char *);
        const char *subject;
        std::string expected;
    } cases[] = {
        { ReplySubject, "RE: lunch", "RE: lunch" },
        { ReplySubject, "Re: lunch", "RE: Re: lunch" },
        { ReplySubject, "Fwd: RE: plan", "Fwd: RE: plan" },
        { ReplySubject, "", "RE: " },
        { ReplySubject, nullptr, "RE: (No Subject)" },
        { ReplySubject, longSubject.c_str(), "RE: " + longSubject },
        { ForwardSubject, "FW: plan", "FW: plan" },
        { ForwardSubject, "fw: plan", "FW: fw: plan" },
        { ForwardSubject, "", "FW: " },
        { ForwardSubject, nullptr, TEXT_FORWARD_SUBJECT },
        { ForwardSubject, longSubject.c_str(), "FW: " + longSubject },
    };
    // The mark is left off only when the subject starts with it in exact case. A null subject gets
    // the reply's "(No Subject)" or the edition's forward subject, and 300-character subjects are
    // not cut.
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, c.make(c.subject)) << (c.subject ? c.subject : "(null)");
}

TEST(ReplyAndForwardTexts, QuoteTheBodyAsReceived)
{
    MapiRecipDesc ada = Person("Ada"), ben = Person("Ben");
    std::string body = Letters(2000) + "\r\nend";
    MapiMessage message = {};
    message.lpOriginator = &ada;
    message.nRecipCount = 1;
    message.lpRecips = &ben;
    message.lpszDateReceived = (LPSTR) "2026/12/12 09:30";
    message.lpszNoteText = (LPSTR)body.c_str();
    // Room for the body and the format's own text.
    std::vector<char> expected(body.size() + 512);
    // The 2000-letter line is expected back as received, with no wrapping.
    snprintf(expected.data(), expected.size(), TEXT_REPLY, "Ada", "2026/12/12 09:30", body.c_str());
    EXPECT_EQ(expected.data(), ReplyText(message));
    snprintf(expected.data(), expected.size(), TEXT_FORWARD, "Ada", "Ben", "2026/12/12 09:30", "Ada", body.c_str());
    EXPECT_EQ(expected.data(), ForwardText(message));

    message.lpszNoteText = nullptr;
    // A null body takes the formats without text.
    snprintf(expected.data(), expected.size(), TEXT_REPLY_NO_TEXT, "Ada", "2026/12/12 09:30");
    EXPECT_EQ(expected.data(), ReplyText(message));
    snprintf(expected.data(), expected.size(), TEXT_FORWARD_NO_TEXT, "Ada", "Ben", "2026/12/12 09:30", "Ada");
    EXPECT_EQ(expected.data(), ForwardText(message));
}

} // namespace
