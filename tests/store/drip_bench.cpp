// make bench: the longest single check (FindNext, as the program makes it) during 60 s of checks
// against a server that drips its answer to every search after the log-on, against the same
// on a server that behaves. A check answers from what it has rather than wait on the network.
// Usage: drip_bench [DLL]
#include "mail/mapi_binding.h"
#include "store/accounts/profiles.h"
#include "store/accounts/registration.h"
#include "tests/store/bench_support.h"
#include "tests/store/hostile_server.h"

#include <stdio.h>

// The longest check in the time, with a check every half second as a busy program might make.
static double LongestCheck(const MapiApi &mapi, Fault fault, int &counted)
{
    HostileServer server(false);
    LHANDLE session = 0;
    if (LogOnToLoopback(mapi, "DripBench", server.port, session) != SUCCESS_SUCCESS)
        return -1;
    server.fault = fault;
    double longest = 0;
    counted = -1;
    for (double start = Seconds(); Seconds() - start < 60; Sleep(500)) {
        double asked = Seconds();
        counted = Check(mapi, session);
        if (Seconds() - asked > longest)
            longest = Seconds() - asked;
    }
    mapi.logoff(session, 0, 0, 0);
    return longest;
}

int main(int argc, char **argv)
{
    std::string dll = argc > 1 ? argv[1] : "MVSTORE.DLL";
    if (!RegisterMailClient(dll) || LoadMapi() != LOADMAPI_OK) {
        fprintf(stderr, "cannot register the store or load MAPI32.DLL\n");
        return 1;
    }
    int healthyCount = 0, drippingCount = 0;
    double healthy = LongestCheck(g_mapi.api, BEHAVE, healthyCount);
    double dripping = LongestCheck(g_mapi.api, DRIP_SEARCH, drippingCount);
    if (healthy < 0 || dripping < 0) {
        fprintf(stderr, "the log-on failed\n");
        return 1;
    }
    printf("longest check in 60 s: %.3f s against a dripping server, %.3f s against a healthy one "
           "(counted %d and %d unread)\n", dripping, healthy, drippingCount, healthyCount);
    printf("goal (longest check against a dripping server <= 1 s): %s\n", dripping <= 1.0 ? "met" : "missed");
    return dripping <= 1.0 && drippingCount == 1 && healthyCount == 1 ? 0 : 1;
}
