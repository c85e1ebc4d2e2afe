// The store's benchmark on a Maildir of 100,000 messages (1,000 unread), made once and kept:
//   (a) one listing of new/ and cur/ with FindFirstFile/FindNextFile, the median of six;
//   (b) five first checks as the program's check cycle makes them (a new log-on, then FindNext
//       seeded with the last ID until it fails), each against a listing made just before it;
//   (c) a check with nothing changed, made as the program makes it every 20 s: after 20 s of
//       idleness, on the session of an earlier check (the median of five such); (d) a check after one more delivery;
//       (e) a check after a message was read (which renames it into the large cur/);
//   and the memory the index takes: the process's private bytes (and the heap in use, and the
//   anonymous resident memory of Wine's Unix process) after the first count at 100,000 minus the
//   same at 1,000, per message.
// Usage: store_bench MAILDIR MAILDIR-1K [DLL [HANDSHAKE-FOLDER]]. The Maildirs are made by scripts/bench.sh on the
// Unix side: under Wine each new name costs a scan of its directory, so 100,000 would take an hour.
#include "mail/mapi_binding.h"
#include "store/accounts/registration.h"
#include "tests/store/bench_support.h"

#include <windows.h>
#include <mapi.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>

static const int kUnread = 1000;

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

/* The CPU time of this thread, in seconds: steadier than the clock while other programs load the
   machine (the listing and the store both run in this thread). */
static double CpuSeconds()
{
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    ULONGLONG k = ((ULONGLONG)kernel.dwHighDateTime << 32) | kernel.dwLowDateTime;
    ULONGLONG u = ((ULONGLONG)user.dwHighDateTime << 32) | user.dwLowDateTime;
    return (double)(k + u) / 1e7;
}

/* Bytes of the heaps' blocks in use, every heap of the process (the C library's included). */
static double HeapInUse()
{
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    double total = 0;
    for (DWORD i = 0; i < count && i < 64; i++) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

/* The process's private bytes as Windows counts them: its committed private memory. */
static double CommittedPrivate()
{
    double total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (char *at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = (char *)info.BaseAddress + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += (double)info.RegionSize;
        if (info.RegionSize == 0)
            break;
    }
    return total;
}

/* The Unix process's anonymous resident bytes, Wine's own memory included, which the
   script that started it reads from /proc for the Unix process Wine runs it in (a file opened
   from here is opened by the Wine server, whose /proc/self it would be). The script answers a
   file "point-NAME" in the handshake folder with "rss-NAME", in kB; -1 without a script. */
static double AnonResident(const std::string &handshake, const char *name)
{
    if (handshake.empty())
        return -1;
    std::string answer = handshake + "\\rss-" + name;
    DeleteFileA(answer.c_str());
    WriteWholeFile(handshake + "\\point-" + name, "");
    for (int waited = 0; waited < 400; waited++) {
        HANDLE file = CreateFileA(answer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char text[64] = "";
            DWORD n = 0;
            ReadFile(file, text, sizeof text - 1, &n, nullptr);
            CloseHandle(file);
            text[n] = '\0';
            return atof(text) * 1024;
        }
        Sleep(50);
    }
    return -1;
}

static bool LogOn(const MapiApi &mapi, const char *profile, LHANDLE &session)
{
    session = 0;
    if (mapi.logon(0, (LPSTR)profile, (LPSTR) "", MAPI_NEW_SESSION, 0, &session) == SUCCESS_SUCCESS)
        return true;
    fprintf(stderr, "log-on to %s failed\n", profile);
    return false;
}

static void WriteProfile(const std::string &ini, const char *name, const std::string &maildir)
{
    std::string section = std::string("Profile ") + name;
    WritePrivateProfileStringA(section.c_str(), "Maildir", maildir.c_str(), ini.c_str());
    WritePrivateProfileStringA(section.c_str(), "Address", "bench@example.org", ini.c_str());
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: store_bench MAILDIR MAILDIR-1K [DLL [HANDSHAKE-FOLDER]]\n");
        return 2;
    }
    std::string root = argv[1], small = argv[2];
    std::string dll = argc > 3 ? argv[3] : "MVSTORE.DLL";
    std::string handshake = argc > 4 ? argv[4] : "";
    for (const std::string &dir : { root, small })
        if (GetFileAttributesA((dir + "\\bench-complete").c_str()) == INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "%s is not a complete benchmark Maildir\n", dir.c_str());
            return 1;
        }
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    std::string ini = std::string(windows) + "\\MVSTORE.INI";
    WriteProfile(ini, "Bench", root);
    WriteProfile(ini, "Bench1k", small);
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
    ListOnce(small);

    /* Memory first, while nothing else has used the heaps: the index of 1,000, then of 100,000
       beside it. */
    LHANDLE smallSession, session;
    if (!LogOn(mapi, "Bench1k", smallSession))
        return 1;
    int smallCount = Check(mapi, smallSession);
    double heap1k = HeapInUse(), private1k = CommittedPrivate(), anon1k = AnonResident(handshake, "1k");
    if (!LogOn(mapi, "Bench", session))
        return 1;
    int first = Check(mapi, session);
    double heap100k = HeapInUse(), private100k = CommittedPrivate(), anon100k = AnonResident(handshake, "100k");
    double messages = 100000.0 - 1000.0;

    /* Five first checks, each on a new session, each against a listing made just before it; the
       sixth listing completes the median. */
    double listings[6], firsts[5], listingCpu[5], firstCpu[5];
    long listed = 0;
    bool counted = first == kUnread && smallCount == kUnread / 100;
    for (int run = 0; run < 6; run++) {
        double start = Seconds(), cpu = CpuSeconds();
        listed = ListOnce(root);
        listings[run] = Seconds() - start;
        if (run == 5)
            break;
        listingCpu[run] = CpuSeconds() - cpu;
        LHANDLE fresh;
        if (!LogOn(mapi, "Bench", fresh))
            return 1;
        start = Seconds();
        cpu = CpuSeconds();
        int count = Check(mapi, fresh);
        firsts[run] = Seconds() - start;
        firstCpu[run] = CpuSeconds() - cpu;
        counted = counted && count == kUnread;
        mapi.logoff(fresh, 0, 0, 0);
    }
    double sorted[6];
    memcpy(sorted, listings, sizeof sorted);
    std::sort(sorted, sorted + 6);
    double a = (sorted[2] + sorted[3]) / 2;

    /* The program's check: 20 s after the one before, on the session it logged on once. One
       such check is a single short time that the machine's other work easily doubles, so five
       are made and their median taken. */
    const int kIdleChecks = 5;
    double idleChecks[kIdleChecks];
    int second = 0;
    for (double &idle : idleChecks) {
        Sleep(20000);
        double began = Seconds();
        second = Check(mapi, session);
        idle = Seconds() - began;
    }
    double idleSorted[kIdleChecks];
    memcpy(idleSorted, idleChecks, sizeof idleSorted);
    std::sort(idleSorted, idleSorted + kIdleChecks);
    double c = idleSorted[kIdleChecks / 2];
    double start = Seconds();
    Check(mapi, session);
    double cWarm = Seconds() - start;

    char tmpName[64];
    snprintf(tmpName, sizeof tmpName, "%lld.Mdelivered.bench", (long long)time(nullptr));
    std::string temp = root + "\\tmp\\" + tmpName, delivered = root + "\\new\\" + tmpName;
    WriteWholeFile(temp, "From: a@example.org\r\nSubject: one more\r\n\r\nNew.\r\n");
    MoveFileA(temp.c_str(), delivered.c_str());
    start = Seconds();
    int third = Check(mapi, session);
    double d = Seconds() - start;
    DeleteFileA(delivered.c_str());

    /* Reading one new message renames it into the large cur/; then the next check. */
    char oldest[512] = "";
    double e = 0, read = 0;
    int fourth = 0;
    if (mapi.findNext(session, 0, nullptr, (LPSTR) "", MAPI_UNREAD_ONLY, 0, oldest) == SUCCESS_SUCCESS) {
        lpMapiMessage message = nullptr;
        start = Seconds();
        ULONG status = mapi.readMail(session, 0, oldest, 0, 0, &message);
        read = Seconds() - start;
        if (status == SUCCESS_SUCCESS)
            mapi.freeBuffer(message);
        Sleep(1100); /* past the time within which calls continue one walk */
        start = Seconds();
        fourth = Check(mapi, session);
        e = Seconds() - start;
        /* Back to new/, so that the next run finds the Maildir as it was made. */
        MoveFileA((root + "\\cur\\" + oldest + ":2,S").c_str(), (root + "\\new\\" + oldest).c_str());
    }
    mapi.logoff(session, 0, 0, 0);
    mapi.logoff(smallSession, 0, 0, 0);

    double worst = 0;
    printf("messages listed: %ld (unread counted: %d, %d, %d, %d)\n", listed - 4, first, second, third, fourth);
    for (int run = 0; run < 6; run++)
        printf("a%d listing of new/ and cur/:           %9.3f ms\n", run + 1, listings[run] * 1000);
    printf("a  median of the six listings:         %9.3f ms\n", a * 1000);
    for (int run = 0; run < 5; run++) {
        double ratio = firsts[run] / listings[run];
        worst = ratio > worst ? ratio : worst;
        printf("b%d first check:                       %9.3f ms  against its listing: %.4f  (in CPU time: %.4f)\n",
               run + 1, firsts[run] * 1000, ratio, listingCpu[run] > 0 ? firstCpu[run] / listingCpu[run] : 0.0);
    }
    printf("c  check after 20 s, nothing changed:  %9.3f ms  (the median of", c * 1000);
    for (int check = 0; check < kIdleChecks; check++)
        printf("%s %.3f", check ? (check + 1 < kIdleChecks ? "," : " and") : "", idleChecks[check] * 1000);
    printf(" ms; straight after it: %.3f ms)\n", cWarm * 1000);
    printf("d  check after one more delivery:      %9.3f ms\n", d * 1000);
    printf("e  check after one message was read:   %9.3f ms  (the read itself: %.3f ms)\n", e * 1000, read * 1000);
    printf("ratio b/a, worst of five: %.4f\n", worst);
    printf("ratio c/a: %.4f\n", c / a);
    printf("ratio d/a: %.4f\n", d / a);
    printf("ratio e/a: %.4f\n", e / a);
    double perMessage = (private100k - private1k) / messages;
    printf("bytes per message: %.1f (private bytes %.1f MB at 100k, %.1f MB at 1k)\n", perMessage,
           private100k / 1048576, private1k / 1048576);
    printf("  heap in use per message: %.1f\n", (heap100k - heap1k) / messages);
    if (anon1k > 0)
        printf("  anonymous resident per message, Wine's own listing memory included: %.1f\n",
               (anon100k - anon1k) / messages);
    counted = counted && second == kUnread && third == kUnread + 1 && fourth == kUnread - 1;
    if (!counted)
        printf("the checks counted wrong: expected %d, %d, %d, %d\n", kUnread, kUnread, kUnread + 1, kUnread - 1);
    bool met = worst <= 1.2 && c / a <= 0.002 && d / a <= 0.1 && perMessage <= 100;
    printf("goals (each b/a <= 1.2, c/a <= 0.002, d/a <= 0.1, bytes per message <= 100): %s\n", met ? "met" : "missed");
    return counted ? 0 : 1;
}
