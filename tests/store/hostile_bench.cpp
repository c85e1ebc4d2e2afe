// The store's benchmark of hostile mail: each hostile shape of 1 MB read through MAPI32.DLL, as a
// ratio to reading a plain message of 1 MB in the same run; the slowest shape counts. Each read
// is timed three times; the fastest counts. First, before anything else raises the process's
// peak, the memory that one read of a 16 MB message nested 16 deep takes, against its size.
// Usage: hostile_bench SCRATCH-FOLDER [DLL]. The folder is made afresh and removed at the end.
#include "mail/mapi_binding.h"
#include "store/accounts/registration.h"
#include "tests/store/bench_support.h"
#include "tests/store/hostile_shapes.h"

#include <windows.h>
#include <mapi.h>
#include <psapi.h>
#include <stdio.h>

#include <string>

static const size_t kSize = 1024 * 1024;
static const size_t kNestedSize = 16 * 1024 * 1024;
static const int kDepth = 16;
static const int kRuns = 3;

/* Multiparts inside each other, the innermost holding one large attachment. */
static std::string NestedMessage()
{
    std::string head = "From: a@example.org\r\nSubject: nested\r\nMIME-Version: 1.0\r\n", tail;
    for (int level = 0; level < kDepth; level++) {
        std::string boundary = "b" + std::to_string(level);
        head += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n";
        tail = "\r\n--" + boundary + "--\r\n" + tail;
    }
    head += "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=inner.bin\r\n\r\n";
    std::string line = std::string(76, 'Q') + "\r\n";
    std::string body;
    body.reserve(kNestedSize);
    while (body.size() + head.size() + tail.size() < kNestedSize)
        body += line;
    return head + body + tail;
}

static PROCESS_MEMORY_COUNTERS MemoryCounters()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

/* The fastest of a few reads of the message, without marking it read; a failed read counts as
   never ending. */
static double BestRead(const MapiApi &mapi, LHANDLE session, const std::string &id)
{
    double best = 1e9;
    for (int run = 0; run < kRuns; run++) {
        lpMapiMessage message = nullptr;
        double start = BenchSeconds();
        ULONG result = mapi.readMail(session, 0, (LPSTR)id.c_str(), MAPI_PEEK, 0, &message);
        double seconds = BenchSeconds() - start;
        if (message) {
            for (ULONG i = 0; i < message->nFileCount; i++)
                DeleteFileA(message->lpFiles[i].lpszPathName);
            mapi.freeBuffer(message);
        }
        if (result == SUCCESS_SUCCESS && seconds < best)
            best = seconds;
    }
    return best;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: hostile_bench SCRATCH-FOLDER [DLL]\n");
        return 2;
    }
    std::string root = argv[1];
    std::string dll = argc > 2 ? argv[2] : "MVSTORE.DLL";
    MakeScratchMaildir(root);
    std::vector<HostileShape> shapes = HostileShapes(kSize);
    /* Delivery times in the names put the plain message first and the shapes in table order. */
    bool written = WriteWholeFile(root + "\\cur\\1600000000.M0P1.bench:2,S", NestedMessage()) &&
                   WriteWholeFile(root + "\\cur\\1700000000.M0P1.bench:2,S", PlainMessage(kSize));
    for (size_t i = 0; i < shapes.size(); i++)
        written = WriteWholeFile(root + "\\cur\\" + std::to_string(1700000001 + i) + ".M1P1.bench:2,S", shapes[i].text) &&
                  written;
    if (!written) {
        fprintf(stderr, "cannot write into %s\n", root.c_str());
        return 1;
    }

    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    std::string ini = std::string(windows) + "\\MVSTORE.INI";
    WritePrivateProfileStringA("Profile Hostile", "Maildir", root.c_str(), ini.c_str());
    WritePrivateProfileStringA("Profile Hostile", "Address", "bench@example.org", ini.c_str());
    if (!RegisterMailClient(dll) || LoadMapi() != LOADMAPI_OK) {
        fprintf(stderr, "cannot bind %s through MAPI32.DLL\n", dll.c_str());
        return 1;
    }
    const MapiApi &mapi = g_mapi.api;
    LHANDLE session = 0;
    if (mapi.logon(0, (LPSTR) "Hostile", (LPSTR) "", MAPI_NEW_SESSION, 0, &session) != SUCCESS_SUCCESS) {
        fprintf(stderr, "log-on failed\n");
        return 1;
    }
    SIZE_T before = MemoryCounters().WorkingSetSize;
    lpMapiMessage nested = nullptr;
    bool nestedRead = mapi.readMail(session, 0, (LPSTR) "1600000000.M0P1.bench", MAPI_PEEK, 0, &nested) == SUCCESS_SUCCESS &&
                      nested->nFileCount == 1;
    double memory = (double)(MemoryCounters().PeakWorkingSetSize - before) / (double)kNestedSize;
    if (nested) {
        for (ULONG i = 0; i < nested->nFileCount; i++)
            DeleteFileA(nested->lpFiles[i].lpszPathName);
        mapi.freeBuffer(nested);
    }
    double plain = BestRead(mapi, session, "1700000000.M0P1.bench");
    double slowest = 0;
    const char *slowestWhat = "";
    for (size_t i = 0; i < shapes.size(); i++) {
        double seconds = BestRead(mapi, session, std::to_string(1700000001 + i) + ".M1P1.bench");
        if (seconds > slowest) {
            slowest = seconds;
            slowestWhat = shapes[i].what;
        }
    }
    mapi.logoff(session, 0, 0, 0);
    RemoveScratchMaildir(root);

    double ratio = slowest / plain;
    printf("i  reading a plain 1 MB message:       %9.3f ms\n", plain * 1000);
    printf("j  the slowest hostile 1 MB shape:     %9.3f ms (%s)\n", slowest * 1000, slowestWhat);
    printf("ratio j/i: %.4f\n", ratio);
    printf("goal (j/i <= 3): %s\n", ratio <= 3 ? "met" : "missed");
    printf("k  memory of one read of a 16 MB message nested %d deep (not a goal): %.2f times its size%s\n", kDepth,
           memory, nestedRead ? "" : " (the read failed)");
    return plain < 1e9 && slowest < 1e9 && nestedRead ? 0 : 1;
}
