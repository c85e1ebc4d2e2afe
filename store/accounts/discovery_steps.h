/* What the steps of finding an account's servers share: the address taken apart, the user name
   a provider asks for, work that a cancel or a deadline can walk away from, and each step. */
#ifndef MVSTORE_DISCOVERY_STEPS_H
#define MVSTORE_DISCOVERY_STEPS_H

#include "store/accounts/discovery.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct AddressParts {
    std::string whole;  /* local@domain, the domain in lower case */
    std::string local;
    std::string domain;
};

/* local@domain with a domain of DNS labels (letters, digits, hyphens), nothing else. */
bool SplitAddress(const std::string &address, AddressParts &parts);
/* A DNS name of letters, digits, hyphens and dots, as a host of a provider's may be named. */
bool PlainHostName(std::string_view host);
/* The user name a provider asks for: %EMAILADDRESS%, %EMAILLOCALPART% and %EMAILDOMAIN% filled in. */
std::string FillUserName(const std::string &form, const AddressParts &address);

/* Runs work on a store thread of its own and waits at most deadlineMs for it, or until cancel is
   set (looked at every 100 ms). Work that outlives the wait is left to end by itself, within its
   own time-outs: it must hold what it writes (a shared_ptr) and should give up once its flag
   stop is set (the store's network waits on that thread look at it, as at a person's cancel).
   Its handles stay its own: one closed from the waiting side could be reused under it. */
enum WorkEnd { WORK_DONE, WORK_TIMED_OUT, WORK_CANCELLED, WORK_NOT_STARTED };
WorkEnd RunWithin(const std::function<void(const std::atomic<bool> &stop)> &work, unsigned long deadlineMs,
                  const std::atomic<bool> &cancel);

/* The steps, each DISCOVERY_FOUND (found filled in), DISCOVERY_NOTHING_FOUND or
   DISCOVERY_CANCELLED; the service records may also say DISCOVERY_NO_SUCH_DOMAIN. */

/* The administrator's [Provider DOMAIN] sections of the INI file first, then the table. */
DiscoveryOutcome FindInProviders(const std::string &iniPath, const AddressParts &address, FoundServers &found);
/* Servers found by another step that are a provider's of the table that wants OAuth 2.0 (an
   organisation's own domain served by Microsoft 365, say): its OAuth settings added. */
void AddOAuthOfHost(const std::string &iniPath, const AddressParts &address, FoundServers &found);

/* The autoconfiguration document (clientConfig 1.1): the IMAP and SMTP servers it offers over
   TLS or STARTTLS, in its own order of preference; false when it is malformed or offers none. */
bool ParseAutoconfig(std::string_view document, const AddressParts &address, FoundServers &found);
/* The largest autoconfiguration document taken; a longer one is refused whole. */
const size_t AUTOCONFIG_LIMIT = 256 * 1024;
DiscoveryOutcome FindByAutoconfig(const AddressParts &address, const std::atomic<bool> &cancel, FoundServers &found);

/* A service record (RFC 2782). */
struct ServiceRecord {
    unsigned short priority = 0, weight = 0, port = 0;
    std::string target;
};
enum DnsAnswer { DNS_RECORDS, DNS_NO_RECORDS, DNS_NO_SUCH_NAME, DNS_FAILED, DNS_CANCELLED };
/* A query as sent over UDP, and the answer to it taken apart: the answer must be to that id and
   question; SRV records are kept in records (other types only counted). */
std::string DnsQueryMessage(unsigned short id, const std::string &name, unsigned short type);
DnsAnswer ParseDnsAnswer(std::string_view message, unsigned short id, const std::string &name, unsigned short type,
                         std::vector<ServiceRecord> &records);
/* Asks the DNS for name's records of type (DNS_TYPE_SRV keeps them in records). */
DnsAnswer LookUpDns(const std::string &name, unsigned short type, const std::atomic<bool> &cancel,
                    std::vector<ServiceRecord> &records);
/* Priority ascending, then weight descending; a lone target "." (no such service) gives none. */
void OrderServiceRecords(std::vector<ServiceRecord> &records);
DiscoveryOutcome FindByServiceRecords(const AddressParts &address, const std::atomic<bool> &cancel,
                                      FoundServers &found);

DiscoveryOutcome FindByGuesses(const AddressParts &address, const std::atomic<bool> &cancel, FoundServers &found);

#endif
