// The store's test fixture.
#include "tests/store/store_fixture.h"
#include "tests/store/run_unix.h"
#include "resources/edition.h"
#include "store/resources/store_resource.h"
#include "tests/support/test_support.h"
#include "mail/mapi_binding.h"

#include <stdio.h>

#include <algorithm>

// The profile that SetUp writes and makes the default, with its owner's name and address.
const char kTestProfile[] = "Test";
const char kOwnerName[] = "Tess Tester";
const char kOwnerAddress[] = "tess@example.org";

// MAPI32 is bound once, on the first call, through the static's initializer; later calls return
// the same table. If binding fails, logon stays null, which SetUp asserts.
const MapiApi &Mapi()
{
    static const bool bound = LoadMapi() == LOADMAPI_OK;
    (void)bound;
    return g_mapi.api;
}

static std::string StoreIni()
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\MVSTORE.INI";
}

// Deletes the tree below path. A top-level entry named keep is spared, and then the directory
// itself stays too. Subdirectories are always removed in full, because keep is not passed down.
void RemoveTree(const std::string &path, const char *keep)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == ".." || (keep && name == keep))
                continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    if (!keep)
        RemoveDirectoryA(path.c_str());
}

void StoreTest::SetUp()
{
    // The counter gives each test in the run its own directory.
    static int counter = 0;
    std::string name = RunScratchName("mvstore-test") + "-" + std::to_string(++counter);
    // The same directory in both forms, since Wine's Z: drive maps the Unix root.
    root = "Z:\\tmp\\" + name;
    unixRoot = "/tmp/" + name;
    // The root is created first, because CreateDirectoryA does not create missing parents.
    for (const char *dir : { "", "\\new", "\\cur", "\\tmp" })
        CreateDirectoryA((root + dir).c_str(), nullptr);
    // The INI file is deleted first, so profiles written by an earlier test, such as a second
    // owner, do not carry over.
    DeleteIniFile(StoreIni());
    WriteIni(StoreIni(), "Profile Test",
             { { "Maildir", root }, { "Name", kOwnerName }, { "Address", kOwnerAddress } });
    WriteIni(StoreIni(), "Profiles", { { "Default", kTestProfile } });
    ASSERT_NE(Mapi().logon, nullptr) << "MAPI32.DLL not loaded";
}

void StoreTest::TearDown()
{
    // Logs off only when a test opened a session.
    if (session)
        Mapi().logoff(session, 0, 0, 0);
    RemoveTree(root);
}

LHANDLE StoreTest::LogOn()
{
    // The session is kept in the member that Names, FindAll and ReadOk rely on.
    EXPECT_EQ(Mapi().logon(0, (LPSTR)kTestProfile, (LPSTR) "", MAPI_NEW_SESSION, 0, &session), SUCCESS_SUCCESS);
    return session;
}

void StoreTest::Put(const std::string &dir, const std::string &name, const std::string &content)
{
    std::string path = root + "\\" + dir + "\\" + name;
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
}

std::vector<std::string> StoreTest::Names(const std::string &dir) const
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root + "\\" + dir + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // The names are sorted so that comparisons with expected lists do not depend on the order of
    // the listing.
    std::sort(names.begin(), names.end());
    return names;
}

ULONG LogOnThroughBox(const char *profile, const std::vector<std::string> &passwords,
                      std::vector<std::string> &statuses, LHANDLE &handle)
{
    DialogAnswerer answer(IDOK, [&](HWND box) {
        char status[256];
        GetDlgItemTextA(box, IDC_LOGON_STATUS, status, sizeof status);
        statuses.push_back(status);
        // The password at the index of the current showing is used, and the last one repeats after
        // that. For example, with two passwords the third showing uses the second.
        size_t which = statuses.size() - 1 < passwords.size() ? statuses.size() - 1 : passwords.size() - 1;
        SetDlgItemTextA(box, IDC_LOGON_PASSWORD, passwords[which].c_str());
    });
    return Mapi().logon(0, (LPSTR)profile, (LPSTR) "", MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &handle);
}

// Waits up to 30 s for a dialog box of the started process, then looks for the count line,
// formatted with count, among its control texts.
void ExpectNoticeCount(Started &run, int count)
{
    // The first check comes 5.5 s after the start.
    HWND box = WaitForWindowOf(run.info.dwProcessId, "#32770", nullptr, 30000);
    ASSERT_NE(box, nullptr) << "no notice appeared";
    char expected[128];
    snprintf(expected, sizeof expected, TEXT_COUNT_LINE, count);
    SeenDialog seen = DescribeDialog(box);
    bool counted = false;
    for (const auto &text : seen.controlTexts)
        counted = counted || text == expected;
    EXPECT_TRUE(counted) << "the notice does not say: " << expected;
}


std::string StoreTest::Contents(const std::string &dir, const std::string &name) const
{
    return ReadTextFile(root + "\\" + dir + "\\" + name);
}

std::vector<std::string> StoreTest::FindAll(FLAGS flags)
{
    std::vector<std::string> ids;
    char seed[512] = "", found[512];
    // Each call is seeded with the last ID found. The loop stops when findNext fails or when 1,000
    // IDs have been collected.
    while (Mapi().findNext(session, 0, nullptr, seed, flags, 0, found) == SUCCESS_SUCCESS && ids.size() < 1000) {
        ids.push_back(found);
        lstrcpynA(seed, found, sizeof seed);
    }
    return ids;
}

MapiMessage *StoreTest::ReadOk(const std::string &id, FLAGS flags)
{
    MapiMessage *message = nullptr;
    // A failure is recorded, but the pointer is still returned and may be null, so callers assert
    // it.
    EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)id.c_str(), flags, 0, &message), SUCCESS_SUCCESS) << id;
    return message;
}

// Turns each "\n" in the headers into "\r\n", then adds the blank line before the body, which is
// left unchanged. For example, "A: 1\nB: 2" with body "x" gives "A: 1\r\nB: 2\r\n\r\nx".
std::string MailText(const std::string &headers, const std::string &body)
{
    std::string text;
    for (char c : headers)
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text + "\r\n\r\n" + body;
}
