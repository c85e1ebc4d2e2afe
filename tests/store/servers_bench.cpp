// make bench, for each IMAP server (Dovecot, Cyrus, Courier): seconds from a delivery to the first
// check that sees it, and the lines the store sends in a minute while nothing changes, counted on
// a relay of the tests' own between the store and the server (in plain IMAP, so that the relay
// sees the lines).
// Usage: servers_bench NAME IMAP-PORT DELIVER SCRATCH-UNIX SCRATCH-WINDOWS [DLL]
//   DELIVER is a Unix command that delivers the message given on its input.
#include "mail/mapi_binding.h"
#include "store/accounts/profiles.h"
#include "store/accounts/registration.h"
#include "tests/store/bench_support.h"
#include "tests/store/hostile_server.h"
#include "tests/store/run_unix.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: servers_bench NAME IMAP-PORT DELIVER SCRATCH-UNIX SCRATCH-WINDOWS [DLL]\n");
        return 2;
    }
    std::string name = argv[1], deliver = argv[3], scratchUnix = argv[4], scratchWindows = argv[5];
    CuttingRelay relay((unsigned short)atoi(argv[2]));
    LHANDLE session = 0;
    if (!RegisterMailClient(argc > 6 ? argv[6] : "MVSTORE.DLL") || LoadMapi() != LOADMAPI_OK ||
        LogOnToLoopback(g_mapi.api, "ServersBench", relay.port, session) != SUCCESS_SUCCESS) {
        fprintf(stderr, "%s: cannot log on\n", name.c_str());
        return 1;
    }
    const MapiApi &mapi = g_mapi.api;
    int before = Check(mapi, session);
    Sleep(2000); /* the watch logs on and idles */
    std::string mail = "From: a@example.org\r\nTo: tess@localhost\r\nSubject: bench\r\n\r\nNew.\r\n";
    WriteWholeFile(scratchWindows + "\\bench.eml", mail);
    if (RunUnix(deliver + " <" + scratchUnix + "/bench.eml", scratchUnix, scratchWindows) != 0) {
        fprintf(stderr, "%s: the delivery did not happen\n", name.c_str());
        return 1;
    }
    double delivered = Seconds(), seen = -1;
    while (seen < 0 && Seconds() - delivered < 120) {
        if (Check(mapi, session) == before + 1)
            seen = Seconds() - delivered;
        else
            Sleep(100);
    }
    long lines = relay.clientLines;
    Sleep(60000);
    lines = relay.clientLines - lines;
    mapi.logoff(session, 0, 0, 0);
    printf("%-8s new mail known %.1f s after its delivery; %ld lines from the store in a minute without a change\n",
           name.c_str(), seen, lines);
    return seen >= 0 ? 0 : 1;
}
