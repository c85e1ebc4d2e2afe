// make bench: seconds from a delivery to the program's notice after the person pressed OK, with
// AnnounceAtOnce on, MAILVN32.EXE running on the store over IMAP (Dovecot on loopback).
// Usage: notice_bench IMAP-PORT DELIVER SCRATCH-UNIX SCRATCH-WINDOWS PROGRAM [DLL]
//   DELIVER is a Unix command that delivers the message given on its input; the INBOX already
//   holds unread mail, so the program's first check shows a notice.
#include "store/accounts/profiles.h"
#include "store/accounts/registration.h"
#include "tests/store/bench_support.h"
#include "tests/store/hostile_server.h"
#include "tests/store/run_unix.h"

#include <stdio.h>

namespace {

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindNotice(HWND window, LPARAM lParam)
{
    Search &search = *(Search *)lParam;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    if (processId == search.processId && IsWindowVisible(window) && strcmp(className, "#32770") == 0) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForNotice(DWORD processId, double seconds)
{
    double start = Seconds();
    for (;;) {
        Search search = { processId, nullptr };
        EnumWindows(FindNotice, (LPARAM)&search);
        if (search.found || Seconds() - start > seconds)
            return search.found;
        Sleep(50);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: notice_bench IMAP-PORT DELIVER SCRATCH-UNIX SCRATCH-WINDOWS PROGRAM [DLL]\n");
        return 2;
    }
    std::string deliver = argv[2], scratchUnix = argv[3], scratchWindows = argv[4];
    Profile profile = LoopbackProfile("NoticeBench", (unsigned short)atoi(argv[1]));
    if (!RegisterMailClient(argc > 6 ? argv[6] : "MVSTORE.DLL") ||
        profile.protectedPassword.empty() || !SaveProfile(profile, true)) {
        fprintf(stderr, "notice_bench: cannot make the profile\n");
        return 1;
    }
    WritePrivateProfileStringA("Vivire Options", "AnnounceAtOnce", "1", "ZURADE.INI");
    STARTUPINFOA startup = { sizeof startup };
    PROCESS_INFORMATION program = {};
    std::string commandLine = std::string("\"") + argv[5] + "\"";
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &program)) {
        fprintf(stderr, "notice_bench: cannot start the program\n");
        return 1;
    }
    double seen = -1;
    HWND first = WaitForNotice(program.dwProcessId, 60);
    if (first) {
        PostMessageA(first, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 200 && IsWindow(first); i++)
            Sleep(50);
        WriteWholeFile(scratchWindows + "\\notice.eml",
                       "From: a@example.org\r\nTo: tess@localhost\r\nSubject: notice\r\n\r\nNew.\r\n");
        if (RunUnix(deliver + " <" + scratchUnix + "/notice.eml", scratchUnix, scratchWindows) == 0) {
            double delivered = Seconds();
            if (WaitForNotice(program.dwProcessId, 300))
                seen = Seconds() - delivered;
        }
    }
    TerminateProcess(program.hProcess, 0);
    WritePrivateProfileStringA("Vivire Options", "AnnounceAtOnce", nullptr, "ZURADE.INI");
    printf("notice after OK with AnnounceAtOnce (Dovecot): %.1f s from the delivery; goal (<= 6 s): %s\n", seen,
           seen >= 0 && seen <= 6 ? "met" : "missed");
    return seen >= 0 ? 0 : 1;
}
