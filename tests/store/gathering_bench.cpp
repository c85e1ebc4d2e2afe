// The store's benchmark on a profile of four accounts, made by scripts/bench.sh: three IMAP
// INBOXes of 10,000 messages (100 unread each) in the tests' own Dovecot on loopback, and the
// Maildir of 100,000 messages (1,000 unread):
//   (b) log-on and a first check as the program makes them, (b1) the first check alone,
//   (c) the same check again with nothing changed (every watch idling: no request), (d) the first
//   check that sees one more message delivered to one of the IMAP accounts; the ratios c/b, d/b.
// Usage: gathering_bench PORT SERVERS-UNIX SERVERS-WINDOWS MAILDIR DLL (one.eml in the servers'
// directory is the message delivered).
#include "mail/mapi_binding.h"
#include "store/accounts/profiles.h"
#include "store/accounts/registration.h"
#include "tests/store/bench_support.h"
#include "tests/store/run_unix.h"

#include <windows.h>
#include <mapi.h>
#include <stdio.h>

#include <string>

static bool SaveImapAccount(const char *name, const char *user, unsigned short port)
{
    Profile profile;
    profile.name = name;
    profile.displayName = user;
    profile.address = std::string(user) + "@localhost";
    profile.imap.host = "localhost";
    profile.imap.port = port;
    profile.imap.security = SECURITY_NONE;
    profile.imap.user = user;
    profile.plainLogin = true; /* loopback: the bench measures the store, not TLS */
    profile.folder = "INBOX";
    return ProtectPassword("secret", profile.protectedPassword) && SaveProfile(profile, false);
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: gathering_bench PORT SERVERS-UNIX SERVERS-WINDOWS MAILDIR DLL\n");
        return 2;
    }
    unsigned short port = (unsigned short)atoi(argv[1]);
    Profile local, all;
    local.name = "BenchLocal";
    local.maildir = argv[4];
    all.name = "BenchAll";
    all.accounts = { "BenchTess", "BenchIvan", "BenchUma", "BenchLocal" };
    if (!SaveImapAccount("BenchTess", "tess", port) || !SaveImapAccount("BenchIvan", "ivan", port) ||
        !SaveImapAccount("BenchUma", "uma", port) || !SaveProfile(local, false) || !SaveProfile(all, false) ||
        !RegisterMailClient(argv[5]) || LoadMapi() != LOADMAPI_OK) {
        fprintf(stderr, "cannot set up the profiles or MAPI32.DLL\n");
        return 1;
    }
    const MapiApi &mapi = g_mapi.api;
    LHANDLE session = 0;
    double start = Seconds();
    if (mapi.logon(0, (LPSTR) "BenchAll", (LPSTR) "", MAPI_NEW_SESSION, 0, &session) != SUCCESS_SUCCESS) {
        fprintf(stderr, "log-on failed\n");
        return 1;
    }
    double firstStart = Seconds();
    int first = Check(mapi, session);
    double b1 = Seconds() - firstStart;
    double b = Seconds() - start;
    Sleep(1500); /* the watches go into IDLE */
    Check(mapi, session);

    start = Seconds();
    int second = 0;
    const int unchangedRuns = 100;
    for (int i = 0; i < unchangedRuns; i++)
        second = Check(mapi, session);
    double c = (Seconds() - start) / unchangedRuns;

    std::string servers = argv[2];
    if (RunUnix("doveadm -c " + servers + "/dovecot.conf save -u ivan -m INBOX <" + servers + "/one.eml", servers,
                argv[3]) != 0) {
        fprintf(stderr, "the delivery did not happen\n");
        return 1;
    }
    double delivered = Seconds();
    int third = 0, earlier = -1;
    double d = 0;
    for (int i = 0; i < 200 && third != first + 1; i++) {
        start = Seconds();
        third = Check(mapi, session);
        d = Seconds() - start;
        earlier++;
        if (third != first + 1)
            Sleep(10);
    }
    double after = start - delivered;
    mapi.logoff(session, 0, 0, 0);

    printf("Four accounts together: three IMAP INBOXes of 10,000 messages (100 unread each) and the Maildir of "
           "100,000 (1,000 unread) (counted: %d, %d, %d)\n",
           first, second, third);
    printf("b  log-on and first check:             %9.3f ms\n", b * 1000);
    printf("b1 first check alone:                  %9.3f ms\n", b1 * 1000);
    printf("c  check with nothing changed (mean of %d): %9.4f ms\n", unchangedRuns, c * 1000);
    printf("d  check after one more delivery to one account: %9.3f ms\n", d * 1000);
    printf("   (it began %.1f ms after the delivery had ended, after %d checks that did not see it yet)\n",
           after * 1000, earlier);
    printf("ratio c/b: %.4f\n", c / b);
    printf("ratio d/b: %.4f\n", d / b);
    /* At least the 1,300 the bench made unread (the IMAP bench before it may have left one more). */
    bool counted = first >= 1300 && second == first && third == first + 1;
    if (!counted)
        printf("the checks counted wrong: expected at least 1300, then the same, then one more\n");
    printf("goals (c/b <= 0.002, d/b <= 0.02): %s\n", c / b <= 0.002 && d / b <= 0.02 ? "met" : "missed");
    return counted ? 0 : 1;
}
