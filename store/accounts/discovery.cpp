/* Finding an account's servers from its address: the steps in turn, from the surest to the
   least sure, until one names an IMAP server. */
#include "store/accounts/discovery_steps.h"

DiscoveryOutcome DiscoverServers(const std::string &address, const std::atomic<bool> &cancel,
                                 const std::function<void(DiscoveryStep)> &onStep, FoundServers &found)
{
    AddressParts parts;
    if (!SplitAddress(address, parts))
        return DISCOVERY_BAD_ADDRESS;
    // The steps run in this order, and the first outcome other than DISCOVERY_NOTHING_FOUND ends
    // the search, so a step such as one reporting DISCOVERY_NO_SUCH_DOMAIN keeps the later steps
    // from running.
    const DiscoveryStep steps[] = { STEP_PROVIDERS, STEP_AUTOCONFIG, STEP_SERVICE_RECORDS, STEP_GUESSES };
    for (DiscoveryStep step : steps) {
        if (cancel)
            return DISCOVERY_CANCELLED;
        if (onStep)
            onStep(step);
        DiscoveryOutcome outcome = DISCOVERY_NOTHING_FOUND;
        switch (step) {
        case STEP_PROVIDERS:
            outcome = FindInProviders(StoreIniPath(), parts, found);
            break;
        case STEP_AUTOCONFIG:
            outcome = FindByAutoconfig(parts, cancel, found);
            break;
        case STEP_SERVICE_RECORDS:
            outcome = FindByServiceRecords(parts, cancel, found);
            break;
        case STEP_GUESSES:
            outcome = FindByGuesses(parts, cancel, found);
            break;
        }
        // Only a found result gets OAuth settings for its host added from the store's INI file.
        if (outcome == DISCOVERY_FOUND)
            AddOAuthOfHost(StoreIniPath(), parts, found);
        // Cancel is looked at again after the step, so a server found as cancel was set is still
        // reported as DISCOVERY_CANCELLED.
        if (outcome != DISCOVERY_NOTHING_FOUND)
            return cancel ? DISCOVERY_CANCELLED : outcome;
    }
    return cancel ? DISCOVERY_CANCELLED : DISCOVERY_NOTHING_FOUND;
}
