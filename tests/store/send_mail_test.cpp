// Deleting, sending (with and without the send form), saving drafts and resolving names.
#include "store/accounts/profiles.h"
#include "store/resources/store_resource.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <string.h>

using Ids = std::vector<std::string>;

class SendMailTest : public StoreTest {
protected:
    // Writes the content in binary mode, so "\r\n" stays two bytes, into the scratch Maildir root
    // beside new/, cur/ and tmp/. It returns the Windows path for a MapiFileDesc's lpszPathName.
    std::string AttachmentFile(const char *name, const std::string &content)
    {
        std::string path = root + "\\" + name;
        FILE *file = fopen(path.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
        return path;
    }
};

// The descriptor only points at the caller's strings, so they must outlive it; the literals passed
// here do.
static MapiRecipDesc Recipient(ULONG kind, const char *name, const char *address)
{
    MapiRecipDesc recipient = {};
    recipient.ulRecipClass = kind;
    recipient.lpszName = (LPSTR)name;
    recipient.lpszAddress = (LPSTR)address;
    return recipient;
}

static bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Deleting moves the file from new/ into .Trash\cur, adds ":2," to its name and leaves its content
// unchanged. The inbox listing then no longer holds it, so a second delete of the same ID finds
// nothing and fails with MAPI_E_INVALID_MESSAGE.
TEST_F(SendMailTest, DeleteMovesIntoTrashAndNeverReplaces)
{
    std::string text = MailText("Subject: old", "x");
    Put("new", "1700000001.M1P1.host", text);
    LogOn();
    ASSERT_EQ(Mapi().deleteMail(session, 0, (LPSTR) "1700000001.M1P1.host", 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(Names(".Trash\\cur"), Ids{ "1700000001.M1P1.host:2," });
    EXPECT_EQ(Contents(".Trash\\cur", "1700000001.M1P1.host:2,"), text);
    EXPECT_TRUE(FindAll(0).empty());
    EXPECT_EQ(Mapi().deleteMail(session, 0, (LPSTR) "1700000001.M1P1.host", 0, 0), (ULONG)MAPI_E_INVALID_MESSAGE);

    // The same name in the Trash already (deleted once, delivered again): both are kept.
    Put("cur", "1700000001.M1P1.host:2,S", MailText("Subject: new", "y"));
    // The Trash already holds a file of the same name as the one about to be deleted from cur/, so
    // the move has to choose another name there.
    Put(".Trash\\cur", "1700000001.M1P1.host:2,S", MailText("Subject: older", "z"));
    ASSERT_EQ(Mapi().deleteMail(session, 0, (LPSTR) "1700000001.M1P1.host", 0, 0), SUCCESS_SUCCESS);
    // Three files: the one from the first delete, the one placed in the Trash beforehand, and the
    // one just moved.
    EXPECT_EQ(Names(".Trash\\cur").size(), 3u);
    EXPECT_TRUE(Names("cur").empty());
}

// Sends one message without the form, then checks the Sent copy, the copy delivered to the
// profile's owner, and a message sent to someone else.
TEST_F(SendMailTest, SendingWritesSentAndDeliversToTheOwner)
{
    std::string attachment = AttachmentFile("report.txt", "numbers\r\n");
    // The To entry has a name and no address, so it is resolved against the profile's owner. The
    // Cc address carries an "SMTP:" prefix, which must not appear in the header. The Bcc entry is
    // a bare address.
    MapiRecipDesc recipients[] = { Recipient(MAPI_TO, "Tess Tester", nullptr),
                                   Recipient(MAPI_CC, "Bob", "SMTP:bob@example.com"),
                                   Recipient(MAPI_BCC, "Hidden", "hidden@example.com") };
    MapiFileDesc file = {};
    // An nPosition of -1 leaves the attachment out of the note text.
    file.nPosition = (ULONG)-1;
    file.lpszPathName = (LPSTR)attachment.c_str();
    // The non-ASCII bytes in the file name, the subject and the text check that all three come
    // back byte for byte after the round trip.
    file.lpszFileName = (LPSTR) "Bericht \xFC" "ber M\xE4rz.txt";
    MapiMessage message = {};
    message.lpszSubject = (LPSTR) "Gr\xFC\xDF" "e";
    message.lpszNoteText = (LPSTR) "Hallo\r\nWelt mit \xE9t\xE9";
    message.flFlags = MAPI_RECEIPT_REQUESTED;
    message.nRecipCount = 3;
    message.lpRecips = recipients;
    message.nFileCount = 1;
    message.lpFiles = &file;
    LogOn();
    ASSERT_EQ(Mapi().sendMail(session, 0, &message, 0, 0), SUCCESS_SUCCESS);

    Ids sent = Names(".Sent\\cur");
    ASSERT_EQ(sent.size(), 1u);
    // The Sent copy is written as already seen.
    EXPECT_EQ(sent[0].substr(sent[0].size() - 4), ":2,S");
    std::string written = Contents(".Sent\\cur", sent[0]);
    EXPECT_TRUE(Contains(written, "\r\nTo: Tess Tester <tess@example.org>\r\n")) << written;
    EXPECT_TRUE(Contains(written, "\r\nCc: Bob <bob@example.com>\r\n"));
    EXPECT_TRUE(Contains(written, "\r\nBcc: Hidden <hidden@example.com>\r\n")); // kept in the sender's copy
    EXPECT_TRUE(Contains(written, "From: Tess Tester <tess@example.org>\r\n"));
    EXPECT_TRUE(Contains(written, "MIME-Version: 1.0\r\n"));

    // Addressed to the profile's owner: it arrives in the inbox as new mail, without the Bcc.
    Ids arrived = FindAll(MAPI_UNREAD_ONLY);
    // Exactly one unread message, because the owner was the To recipient.
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_FALSE(Contains(Contents("new", Names("new")[0]), "Bcc:"));
    MapiMessage *m = ReadOk(arrived[0], 0);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->lpszSubject, "Gr\xFC\xDF" "e");
    // On reading, the note text comes back with a closing "\r\n" added.
    EXPECT_STREQ(m->lpszNoteText, "Hallo\r\nWelt mit \xE9t\xE9\r\n");
    EXPECT_STREQ(m->lpOriginator->lpszName, kOwnerName);
    // The receipt request survives the round trip through the written mail, next to the unread
    // flag.
    EXPECT_EQ(m->flFlags, (FLAGS)(MAPI_UNREAD | MAPI_RECEIPT_REQUESTED));
    ASSERT_EQ(m->nFileCount, 1u);
    EXPECT_STREQ(m->lpFiles[0].lpszFileName, "Bericht \xFC" "ber M\xE4rz.txt");
    EXPECT_EQ(ReadTextFile(m->lpFiles[0].lpszPathName), "numbers\r\n");
    // readMail saves the attachment to a file of its own, whose path it returns; the test removes
    // that file and frees the buffer.
    DeleteFileA(m->lpFiles[0].lpszPathName);
    Mapi().freeBuffer(m);

    // To someone else only: the Sent copy, nothing in the inbox.
    MapiRecipDesc other = Recipient(MAPI_TO, nullptr, "bob@example.com");
    MapiMessage toOther = {};
    toOther.nRecipCount = 1;
    toOther.lpRecips = &other;
    ASSERT_EQ(Mapi().sendMail(session, 0, &toOther, 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(Names(".Sent\\cur").size(), 2u);
    // Still only the one earlier arrival: no new mail reached the inbox.
    EXPECT_EQ(FindAll(0).size(), 1u);
}

// Each case is sent alone. None of them may leave a Sent copy, so the checks have to run before
// anything is written.
TEST_F(SendMailTest, WhatCannotBeSentIsRefusedAndNothingIsWritten)
{
    MapiRecipDesc originator = Recipient(MAPI_ORIG, "Me", "me@example.org");
    MapiRecipDesc unknown = Recipient(MAPI_TO, "Nobody Known", nullptr);
    MapiRecipDesc good = Recipient(MAPI_TO, nullptr, "bob@example.com");
    MapiFileDesc missing = {};
    missing.lpszPathName = (LPSTR) "Z:\\no\\such\\file.txt";
    struct Case {
        const char *what;
        MapiRecipDesc *recipient;
        MapiFileDesc *file;
        ULONG expected;
    } cases[] = {
        { "originator as recipient", &originator, nullptr, MAPI_E_BAD_RECIPTYPE },
        { "name of nobody", &unknown, nullptr, MAPI_E_UNKNOWN_RECIPIENT },
        { "no recipient", nullptr, nullptr, MAPI_E_INVALID_RECIPS },
        { "missing attachment", &good, &missing, MAPI_E_ATTACHMENT_NOT_FOUND },
    };
    LogOn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MapiMessage message = {};
        // A null recipient gives a count of 0, which is the "no recipient" case.
        message.nRecipCount = c.recipient ? 1 : 0;
        message.lpRecips = c.recipient;
        message.nFileCount = c.file ? 1 : 0;
        message.lpFiles = c.file;
        EXPECT_EQ(Mapi().sendMail(session, 0, &message, 0, 0), c.expected);
    }
    EXPECT_TRUE(Names(".Sent\\cur").empty());
}

// With MAPI_DIALOG, sendMail shows the send form. Cancelling it sends nothing; a recipient the
// form cannot resolve brings the form back with a status line.
TEST_F(SendMailTest, TheSendFormShowsTheMessageAndCancelSendsNothing)
{
    // A reply as the read box prepares it: the sender as the one recipient.
    MapiRecipDesc sender = Recipient(MAPI_TO, "J\xFCrgen", "SMTP:juergen@example.de");
    MapiMessage reply = {};
    reply.lpszSubject = (LPSTR) "RE: plan";
    reply.lpszNoteText = (LPSTR) "  \r\n\r\n\r\nReply of eMail from: J\xFCrgen\r\nquoted\n";
    reply.nRecipCount = 1;
    reply.lpRecips = &sender;
    LogOn();
    SeenDialog form;
    std::string to, subject;
    {
        // The callback copies the To and Subject fields while the box is shown, and the box is
        // then answered with IDCANCEL.
        DialogAnswerer cancel(IDCANCEL, [&](HWND box) {
            char text[256];
            GetDlgItemTextA(box, IDC_SEND_TO, text, sizeof text);
            to = text;
            GetDlgItemTextA(box, IDC_SEND_SUBJECT, text, sizeof text);
            subject = text;
        });
        EXPECT_EQ(Mapi().sendMail(session, 0, &reply, MAPI_DIALOG, 0), (ULONG)MAPI_E_USER_ABORT);
        ASSERT_EQ(cancel.seen.size(), 1u);
        EXPECT_EQ(cancel.seen[0].caption, "Mailvane Mail Store - Send Message");
    }
    // The form shows the recipient as name and address, with the "SMTP:" prefix dropped.
    EXPECT_EQ(to, "J\xFCrgen <juergen@example.de>");
    EXPECT_EQ(subject, "RE: plan");
    EXPECT_TRUE(Names(".Sent\\cur").empty());

    // Send: a recipient without an address brings the form back with the reason.
    int shown = 0;
    std::string status;
    {
        // On the first showing, the To field gets a name that matches nobody, and the form is
        // answered with OK. On the second showing, the status line is read, two recipients (the
        // owner's name and a bare address) are entered, and the body text is replaced.
        DialogAnswerer send(IDOK, [&](HWND box) {
            if (++shown == 1) {
                SetDlgItemTextA(box, IDC_SEND_TO, "somebody unknown");
            } else {
                char text[256];
                GetDlgItemTextA(box, IDC_SEND_STATUS, text, sizeof text);
                status = text;
                SetDlgItemTextA(box, IDC_SEND_TO, "Tess Tester; juergen@example.de");
                SetDlgItemTextA(box, IDC_SEND_TEXT, "Agreed.");
            }
        });
        EXPECT_EQ(Mapi().sendMail(session, 0, &reply, MAPI_DIALOG, 0), SUCCESS_SUCCESS);
    }
    // Two showings prove that the form came back exactly once.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(status, "A recipient has no address.");
    ASSERT_EQ(Names(".Sent\\cur").size(), 1u);
    std::string written = Contents(".Sent\\cur", Names(".Sent\\cur")[0]);
    // The second address is folded onto a continuation line that starts with a space. An address
    // entered alone gets no display name.
    EXPECT_TRUE(Contains(written, "To: Tess Tester <tess@example.org>,\r\n <juergen@example.de>\r\n")) << written;
    EXPECT_TRUE(Contains(written, "\r\n\r\nAgreed.\r\n"));
    // The owner was one of the recipients, so one unread copy arrives.
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 1u);
}

TEST_F(SendMailTest, SendDocumentsOpensTheFormWithTheFiles)
{
    std::string a = AttachmentFile("a.txt", "A"), b = AttachmentFile("b.txt", "B");
    std::string paths = a + ";" + b;
    std::vector<std::string> listed;
    {
        DialogAnswerer cancel(IDCANCEL, [&](HWND box) {
            HWND list = GetDlgItem(box, IDC_SEND_FILES);
            for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); i++) {
                char text[256];
                SendMessageA(list, LB_GETTEXT, i, (LPARAM)text);
                listed.push_back(text);
            }
        });
        // The paths are split at the ";" given as the delimiter. The list box shows the names from
        // the third argument, not those of the files on disk.
        EXPECT_EQ(Mapi().sendDocuments(0, (LPSTR) ";", (LPSTR)paths.c_str(), (LPSTR) "first.txt;second.txt", 0),
                  (ULONG)MAPI_E_USER_ABORT);
    }
    EXPECT_EQ(listed, (Ids{ "first.txt", "second.txt" }));
    std::string broken = a + ";Z:\\no\\such.txt";
    // With no answerer active, the call has to fail on the missing file before any form opens.
    EXPECT_EQ(Mapi().sendDocuments(0, (LPSTR) ";", (LPSTR)broken.c_str(), nullptr, 0), (ULONG)MAPI_E_ATTACHMENT_NOT_FOUND);
}

TEST_F(SendMailTest, SaveMailKeepsDraftsUnderOneId)
{
    MapiMessage draft = {};
    draft.lpszSubject = (LPSTR) "first words";
    draft.lpszNoteText = (LPSTR) "unfinished";
    LogOn();
    // An empty ID buffer saves a new draft, and saveMail writes the new ID back into it.
    char id[512] = "";
    ASSERT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, id), SUCCESS_SUCCESS);
    ASSERT_NE(id[0], '\0');
    // The returned ID is at most 63 characters long.
    EXPECT_LE(strlen(id), 63u);
    Ids drafts = Names(".Drafts\\cur");
    ASSERT_EQ(drafts.size(), 1u);
    // Drafts are written with the draft and seen flags.
    EXPECT_EQ(drafts[0].substr(drafts[0].size() - 5), ":2,DS");

    draft.lpszSubject = (LPSTR) "second words";
    std::string sameId = id;
    // Passing the same ID back replaces the draft instead of adding a second one.
    ASSERT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, id), SUCCESS_SUCCESS);
    EXPECT_EQ(std::string(id), sameId);
    EXPECT_EQ(Names(".Drafts\\cur").size(), 1u);
    // MAPI_PEEK reads the draft without marking it as read.
    MapiMessage *m = ReadOk(id, MAPI_PEEK);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->lpszSubject, "second words");
    Mapi().freeBuffer(m);
    EXPECT_TRUE(FindAll(0).empty()); // drafts are not inbox mail

    // An ID that matches no draft is refused instead of starting a new one.
    char unknown[512] = "1700000001.Mnone.host";
    EXPECT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, unknown), (ULONG)MAPI_E_INVALID_MESSAGE);
}

TEST_F(SendMailTest, NamesResolveAgainstTheProfilesOwners)
{
    // A second profile adds a second owner, and names are matched against both owners. With the
    // two profiles, "Tess" matches both owners and so is ambiguous, while "Other" matches one. The
    // address match ignores case, and a bare address resolves to itself. Resolved addresses carry
    // the "SMTP:" prefix.
    WriteIni(StoreIniPath(), "Profile Other", { { "Maildir", root + "\\other" }, { "Name", "Tess Other" },
                                                { "Address", "other@example.org" } });
    struct Case {
        const char *name;
        ULONG expected;
        const char *display, *address;
    } cases[] = {
        { "Tess Tester", SUCCESS_SUCCESS, kOwnerName, "SMTP:tess@example.org" },
        { "TESS@example.org", SUCCESS_SUCCESS, kOwnerName, "SMTP:tess@example.org" },
        { "Other", SUCCESS_SUCCESS, "Tess Other", "SMTP:other@example.org" },
        { "bob@example.com", SUCCESS_SUCCESS, "bob@example.com", "SMTP:bob@example.com" },
        { "Tess", MAPI_E_AMBIGUOUS_RECIPIENT, nullptr, nullptr },
        { "Nobody", MAPI_E_UNKNOWN_RECIPIENT, nullptr, nullptr },
    };
    LogOn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MapiRecipDesc *resolved = nullptr;
        ASSERT_EQ(Mapi().resolveName(session, 0, (LPSTR)c.name, 0, 0, &resolved), c.expected);
        // A failed resolve gives no descriptor to check or free.
        if (c.expected != SUCCESS_SUCCESS)
            continue;
        EXPECT_STREQ(resolved->lpszName, c.display);
        EXPECT_STREQ(resolved->lpszAddress, c.address);
        EXPECT_EQ(Mapi().freeBuffer(resolved), SUCCESS_SUCCESS);
    }
    MapiRecipDesc recipient = Recipient(MAPI_TO, "x", "x@example.org");
    // Address-book details and the address book itself are refused with MAPI_E_NOT_SUPPORTED.
    EXPECT_EQ(Mapi().details(session, 0, &recipient, 0, 0), (ULONG)MAPI_E_NOT_SUPPORTED);
    ULONG count = 0;
    MapiRecipDesc *chosen = nullptr;
    EXPECT_EQ(Mapi().address(session, 0, nullptr, 1, nullptr, 0, nullptr, 0, 0, &count, &chosen),
              (ULONG)MAPI_E_NOT_SUPPORTED);
}
