// MAPIReadMail: the fields of the MapiMessage, attachments as files, the read flag, and messages
// that are broken in every way a mailbox meets.
#include "tests/store/store_fixture.h"

#include <string.h>

using Ids = std::vector<std::string>;

// Adds nothing of its own: each test below reads through the fixture it derives from and hands
// every message it gets back to Mapi().freeBuffer.
class ReadMailTest : public StoreTest {};

// Gives the Simple MAPI received-date form "YYYY/MM/DD HH:MM" in the machine's current time zone,
// seconds dropped. For 1700000000 (22:13:20 UTC on 14 Nov 2023), a zone one hour ahead gives
// "2023/11/14 23:13".
static std::string LocalMinute(long long unixTime)
{
    ULARGE_INTEGER ticks;
    // FILETIME counts 100 ns ticks from 1601, which lies 11644473600 s before 1970: (1700000000 +
    // 11644473600) * 10^7 is about 1.3e17, well within 64 bits.
    ticks.QuadPart = (unsigned long long)(unixTime + 11644473600ll) * 10000000ull;
    FILETIME utc = { ticks.LowPart, ticks.HighPart };
    SYSTEMTIME utcParts, local;
    FileTimeToSystemTime(&utc, &utcParts);
    // A null zone means the zone now in effect, the same one the store's own conversion is
    // expected to use.
    SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &local);
    char text[32];
    snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
             local.wMinute);
    return text;
}

TEST_F(ReadMailTest, FieldsComeDecodedIntoTheAnsiCodePage)
{
    Put("new", "1700000000.M1P1.host",
        MailText("From: =?ISO-8859-1?Q?J=FCrgen_M=FCller?= <juergen@example.de>\n"
                 "To: Tess Tester <tess@example.org>,\n \"Doe, John\" <john@example.com>\n"
                 "Cc: carol@example.net\n"
                 "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\n"
                 "Date: Tue, 14 Nov 2023 23:13:20 +0100\n"
                 "Message-ID: <abc@example.de>\n"
                 "MIME-Version: 1.0\n"
                 "Content-Type: text/plain; charset=ISO-8859-1\n"
                 "Content-Transfer-Encoding: quoted-printable",
                 "Sch=F6ne Gr=FC=DFe,\nbis bald=\n!\n"));
    LogOn();
    MapiMessage *m = ReadOk("1700000000.M1P1.host", MAPI_PEEK);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->lpszSubject, "Gr\xFC\xDF" "e aus K\xF6ln");
    // The soft line break "=\n" of quoted-printable joins "bis bald" and "!", and every line
    // ending comes out as CRLF.
    EXPECT_STREQ(m->lpszNoteText, "Sch\xF6ne Gr\xFC\xDF" "e,\r\nbis bald!\r\n");
    EXPECT_STREQ(m->lpOriginator->lpszName, "J\xFCrgen M\xFCller");
    // Addresses are given with the "SMTP:" prefix, names without it.
    EXPECT_STREQ(m->lpOriginator->lpszAddress, "SMTP:juergen@example.de");
    EXPECT_EQ(m->lpOriginator->ulRecipClass, (ULONG)MAPI_ORIG);
    // The folded To line holds two recipients: the comma inside the quoted name does not split it.
    // Cc adds the third, which has no name, so its address stands in for the name.
    ASSERT_EQ(m->nRecipCount, 3u);
    struct Expected {
        ULONG kind;
        const char *name, *address;
    } recipients[] = { { MAPI_TO, "Tess Tester", "SMTP:tess@example.org" },
                       { MAPI_TO, "Doe, John", "SMTP:john@example.com" },
                       { MAPI_CC, "carol@example.net", "SMTP:carol@example.net" } };
    for (ULONG i = 0; i < 3; i++) {
        EXPECT_EQ(m->lpRecips[i].ulRecipClass, recipients[i].kind) << i;
        EXPECT_STREQ(m->lpRecips[i].lpszName, recipients[i].name);
        EXPECT_STREQ(m->lpRecips[i].lpszAddress, recipients[i].address);
    }
    // Received: the delivery time the Maildir name carries, as local time in Simple MAPI's form.
    EXPECT_STREQ(m->lpszDateReceived, LocalMinute(1700000000).c_str());
    // 16 is exactly the length of "YYYY/MM/DD HH:MM".
    EXPECT_EQ(strlen(m->lpszDateReceived), 16u);
    // The file lies in new/ and MAPI_PEEK leaves it there, so unread is the only flag.
    EXPECT_EQ(m->flFlags, (FLAGS)MAPI_UNREAD);
    EXPECT_EQ(m->nFileCount, 0u);
    EXPECT_EQ(Mapi().freeBuffer(m), SUCCESS_SUCCESS);
}

TEST_F(ReadMailTest, AReceiptRequestSetsTheFlag)
{
    const char *headers[] = { "Disposition-Notification-To: a@example.org", "Return-Receipt-To: a@example.org",
                              "X-Other: 1" };
    // Three messages already read (flag S), named 1700000000 to 1700000002: two ways of asking for
    // a receipt and one unrelated header.
    for (int i = 0; i < 3; i++)
        Put("cur", "170000000" + std::to_string(i) + ".M1P1.host:2,S",
            MailText(std::string("From: a@example.org\nSubject: r\n") + headers[i], "x"));
    LogOn();
    Ids ids = FindAll(0);
    ASSERT_EQ(ids.size(), 3u);
    // The loop pairs ids[i] with headers[i], so it relies on FindAll giving the three in the order
    // of their names.
    for (int i = 0; i < 3; i++) {
        MapiMessage *m = ReadOk(ids[i], 0);
        ASSERT_NE(m, nullptr);
        // They are read already, so MAPI_UNREAD never appears; only the receipt flag may.
        EXPECT_EQ(m->flFlags, i < 2 ? (FLAGS)MAPI_RECEIPT_REQUESTED : 0u) << headers[i];
        Mapi().freeBuffer(m);
    }
}

TEST_F(ReadMailTest, EncodedWordsAndHtmlOnlyMessagesGiveReadableText)
{
    Put("new", "1700000001.M1P1.host",
        MailText("From: =?utf-8?q?Ren=C3=A9e_Dupr=C3=A9?= <renee@example.fr>\n"
                 "Subject: =?utf-8?q?R=C3=A9union_d=C3=A9plac=C3=A9e?=\n =?utf-8?q?_=C3=A0_vendredi?=\n"
                 "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: 8bit",
                 "<html><head><title>t</title><style>p { color: red }</style></head><body>"
                 "<p>Bonjour&nbsp;\xC3\xA9quipe,</p><p>Ligne 2<br>suite &amp; fin &eacute;t&#233;</p>"
                 "<ul><li>un</li><li>deux</li></ul></body></html>"));
    LogOn();
    MapiMessage *m = ReadOk("1700000001.M1P1.host", MAPI_PEEK);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->lpszSubject, "R\xE9union d\xE9plac\xE9" "e \xE0 vendredi");
    EXPECT_STREQ(m->lpOriginator->lpszName, "Ren\xE9" "e Dupr\xE9");
    // From the HTML the title and style are dropped, &nbsp; and entities are decoded, paragraphs
    // are split by a blank line, <br> gives one line break, list items start with "* ", and
    // nothing trails.
    EXPECT_STREQ(m->lpszNoteText,
                 "Bonjour \xE9quipe,\r\n\r\nLigne 2\r\nsuite & fin \xE9t\xE9\r\n\r\n* un\r\n* deux");
    Mapi().freeBuffer(m);
}

// Nested parts: a plain and an HTML alternative, a base64 PDF whose name comes in two RFC 2231
// percent-encoded UTF-8 pieces, and a text file named only by its Content-Type. The preamble and
// epilogue belong to no part.
static const std::string kWithAttachments = MailText(
    "From: a@example.org\nSubject: files\nMIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"",
    "preamble\r\n--b1\r\nContent-Type: multipart/alternative; boundary=b2\r\n\r\n"
    "--b2\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee the files.\r\n"
    "--b2\r\nContent-Type: text/html\r\n\r\n<p>See the <b>files</b>.</p>\r\n--b2--\r\n"
    "--b1\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment;\r\n filename*0*=UTF-8''r%C3%A9sum;\r\n filename*1*=%C3%A9.pdf\r\n\r\n"
    "JVBERi0xLjQKJeLjz9M=\r\n"
    "--b1\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Disposition: attachment\r\n\r\n"
    "line one\r\nline two\r\n--b1--\r\nepilogue\r\n");

TEST_F(ReadMailTest, AttachmentsAreWrittenToFilesOfTheirOwn)
{
    Put("cur", "1700000001.M1P1.host:2,S", kWithAttachments);
    LogOn();
    MapiMessage *m = ReadOk("1700000001.M1P1.host", 0);
    ASSERT_NE(m, nullptr);
    // The plain alternative is taken over the HTML one, without the CRLF that belongs to the next
    // boundary.
    EXPECT_STREQ(m->lpszNoteText, "See the files.");
    ASSERT_EQ(m->nFileCount, 2u);
    // The two filename pieces are joined and brought into the ANSI code page.
    EXPECT_STREQ(m->lpFiles[0].lpszFileName, "r\xE9sum\xE9.pdf");
    EXPECT_STREQ(m->lpFiles[1].lpszFileName, "notes.txt");
    EXPECT_EQ(ReadTextFile(m->lpFiles[0].lpszPathName), "%PDF-1.4\n%\xE2\xE3\xCF\xD3");
    EXPECT_EQ(ReadTextFile(m->lpFiles[1].lpszPathName), "line one\r\nline two");
    // Each attachment gets a file of its own; the test removes them itself before freeing the
    // message.
    EXPECT_STRNE(m->lpFiles[0].lpszPathName, m->lpFiles[1].lpszPathName);
    for (ULONG i = 0; i < m->nFileCount; i++)
        DeleteFileA(m->lpFiles[i].lpszPathName);
    Mapi().freeBuffer(m);

    // The published options: no files, no text, or the text as the first file.
    struct Case {
        FLAGS flags;
        bool text;
        ULONG files;
    } cases[] = { { MAPI_SUPPRESS_ATTACH, true, 0 }, { MAPI_ENVELOPE_ONLY, false, 0 }, { MAPI_BODY_AS_FILE, false, 3 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        // MAPI_PEEK is added to every case so that only the option under test differs.
        m = ReadOk("1700000001.M1P1.host", c.flags | MAPI_PEEK);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->lpszSubject, "files");
        EXPECT_EQ(m->lpszNoteText != nullptr, c.text);
        ASSERT_EQ(m->nFileCount, c.files);
        if (c.flags == MAPI_BODY_AS_FILE) {
            EXPECT_EQ(ReadTextFile(m->lpFiles[0].lpszPathName), "See the files.");
        }
        for (ULONG i = 0; i < m->nFileCount; i++)
            DeleteFileA(m->lpFiles[i].lpszPathName);
        Mapi().freeBuffer(m);
    }
}

TEST_F(ReadMailTest, ReadingMarksReadOnlyWithoutPeek)
{
    Put("new", "1700000001.M1P1.host", MailText("From: a@example.org\nSubject: s", "x"));
    LogOn();
    // In turn: a peek; the flag word the program passes (MAPI_UNREAD_ONLY means nothing to
    // MAPIReadMail, so it reads for real); a second read of what is read now.
    struct Step {
        FLAGS flags, unreadFlag;
        Ids inNew, inCur;
        size_t unreadAfter;
    } steps[] = {
        { MAPI_PEEK, MAPI_UNREAD, { "1700000001.M1P1.host" }, {}, 1 },
        { MAPI_UNREAD_ONLY, MAPI_UNREAD, {}, { "1700000001.M1P1.host:2,S" }, 0 },
        { 0, 0, {}, { "1700000001.M1P1.host:2,S" }, 0 },
    };
    // One file goes through all three steps; the ID stays the bare name even once the file is
    // cur/...:2,S.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.flags);
        MapiMessage *m = ReadOk("1700000001.M1P1.host", step.flags);
        ASSERT_NE(m, nullptr);
        // flFlags tells the state before this read, so the reading step still reports MAPI_UNREAD.
        EXPECT_EQ(m->flFlags & MAPI_UNREAD, step.unreadFlag);
        Mapi().freeBuffer(m);
        EXPECT_EQ(Names("new"), step.inNew);
        EXPECT_EQ(Names("cur"), step.inCur);
        EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), step.unreadAfter);
    }
}

// freeBuffer knows which buffers it gave out: a second free and a stack address fail, while null
// is accepted.
TEST_F(ReadMailTest, FreeBufferRefusesWhatItDidNotGiveOut)
{
    Put("new", "1700000001.M1P1.host", MailText("Subject: s", "x"));
    LogOn();
    MapiMessage *m = ReadOk("1700000001.M1P1.host", MAPI_PEEK);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Mapi().freeBuffer(m), SUCCESS_SUCCESS);
    EXPECT_EQ(Mapi().freeBuffer(m), (ULONG)MAPI_E_FAILURE); // twice
    int local = 0;
    EXPECT_EQ(Mapi().freeBuffer(&local), (ULONG)MAPI_E_FAILURE);
    EXPECT_EQ(Mapi().freeBuffer(nullptr), SUCCESS_SUCCESS);
}

TEST_F(ReadMailTest, MalformedMessagesAreReadWithoutHarm)
{
    std::string junk;
    // 7919 is odd, so every 256 consecutive indexes give each byte value once, NUL, CR and LF
    // among them.
    for (int i = 0; i < 4000; i++)
        junk += (char)((i * 7919 + 13) % 256);
    // Each of 200 levels opens a multipart with a new boundary and none is ever closed. The top
    // header is the first line of this text, which the body repeats at its start.
    std::string nested = "Content-Type: multipart/mixed; boundary=n0\r\n\r\n";
    for (int i = 1; i < 200; i++)
        nested += "--n" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=n" + std::to_string(i) + "\r\n\r\n";
    struct Case {
        const char *what;
        std::string text;
        // A null subject means the subject is not checked at all, only that reading does no harm.
        const char *subject; // expected, or null for no subject
    } cases[] = {
        { "multipart without boundary",
          MailText("Subject: a\nMIME-Version: 1.0\nContent-Type: multipart/mixed", "just text"), "a" },
        { "boundary that never comes",
          MailText("Subject: b\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=zz", "just text"), "b" },
        { "no headers at all", "just some text\r\nand more\r\n", nullptr },
        { "headers without a body", "Subject: c\r\nFrom: x", "c" },
        { "an empty file", "", nullptr },
        { "8-bit junk", "Subject: " + junk.substr(0, 300) + "\r\nFrom: " + junk.substr(300, 200) + "\r\n\r\n" + junk,
          nullptr },
        { "a 100 KB header", MailText("Subject: " + std::string(100 * 1024, 'A') + "\nTo: " +
                                          std::string(50 * 1024, ',') + "a@b",
                                      "body"),
          nullptr },
        { "broken encodings",
          MailText("Subject: =?utf-8?B?###?= =?x-none?Q?=ZZ?= =?utf-8?B?\nMIME-Version: 1.0\n"
                   "Content-Type: multipart/mixed; boundary=q\n",
                   "--q\r\nContent-Transfer-Encoding: base64\r\n\r\n@@@=\r\n--q\r\n"
                   "Content-Type: text/plain; charset=x-unknown\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=\r\n=4\r\n"
                   "--q\r\nContent-Type: application/x; name*0*=bad'%ZZ\r\nContent-Transfer-Encoding: base64\r\n\r\nQQ"),
          nullptr },
        { "nesting 200 deep", MailText("Subject: d\nMIME-Version: 1.0\n" + nested.substr(0, nested.find("\r\n\r\n")), nested), "d" },
    };
    int n = 0;
    for (const auto &c : cases)
        Put("new", "17000001" + std::to_string(10 + n++) + ".M1P1.host", c.text);
    LogOn();
    Ids ids = FindAll(0);
    // All nine are found, the empty file and the headerless one included.
    ASSERT_EQ(ids.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < ids.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        MapiMessage *m = ReadOk(ids[i], 0);
        ASSERT_NE(m, nullptr);
        if (cases[i].subject) {
            EXPECT_STREQ(m->lpszSubject, cases[i].subject);
        }
        // Even without a From line the originator and its name are filled, and so is the received
        // date.
        ASSERT_NE(m->lpOriginator, nullptr);
        EXPECT_NE(m->lpOriginator->lpszName, nullptr);
        EXPECT_NE(m->lpszDateReceived, nullptr);
        for (ULONG f = 0; f < m->nFileCount; f++)
            DeleteFileA(m->lpFiles[f].lpszPathName);
        EXPECT_EQ(Mapi().freeBuffer(m), SUCCESS_SUCCESS);
    }
    // ids[2] has no header block, so its whole text becomes the body. The peek is only for
    // looking: it is read already.
    MapiMessage *m = ReadOk(ids[2], MAPI_PEEK);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->lpszNoteText, "just some text\r\nand more\r\n");
    Mapi().freeBuffer(m);
    // Every one of them is now read, none lost.
    EXPECT_EQ(Names("cur").size(), ids.size());
    EXPECT_TRUE(FindAll(MAPI_UNREAD_ONLY).empty());
}

TEST_F(ReadMailTest, AMessageThatWentIsReportedNotFound)
{
    Put("new", "1700000001.M1P1.host", MailText("Subject: s", "x"));
    LogOn();
    ASSERT_EQ(FindAll(0).size(), 1u);
    // The file goes behind the store's back after FindAll has listed it.
    DeleteFileA((root + "\\new\\1700000001.M1P1.host").c_str());
    MapiMessage *m = nullptr;
    EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR) "1700000001.M1P1.host", 0, 0, &m), (ULONG)MAPI_E_INVALID_MESSAGE);
    // A failed read leaves the out pointer null; an empty ID fails in the same way.
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR) "", 0, 0, &m), (ULONG)MAPI_E_INVALID_MESSAGE);
}
