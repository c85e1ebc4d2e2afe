/* When each message of a folder arrived, by UID: its INTERNALDATE, learnt in one FETCH for the
   UIDs a reading of the folder found without one, so that asking it later costs no request. */
#ifndef MVSTORE_IMAP_ARRIVALS_H
#define MVSTORE_IMAP_ARRIVALS_H

#include "store/imap/imap_client.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

/* Seconds since 1970 by UID; 0 where the server did not say. */
typedef std::map<unsigned long, long long> ImapArrivals;

/* Writes the ascending UIDs from from on as a set of ranges ("1:500,502,510:600"), as far as
   fits in longest characters (one UID at least), and moves from past them. */
std::string ImapUidSet(const std::vector<unsigned long> &uids, size_t &from, size_t longest);

/* The ascending UIDs of both ascending lists, each once. */
std::vector<unsigned long> ImapUidUnion(const std::vector<unsigned long> &one, const std::vector<unsigned long> &other);

/* Takes the time a FETCH response gives for a UID among asked (ascending); any other response,
   a UID not asked for or a date not well written adds nothing. */
void ImapTakeArrival(const ImapResponse &response, const std::vector<unsigned long> &asked, ImapArrivals &arrivals);

/* Keeps in arrivals only the ascending uids, and asks the server for the INTERNALDATE of those it
   lacks (one UID FETCH, more only for a set too long for one line). What the server leaves
   unanswered is 0, not asked again. Responses other than plain answers go to onOther (a FETCH
   with flags among them: it tells of a change). */
ImapResult ImapLearnArrivals(ImapConnection &connection, const std::vector<unsigned long> &uids,
                             ImapArrivals &arrivals,
                             const std::function<void(const ImapResponse &)> &onOther = nullptr);

/* Keeps in arrivals only the ascending uids. */
void ImapKeepArrivals(ImapArrivals &arrivals, const std::vector<unsigned long> &uids);
/* The time of each of the uids, 0 where arrivals has none. */
std::vector<long long> ImapArrivalTimes(const std::vector<unsigned long> &uids, const ImapArrivals &arrivals);

#endif
