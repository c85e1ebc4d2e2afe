// The reader's tests: the read walk on the real mail store over a fresh Maildir, its boxes
// answered on the test's own thread.
#ifndef MAILVANE_READER_FIXTURE_H
#define MAILVANE_READER_FIXTURE_H

#include "reader/read_box.h"
#include "tests/store/store_fixture.h"

#include <string>
#include <vector>

struct Attachment {
    std::string name;
    std::string bytes;
};

// A message file with a text part and each attachment as a base64 part of its own.
std::string MailWithAttachments(const std::string &headers, const std::string &body,
                                const std::vector<Attachment> &attachments);

class ReaderTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // OpenReadBox as the program calls it, the boxes owned by the stand-in main window.
    int Walk(ULONG readMode = MAPI_UNREAD_ONLY);

    HWND mainWindow = nullptr;
    ReaderOptions options{};
    MessageIds ids{};
};

// The whole text of the read box's edit control.
std::string ShownTextOf(HWND box);
bool IsShownAndEnabled(HWND box, int controlId);
// The files whose names start with "mv" in the temporary folder: the store's copies of
// attachments.
std::vector<std::string> StoreTempFiles();

#endif
