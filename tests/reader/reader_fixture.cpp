// The reader's tests: the read walk on the real mail store over a fresh Maildir.
#include "tests/reader/reader_fixture.h"
#include "mail/mail_session.h"
#include "tests/support/test_support.h"

#include <algorithm>

// Encodes each group of 3 bytes as 4 digits, padding a short last group with '='. For example, the
// single byte "A" (0x41) gives n = 0x410000, and the digits 16, 16 make "QQ==". A CRLF follows
// every 19 groups, that is, every 76 digits.
static std::string Base64(const std::string &bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size())
            n |= (unsigned char)bytes[i + 1] << 8;
        if (i + 2 < bytes.size())
            n |= (unsigned char)bytes[i + 2];
        text += kDigits[n >> 18];
        text += kDigits[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
        if ((i / 3 + 1) % 19 == 0)
            text += "\r\n";
    }
    return text;
}

std::string MailWithAttachments(const std::string &headers, const std::string &body,
                                const std::vector<Attachment> &attachments)
{
    // Every part uses the one boundary "part"; an attachment's bytes must therefore never contain
    // a line that starts with "--part".
    std::string parts = "--part\r\nContent-Type: text/plain; charset=windows-1252\r\n\r\n" + body + "\r\n";
    for (const auto &attachment : attachments)
        parts += "--part\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"" + attachment.name + "\"\r\n\r\n" +
                 Base64(attachment.bytes) + "\r\n";
    parts += "--part--\r\n";
    // Joins the MIME headers with "\n", as the other headers are written, and leaves it to
    // MailText to build the file.
    return MailText(headers + "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"part\"", parts);
}

void ReaderTest::SetUp()
{
    StoreTest::SetUp();
    // The reader works through the global session, so the test logs on and marks the session as
    // logged on before any walk.
    g_session.handle = LogOn();
    g_session.loggedOn = 1;
    mainWindow = CreateWindowExA(0, "STATIC", "Mailvane 32", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    options = ReaderOptions{};
    options.instance = GetModuleHandleA(nullptr);
    options.mainWindow = mainWindow;
}

void ReaderTest::TearDown()
{
    DestroyWindow(mainWindow);
    // Resets the global session so that no handle from this test carries into the next one.
    g_session = MailSession{};
    StoreTest::TearDown();
}

int ReaderTest::Walk(ULONG readMode)
{
    return OpenReadBox(readMode, mainWindow, ids, options);
}

std::string ShownTextOf(HWND box)
{
    HWND edit = GetDlgItem(box, 101);
    // Sizes the buffer for the text and its terminator, then cuts it to the count GetWindowTextA
    // actually copied.
    std::string text(GetWindowTextLengthA(edit) + 1, '\0');
    text.resize(GetWindowTextA(edit, &text[0], (int)text.size()));
    return text;
}

bool IsShownAndEnabled(HWND box, int controlId)
{
    HWND control = GetDlgItem(box, controlId);
    return IsWindowVisible(control) && IsWindowEnabled(control);
}

std::vector<std::string> StoreTempFiles()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(TempPath("mv*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // The names are sorted so that two snapshots compare equal whatever order FindNextFileA
    // returns them in.
    std::sort(names.begin(), names.end());
    return names;
}
