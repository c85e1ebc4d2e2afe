/* The arrival times of a folder's messages, asked for in as few requests as their UIDs allow. */
#include "store/imap/imap_arrivals.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>

namespace {

/* RFC 7162 asks clients to keep a command line within 8192 octets, which servers may hold to. */
const size_t SET_LONGEST = 8000;

} // namespace

std::string ImapUidSet(const std::vector<unsigned long> &uids, size_t &from, size_t longest)
{
    std::string set;
    while (from < uids.size()) {
        size_t last = from;
        while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1)
            last++;
        char piece[32];
        if (last == from)
            snprintf(piece, sizeof piece, "%s%lu", set.empty() ? "" : ",", uids[from]);
        else
            snprintf(piece, sizeof piece, "%s%lu:%lu", set.empty() ? "" : ",", uids[from], uids[last]);
        if (!set.empty() && set.size() + strlen(piece) > longest)
            break;
        set += piece;
        from = last + 1;
    }
    return set;
}

std::vector<unsigned long> ImapUidUnion(const std::vector<unsigned long> &one, const std::vector<unsigned long> &other)
{
    std::vector<unsigned long> both;
    both.reserve(one.size() + other.size());
    std::set_union(one.begin(), one.end(), other.begin(), other.end(), std::back_inserter(both));
    both.erase(std::unique(both.begin(), both.end()), both.end());
    return both;
}

void ImapTakeArrival(const ImapResponse &response, const std::vector<unsigned long> &asked, ImapArrivals &arrivals)
{
    if (response.kind != "FETCH" || response.values.empty() || response.values[0].kind != ImapValue::LIST)
        return;
    const ImapValue &items = response.values[0];
    const ImapValue *uid = items.After("UID");
    const ImapValue *date = items.After("INTERNALDATE");
    unsigned long number;
    long long time;
    if (!uid || uid->kind != ImapValue::ATOM || !ImapNumber(uid->text, number) || !date ||
        date->kind != ImapValue::STRING || !ParseImapDate(date->text, time) ||
        !std::binary_search(asked.begin(), asked.end(), number))
        return;
    /* The first word stands: a server that says two things of one message is not believed twice. */
    arrivals.emplace(number, time);
}

void ImapKeepArrivals(ImapArrivals &arrivals, const std::vector<unsigned long> &uids)
{
    auto wanted = uids.begin();
    for (auto at = arrivals.begin(); at != arrivals.end();) {
        while (wanted != uids.end() && *wanted < at->first)
            ++wanted;
        if (wanted != uids.end() && *wanted == at->first)
            ++at;
        else
            at = arrivals.erase(at);
    }
}

ImapResult ImapLearnArrivals(ImapConnection &connection, const std::vector<unsigned long> &uids,
                             ImapArrivals &arrivals, const std::function<void(const ImapResponse &)> &onOther)
{
    ImapKeepArrivals(arrivals, uids);
    std::vector<unsigned long> missing;
    for (unsigned long uid : uids)
        if (!arrivals.count(uid))
            missing.push_back(uid);
    for (size_t from = 0; from < missing.size();) {
        std::string set = ImapUidSet(missing, from, SET_LONGEST);
        ImapResult result = ImapCommand(connection, "UID FETCH " + set + " (INTERNALDATE)",
                                        [&](const ImapResponse &response) {
            /* A FETCH with flags tells of a change beside the answer. */
            bool answer = response.kind == "FETCH" && !response.values.empty() &&
                          !response.values[0].After("FLAGS");
            ImapTakeArrival(response, missing, arrivals);
            if (!answer && onOther)
                onOther(response);
        });
        if (result != IMAP_OK)
            return result;
    }
    /* Unanswered, a message is gone or the server will not say: either way not asked again. */
    for (unsigned long uid : missing)
        arrivals.emplace(uid, 0);
    return IMAP_OK;
}

std::vector<long long> ImapArrivalTimes(const std::vector<unsigned long> &uids, const ImapArrivals &arrivals)
{
    std::vector<long long> times;
    times.reserve(uids.size());
    for (unsigned long uid : uids) {
        auto at = arrivals.find(uid);
        times.push_back(at == arrivals.end() ? 0 : at->second);
    }
    return times;
}
