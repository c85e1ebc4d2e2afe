// The store's tests: Simple MAPI bound through Wine's MAPI32.DLL, and a fresh Maildir with a
// profile for each test.
#ifndef MAILVANE_STORE_FIXTURE_H
#define MAILVANE_STORE_FIXTURE_H

#include <windows.h>
#include <mapi.h>

#include "mail/mapi_binding.h"
#include "tests/store/run_unix.h"
#include "tests/store/trust_ca.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern const char *const kStoreDllPath; // MVSTORE.DLL of this build (Windows form)
extern const char *const kMailServersScript; // the script that runs the tests' mail servers (Unix form)
extern const char *const kServerPackages;    // where the other servers' packages are unpacked (Unix form)
extern const char *const kTestBrowserScript; // the browser the sign-in tests name to Wine (Unix form)

// MAPI32.DLL's entry points, bound once by the program's own LoadMapi (after main registered
// the store).
const MapiApi &Mapi();

// The profile every test logs on to.
extern const char kTestProfile[];
extern const char kOwnerName[];
extern const char kOwnerAddress[];

class StoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Maildir of the test, in Windows and Unix form (it lies under Z:\tmp).
    std::string root;
    std::string unixRoot;
    LHANDLE session = 0;

    LHANDLE LogOn();
    // Writes a message file into a subdirectory of the Maildir ("new", "cur", ".Trash\\cur").
    void Put(const std::string &dir, const std::string &name, const std::string &content);
    std::vector<std::string> Names(const std::string &dir) const; // sorted
    std::string Contents(const std::string &dir, const std::string &name) const;
    // Every ID FindNext gives, from the start, with the flags given.
    std::vector<std::string> FindAll(FLAGS flags);
    // Reads a message, expecting success; the caller frees it.
    MapiMessage *ReadOk(const std::string &id, FLAGS flags);
};

// A message file's text: headers (one per line, "\n" separated) and body.
std::string MailText(const std::string &headers, const std::string &body);

// A message to Ann (ann@example.org) of that subject and text, which must outlive it.
struct LetterToAnn {
    MapiRecipDesc to = { 0, MAPI_TO, (LPSTR) "Ann", (LPSTR) "SMTP:ann@example.org", 0, nullptr };
    MapiMessage message = {};
    LetterToAnn(const char *subject, const char *text)
    {
        message.lpszSubject = (LPSTR)subject;
        message.lpszNoteText = (LPSTR)text;
        message.nRecipCount = 1;
        message.lpRecips = &to;
    }
    LetterToAnn(const LetterToAnn &) = delete; // the message points at its own recipient
};


// Logs on to the profile with the store's log-on box answered by each password in turn; the
// box's status line each time it came, and the Simple MAPI result.
ULONG LogOnThroughBox(const char *profile, const std::vector<std::string> &passwords,
                      std::vector<std::string> &statuses, LHANDLE &handle);

struct Started;
// Waits for the started program's first notice and expects it to count that many messages.
void ExpectNoticeCount(Started &run, int count);
// (With keep: the folder and its child of that name stay.)
void RemoveTree(const std::string &path, const char *keep = nullptr);

#endif
