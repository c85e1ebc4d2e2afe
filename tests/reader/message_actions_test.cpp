// Reply, Forward, Delete and Copy of the read box on the real store: the store's own send form
// completed or cancelled by the test, the Maildir's .Sent and .Trash, the real clipboard.
#include "reader/message_text.h"
#include "resources/edition.h"
#include "store/resources/store_resource.h"
#include "tests/reader/reader_fixture.h"
#include "tests/support/test_support.h"

#include <string.h>

#include <algorithm>

using Texts = std::vector<std::string>;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// What the store's send form showed.
struct Form {
    std::string to, subject, text;
    // The number of entries in the form's attachment list.
    size_t files;
};

// Reads the recipient, subject and text controls and counts the listed files.
Form FormOf(HWND form)
{
    return { ItemText(form, IDC_SEND_TO), ItemText(form, IDC_SEND_SUBJECT), ItemText(form, IDC_SEND_TEXT),
             (size_t)SendDlgItemMessageA(form, IDC_SEND_FILES, LB_GETCOUNT, 0, 0) };
}

// The sender has a display name that a reply must keep whole, and its subject is the one replies
// and forwards prefix.
const char kAdaMessage[] = "From: Ada <ada@example.org>\nTo: Tess Tester <tess@example.org>\nSubject: lunch";

class Actions : public ReaderTest {
protected:
    // The only message in .Sent.
    std::string SentMessage()
    {
        Texts sent = Names(".Sent\\cur");
        // Any other count yields a marker such as "(0 sent)", so a failing check on the text shows
        // how many messages were there.
        return sent.size() == 1 ? Contents(".Sent\\cur", sent[0]) : "(" + std::to_string(sent.size()) + " sent)";
    }
};

} // namespace

TEST_F(Actions, AReplyGoesToTheSenderWithItsSubject)
{
    Put("new", "1700000001.M1P1.host", MailText(kAdaMessage, "Noon at the station?"));
    Form form;
    // The read box is answered with Reply; the send form is then read and sent with OK.
    DialogAnswerer answer({ { IDC_READ_REPLY, nullptr }, { IDOK, [&](HWND f) { form = FormOf(f); } } });
    EXPECT_EQ(READ_WALK_ENDED, Walk());
    EXPECT_EQ("Ada <ada@example.org>", form.to);
    EXPECT_EQ("RE: lunch", form.subject);
    std::string sent = SentMessage();
    // The sent file has CRLF line ends, so headers are matched between "\r\n" pairs.
    EXPECT_TRUE(Contains(sent, "\r\nSubject: RE: lunch\r\n")) << sent;
    EXPECT_TRUE(Contains(sent, "\r\nTo: Ada <ada@example.org>\r\n")) << sent;
    EXPECT_TRUE(Contains(sent, "Noon at the station?")) << sent;
    EXPECT_EQ(0u, form.files);
}

TEST_F(Actions, ACancelledFormLeavesTheBoxOnItsMessage)
{
    // The message has an attachment, so the files check below can show that a reply leaves it out.
    Put("new", "1700000001.M1P1.host",
        MailWithAttachments(kAdaMessage, "Files.", { { "a.txt", "A" } }));
    // The store's temporary files before the walk, compared afterwards to show that every
    // reading's copies were removed.
    Texts tempBefore = StoreTempFiles();
    std::vector<Form> forms;
    Texts captions;
    auto form = [&](HWND f) { forms.push_back(FormOf(f)); };
    auto box = [&](HWND b) {
        char caption[256];
        GetWindowTextA(b, caption, sizeof caption);
        captions.push_back(caption);
    };
    // Reply, cancel the form, Reply again, cancel again, then cancel the read box; each of the
    // three read boxes records its caption.
    DialogAnswerer answer({ { IDC_READ_REPLY, box }, { IDCANCEL, form }, { IDC_READ_REPLY, box },
                            { IDCANCEL, form }, { IDCANCEL, box } });
    EXPECT_EQ(READ_WALK_CANCELLED, Walk());
    ASSERT_EQ(5u, answer.seen.size()) << "no error box for a cancelled form";
    ASSERT_EQ(2u, forms.size());
    EXPECT_EQ(forms[0].to, forms[1].to);
    EXPECT_EQ(forms[0].subject, forms[1].subject);
    EXPECT_EQ(forms[0].text, forms[1].text);
    EXPECT_EQ(0u, forms[0].files) << "a reply carries no attachments";
    // The same caption every time shows the box stayed on Ada's message after each cancelled form.
    EXPECT_EQ(Texts(3, std::string(TEXT_READ_CAPTION) + "Ada"), captions);
    EXPECT_TRUE(Names(".Sent\\cur").empty());
    // Each cancelled form had the message read again; the files of every reading are gone.
    EXPECT_EQ(tempBefore, StoreTempFiles());
}

TEST_F(Actions, AReplyIsBuiltFromTheMessageHeldWhenItCannotBeReadAgain)
{
    Put("new", "1700000001.M1P1.host", MailText(kAdaMessage, "Gone soon."));
    Form form;
    // The walk has already moved the message into cur, marked seen. Its file is deleted as Reply
    // is pressed, so the store cannot read it again.
    DialogAnswerer answer({ { IDC_READ_REPLY,
                              [&](HWND) { DeleteFileA((root + "\\cur\\1700000001.M1P1.host:2,S").c_str()); } },
                            { IDCANCEL, [&](HWND f) { form = FormOf(f); } },
                            { IDCANCEL, nullptr } });
    EXPECT_EQ(READ_WALK_CANCELLED, Walk());
    EXPECT_EQ("Ada <ada@example.org>", form.to);
    EXPECT_EQ("RE: lunch", form.subject);
    EXPECT_TRUE(Contains(form.text, "Gone soon.")) << form.text;
}

TEST_F(Actions, AForwardCarriesTheAttachmentsAndNoRecipient)
{
    std::string binary;
    // 37 is odd, so each run of 256 bytes passes through every byte value, zero, CR and LF
    // included; the attachment must therefore travel as binary.
    for (int i = 0; i < 1024; i++)
        binary += (char)(i * 37 % 256);
    Put("new", "1700000001.M1P1.host",
        MailWithAttachments(kAdaMessage, "See both.", { { "data.bin", binary }, { "notes.txt", "line\r\n" } }));
    Form form;
    DialogAnswerer answer({ { IDC_READ_FORWARD, nullptr }, { IDOK, [&](HWND f) {
                                                                 form = FormOf(f);
                                                                 // Back to the inbox, to be read there.
                                                                 SetDlgItemTextA(f, IDC_SEND_TO, kOwnerName);
                                                             } } });
    // A walk's search goes on from the mailbox as it listed it, so the forward waits for the next.
    Walk();
    EXPECT_EQ("", form.to);
    EXPECT_EQ("FW: lunch", form.subject);
    EXPECT_EQ("See both.", form.text) << "the body as received, without the Original block";
    EXPECT_EQ(2u, form.files);

    // The inbox now holds the original and the forward, and the test takes the second as the
    // forward.
    Texts all = FindAll(0);
    ASSERT_EQ(2u, all.size());
    MapiMessage *forwarded = ReadOk(all[1], MAPI_PEEK);
    ASSERT_NE(nullptr, forwarded);
    EXPECT_STREQ("FW: lunch", forwarded->lpszSubject);
    ASSERT_EQ(2u, forwarded->nFileCount);
    EXPECT_STREQ("data.bin", forwarded->lpFiles[0].lpszFileName);
    EXPECT_EQ(binary, ReadTextFile(forwarded->lpFiles[0].lpszPathName));
    EXPECT_STREQ("notes.txt", forwarded->lpFiles[1].lpszFileName);
    EXPECT_EQ("line\r\n", ReadTextFile(forwarded->lpFiles[1].lpszPathName));
    // The store's copies of the forwarded attachments are deleted, and the message is freed
    // through the library.
    for (ULONG i = 0; i < forwarded->nFileCount; i++)
        DeleteFileA(forwarded->lpFiles[i].lpszPathName);
    Mapi().freeBuffer(forwarded);
}

TEST_F(Actions, AForwardWithoutAttachmentsQuotesTheMessage)
{
    Put("new", "1700000001.M1P1.host", MailText(kAdaMessage, "Noon?"));
    std::string expected;
    Form form;
    DialogAnswerer answer({ { IDC_READ_FORWARD,
                              [&](HWND) {
                                  // While the read box is up, the shown message is read again with
                                  // MAPI_PEEK, and the expected forward text is built from it.
                                  MapiMessage *shown = ReadOk(ids.found, MAPI_PEEK);
                                  expected = ForwardText(*shown);
                                  Mapi().freeBuffer(shown);
                              } },
                            { IDCANCEL, [&](HWND f) { form = FormOf(f); } },
                            { IDCANCEL, nullptr } });
    Walk();
    EXPECT_EQ("", form.to);
    EXPECT_EQ(expected, form.text);
    EXPECT_TRUE(Contains(form.text, "Ada") && Contains(form.text, "Noon?")) << form.text;
}

TEST_F(Actions, AFailedSendIsReportedAndTheBoxStays)
{
    Put("new", "1700000001.M1P1.host", MailWithAttachments(kAdaMessage, "x", { { "a.txt", "A" } }));
    Texts tempBefore = StoreTempFiles();
    bool stillOpen = false;
    // The first answer deletes every store temporary file that was not there before the walk,
    // including the attachment copy the forward needs.
    DialogAnswerer answer({ { IDC_READ_FORWARD,
                              [&](HWND) {
                                  // The store's copy of the attachment vanishes before the forward.
                                  for (const auto &name : StoreTempFiles())
                                      if (std::find(tempBefore.begin(), tempBefore.end(), name) == tempBefore.end())
                                          DeleteFileA(TempPath(name).c_str());
                              } },
                            { IDOK, nullptr },
                            { IDCANCEL, [&](HWND box) { stillOpen = IsWindowVisible(box) != FALSE; } } });
    EXPECT_EQ(READ_WALK_CANCELLED, Walk());
    // No send form appears: the forward fails first, its error box takes the OK, and the read box,
    // shown again, takes the Cancel.
    ASSERT_EQ(3u, answer.seen.size());
    EXPECT_EQ("Mailvane Cannot Perform Your Request", answer.seen[1].caption);
    EXPECT_EQ("Microsoft Mail returned the following error:\r\n          \"ATTACHMENT NOT FOUND\"", answer.seen[1].text);
    // The read box was still visible when it was answered, so the failure did not close it.
    EXPECT_TRUE(stillOpen);
}

TEST_F(Actions, DeleteRemovesTheMessageUnlessAReceiptIsAsked)
{
    Put("new", "1700000001.M1P1.host", MailText("Subject: one", "1"));
    // The second message asks for a disposition notification.
    Put("new", "1700000002.M2P1.host",
        MailText("Subject: two\nDisposition-Notification-To: a@example.org", "2"));
    Put("new", "1700000003.M3P1.host", MailText("Subject: three", "3"));
    // Delete on the first and second read boxes, then Cancel on the third.
    DialogAnswerer answer({ { IDC_READ_DELETE, nullptr }, { IDC_READ_DELETE, nullptr }, { IDCANCEL, nullptr } });
    EXPECT_EQ(READ_WALK_CANCELLED, Walk());
    EXPECT_EQ(3u, answer.seen.size()) << "no question, no message";
    // Only the first message went to .Trash. The second stays in cur despite Delete, and no box
    // asked about it.
    EXPECT_EQ(Texts{ "1700000001.M1P1.host:2,S" }, Names(".Trash\\cur"));
    EXPECT_EQ((Texts{ "1700000002.M2P1.host:2,S", "1700000003.M3P1.host:2,S" }), Names("cur"));
}

TEST_F(Actions, AFailedDeleteIsReportedAndTheWalkGoesOn)
{
    Put("new", "1700000001.M1P1.host", MailText("Subject: one", "1"));
    Put("new", "1700000002.M2P1.host", MailText("Subject: two", "2"));
    // The message file is deleted before Delete is pressed, so the store reports it invalid. The
    // walk then goes on to the second message, answered with OK.
    DialogAnswerer answer({ { IDC_READ_DELETE,
                              [&](HWND) { DeleteFileA((root + "\\cur\\1700000001.M1P1.host:2,S").c_str()); } },
                            { IDOK, nullptr },
                            { IDOK, nullptr } });
    EXPECT_EQ(READ_WALK_ENDED, Walk());
    ASSERT_EQ(3u, answer.seen.size());
    EXPECT_EQ("Microsoft Mail returned the following error:\r\n          \"INVALID MESSAGE\"", answer.seen[1].text);
}

TEST_F(Actions, CopyPutsTheShownTextOnTheClipboardAndKeepsOtherFormats)
{
    Put("new", "1700000001.M1P1.host", MailText(kAdaMessage, "Copy me."));
    // A format of the test's own, put on the clipboard before Copy to show whether Copy removes
    // other formats.
    UINT otherFormat = RegisterClipboardFormatA("Mailvane Test Other Format");
    std::string shown, copied, other;
    bool stillOpen = false;
    DialogAnswerer answer(IDCANCEL, [&](HWND box) {
        // Another window's data of another format is on the clipboard first.
        ASSERT_TRUE(OpenClipboard(mainWindow));
        EmptyClipboard();
        // Six bytes: "other" and its terminating zero. Once handed to SetClipboardData, the block
        // belongs to the clipboard.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
        memcpy(GlobalLock(block), "other", 6);
        GlobalUnlock(block);
        SetClipboardData(otherFormat, block);
        CloseClipboard();
        // The user changes the text; Copy takes it as shown.
        int end = GetWindowTextLengthA(GetDlgItem(box, IDC_READ_TEXT));
        SendDlgItemMessageA(box, IDC_READ_TEXT, EM_SETSEL, end, end);
        SendDlgItemMessageA(box, IDC_READ_TEXT, EM_REPLACESEL, FALSE, (LPARAM) "\r\nAdded by the user.");
        shown = ShownTextOf(box);
        // Copy is sent straight to the box, which must stay open afterwards.
        SendMessageA(box, WM_COMMAND, IDC_READ_COPY, 0);
        stillOpen = IsWindowVisible(box) != FALSE;
        ASSERT_TRUE(OpenClipboard(nullptr));
        // Both formats are read back while the clipboard is open.
        HANDLE text = GetClipboardData(CF_TEXT);
        copied = text ? (const char *)GlobalLock(text) : "(none)";
        HANDLE kept = GetClipboardData(otherFormat);
        other = kept ? (const char *)GlobalLock(kept) : "(none)";
        CloseClipboard();
    });
    Walk();
    EXPECT_TRUE(Contains(shown, "Copy me.\r\nAdded by the user.")) << shown;
    EXPECT_EQ(shown, copied);
    EXPECT_EQ("other", other);
    EXPECT_TRUE(stillOpen);
}
