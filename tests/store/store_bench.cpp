// The store's benchmark on a Maildir of 100,000 messages (1,000 unread), made once and kept:
//   (a) one listing of new/ and cur/ with FindFirstFile/FindNextFile,
//   (b) a first check as the program's check cycle makes it (FindNext seeded with the last ID
//       until it fails), (c) the same check again with nothing changed, (d) a check right after
//       one more message was delivered; each time and the ratios b/a, c/a and d/a.
// Usage: store_bench MAILDIR [DLL]. The Maildir is made by scripts/bench.sh on the Unix side:
// under Wine each new name costs a scan of its directory, so 100,000 would take an hour.
#include "mail/mapi_binding.h"
#include "store/registration.h"
#include "tests/store/bench_support.h"

#include <windows.h>
#include <mapi.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

static const int kUnread = 1000;

static bool WriteFileText(const std::string &path, const std::string &text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
}

static long ListOnce(const std::string &root)
{
    long count = 0;
    for (const char *dir : { "\\new\\*", "\\cur\\*" }) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((root + dir).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do
            count++;
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return count;
}

/* Waits until neither directory changed in the last few seconds: the program checks every 5.5 s,
   and a directory that has only just changed is listed again by design. */
static void LetSettle(const std::string &root)
{
    for (;;) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULONGLONG newest = 0;
        for (const char *dir : { "\\new", "\\cur" }) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExA((root + dir).c_str(), GetFileExInfoStandard, &data)) {
                ULONGLONG t = ((ULONGLONG)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
                if (t > newest)
                    newest = t;
            }
        }
        ULONGLONG current = ((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime;
        if (current > newest + 30000000ull)
            return;
        Sleep(250);
    }
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: store_bench MAILDIR [DLL]\n");
        return 2;
    }
    std::string root = argv[1];
    std::string dll = argc > 2 ? argv[2] : "MVSTORE.DLL";
    if (GetFileAttributesA((root + "\\bench-complete").c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "%s is not a complete benchmark Maildir\n", root.c_str());
        return 1;
    }
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    std::string ini = std::string(windows) + "\\MVSTORE.INI";
    WritePrivateProfileStringA("Profile Bench", "Maildir", root.c_str(), ini.c_str());
    WritePrivateProfileStringA("Profile Bench", "Address", "bench@example.org", ini.c_str());
    if (!RegisterMailClient(dll)) {
        fprintf(stderr, "cannot register %s\n", dll.c_str());
        return 1;
    }
    /* Bound by the program's own LoadMapi, as the program binds it. */
    if (LoadMapi() != LOADMAPI_OK) {
        fprintf(stderr, "MAPI32.DLL is not usable\n");
        return 1;
    }
    const MapiApi &mapi = g_mapi.api;
    LetSettle(root);
    ListOnce(root); /* the file system's caches warm for both sides alike */

    double start = Seconds();
    long listed = ListOnce(root);
    double a = Seconds() - start;

    LHANDLE session = 0;
    if (mapi.logon(0, (LPSTR) "Bench", (LPSTR) "", MAPI_NEW_SESSION, 0, &session) != SUCCESS_SUCCESS) {
        fprintf(stderr, "log-on failed\n");
        return 1;
    }
    start = Seconds();
    int first = Check(mapi, session);
    double b = Seconds() - start;

    start = Seconds();
    int second = Check(mapi, session);
    double c = Seconds() - start;

    char tmpName[64];
    snprintf(tmpName, sizeof tmpName, "%lld.Mdelivered.bench", (long long)time(nullptr));
    std::string temp = root + "\\tmp\\" + tmpName, delivered = root + "\\new\\" + tmpName;
    WriteFileText(temp, "From: a@example.org\r\nSubject: one more\r\n\r\nNew.\r\n");
    MoveFileA(temp.c_str(), delivered.c_str());
    start = Seconds();
    int third = Check(mapi, session);
    double d = Seconds() - start;
    DeleteFileA(delivered.c_str());

    /* Not a goal: reading one new message, which renames it into the large cur/. */
    char oldest[512] = "";
    double e = 0;
    if (mapi.findNext(session, 0, nullptr, (LPSTR) "", MAPI_UNREAD_ONLY, 0, oldest) == SUCCESS_SUCCESS) {
        lpMapiMessage message = nullptr;
        start = Seconds();
        ULONG read = mapi.readMail(session, 0, oldest, 0, 0, &message);
        e = Seconds() - start;
        if (read == SUCCESS_SUCCESS)
            mapi.freeBuffer(message);
        /* Back to new/, so that the next run finds the Maildir as it was made. */
        MoveFileA((root + "\\cur\\" + oldest + ":2,S").c_str(), (root + "\\new\\" + oldest).c_str());
    }
    mapi.logoff(session, 0, 0, 0);

    printf("messages listed: %ld (unread counted: %d, %d, %d)\n", listed - 4, first, second, third);
    printf("a  listing of new/ and cur/:           %9.3f ms\n", a * 1000);
    printf("b  first check:                        %9.3f ms\n", b * 1000);
    printf("c  second check, nothing changed:      %9.3f ms\n", c * 1000);
    printf("d  check after one more delivery:      %9.3f ms\n", d * 1000);
    printf("e  reading one new message (not a goal): %7.3f ms\n", e * 1000);
    printf("ratio b/a: %.4f\n", b / a);
    printf("ratio c/a: %.4f\n", c / a);
    printf("ratio d/a: %.4f\n", d / a);
    bool counted = first == kUnread && second == kUnread && third == kUnread + 1;
    if (!counted)
        printf("the checks counted wrong: expected %d, %d, %d\n", kUnread, kUnread, kUnread + 1);
    printf("goals (b/a <= 1.5, c/a <= 0.01, d/a <= 0.1): %s\n",
           b / a <= 1.5 && c / a <= 0.01 && d / a <= 0.1 ? "met" : "missed");
    return counted ? 0 : 1;
}
