// The store's benchmark on an IMAP INBOX of 10,000 messages (100 unread) in the tests' own Dovecot
// on loopback, made by scripts/bench.sh:
//   (b) log-on and a first check as the program makes them (FindNext seeded with the last ID
//       until it fails), with the server opening the folder cold, (b1) the first check alone,
//       (c) the same check again with nothing changed, (d) a check right after one more message
//       was delivered (the first check that sees it, and how long after the delivery it came);
//       each time, and the ratios c/b and d/b.
// Usage: imap_bench PORT SERVERS-UNIX SERVERS-WINDOWS [DLL], the servers' directory in both forms
// (one.eml there is the message delivered).
#include "mail/mapi_binding.h"
#include "store/accounts/profiles.h"
#include "store/accounts/registration.h"
#include "tests/store/bench_support.h"
#include "tests/store/run_unix.h"

#include <windows.h>
#include <mapi.h>
#include <stdio.h>
#include <string.h>

#include <string>

static const int kUnread = 100;


int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: imap_bench PORT SERVERS-UNIX SERVERS-WINDOWS [DLL]\n");
        return 2;
    }
    std::string dll = argc > 4 ? argv[4] : "MVSTORE.DLL";
    Profile profile;
    profile.name = "ImapBench";
    profile.displayName = "Tess";
    profile.address = "tess@localhost";
    profile.imap.host = "localhost";
    profile.imap.port = (unsigned short)atoi(argv[1]);
    profile.imap.security = SECURITY_NONE;
    profile.imap.user = "tess";
    profile.plainLogin = true; /* loopback: the bench measures the store, not TLS */
    profile.folder = "INBOX";
    if (!ProtectPassword("secret", profile.protectedPassword) || !SaveProfile(profile, false) ||
        !RegisterMailClient(dll) || LoadMapi() != LOADMAPI_OK) {
        fprintf(stderr, "cannot set up the profile or MAPI32.DLL\n");
        return 1;
    }
    const MapiApi &mapi = g_mapi.api;
    LHANDLE session = 0;
    double start = Seconds();
    if (mapi.logon(0, (LPSTR) "ImapBench", (LPSTR) "", MAPI_NEW_SESSION, 0, &session) != SUCCESS_SUCCESS) {
        fprintf(stderr, "log-on failed\n");
        return 1;
    }
    double firstStart = Seconds();
    int first = Check(mapi, session);
    double b1 = Seconds() - firstStart;
    double b = Seconds() - start;
    Sleep(1000); /* the session's watch goes into IDLE */
    Check(mapi, session); /* the first snapshot taken while it idles */

    start = Seconds();
    int second = 0;
    const int unchangedRuns = 100;
    for (int i = 0; i < unchangedRuns; i++)
        second = Check(mapi, session);
    double c = (Seconds() - start) / unchangedRuns;

    std::string servers = argv[2];
    if (RunUnix("doveadm -c " + servers + "/dovecot.conf save -u tess -m INBOX <" + servers + "/one.eml", servers,
                argv[3]) != 0) {
        fprintf(stderr, "the delivery did not happen\n");
        return 1;
    }
    /* The server's word of the new message reaches the watch a moment after the delivery: the
       check that first counts it is the one timed, and when it ran is told too. */
    double delivered = Seconds();
    int third = 0, earlier = -1;
    double d = 0;
    for (int i = 0; i < 200 && third != kUnread + 1; i++) {
        start = Seconds();
        third = Check(mapi, session);
        d = Seconds() - start;
        earlier++;
        if (third != kUnread + 1)
            Sleep(10);
    }
    double after = start - delivered;
    mapi.logoff(session, 0, 0, 0);

    printf("IMAP INBOX of 10,000 messages, %d unread (counted: %d, %d, %d)\n", kUnread, first, second, third);
    printf("b  log-on and first check:             %9.3f ms\n", b * 1000);
    printf("b1 first check alone:                  %9.3f ms\n", b1 * 1000);
    printf("c  check with nothing changed (mean of %d): %9.4f ms\n", unchangedRuns, c * 1000);
    printf("d  check after one more delivery:      %9.3f ms\n", d * 1000);
    printf("   (it began %.1f ms after the delivery had ended, after %d checks that did not see it yet)\n",
           after * 1000, earlier);
    printf("ratio c/b: %.4f\n", c / b);
    printf("ratio d/b: %.4f\n", d / b);
    printf("ratio c/b1: %.4f, d/b1: %.4f\n", c / b1, d / b1);
    bool counted = first == kUnread && second == kUnread && third == kUnread + 1;
    if (!counted)
        printf("the checks counted wrong: expected %d, %d, %d\n", kUnread, kUnread, kUnread + 1);
    printf("goals (c/b <= 0.01, d/b <= 0.1): %s\n", c / b <= 0.01 && d / b <= 0.1 ? "met" : "missed");
    return counted ? 0 : 1;
}
