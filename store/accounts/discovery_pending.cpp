/* Stands in for the finding of servers until it is written: it tells each step and finds
   nothing, so that the accounts dialog's pages can be reached and the store links. */
#include "store/accounts/discovery.h"

DiscoveryOutcome DiscoverServers(const std::string &address, const std::atomic<bool> &cancel,
                                 const std::function<void(DiscoveryStep)> &onStep, FoundServers &found)
{
    found = FoundServers();
    if (address.find('@') == std::string::npos)
        return DISCOVERY_BAD_ADDRESS;
    for (DiscoveryStep step : { STEP_PROVIDERS, STEP_AUTOCONFIG, STEP_SERVICE_RECORDS, STEP_GUESSES }) {
        if (cancel)
            return DISCOVERY_CANCELLED;
        onStep(step);
    }
    return DISCOVERY_NOTHING_FOUND;
}
