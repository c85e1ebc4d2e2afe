/* The DNS service records of RFC 6186 (with RFC 8314's preference for TLS from the first byte):
   _imaps before _imap, _submissions before _submission, each ordered by priority and weight.
   The domain's own existence is asked first, so that a mistyped domain is told as such. */
#include "store/accounts/discovery_steps.h"

#include <winsock2.h>
#include <windows.h>
#include <windns.h>

#include <algorithm>

namespace {

struct Service {
    const char *prefix;
    Security security;
};

const Service kImapServices[] = { { "_imaps._tcp.", SECURITY_TLS }, { "_imap._tcp.", SECURITY_STARTTLS } };
const Service kSmtpServices[] = { { "_submissions._tcp.", SECURITY_TLS }, { "_submission._tcp.", SECURITY_STARTTLS } };

bool InDomain(const std::string &host, const std::string &domain)
{
    std::string plain = host;
    while (!plain.empty() && plain.back() == '.')
        plain.pop_back();
    return plain == domain ||
           (plain.size() > domain.size() && plain.compare(plain.size() - domain.size(), domain.size(), domain) == 0 &&
            plain[plain.size() - domain.size() - 1] == '.');
}

/* The first usable server of the services, tried in order; DNS_FAILED or DNS_CANCELLED end the
   search (a server that did not answer once will not answer the next name sooner). */
DnsAnswer FirstServer(const Service (&services)[2], const AddressParts &address, const std::atomic<bool> &cancel,
                      ServerSettings &server)
{
    for (const auto &service : services) {
        std::vector<ServiceRecord> records;
        DnsAnswer answer = LookUpDns(service.prefix + address.domain, DNS_TYPE_SRV, cancel, records);
        if (answer == DNS_FAILED || answer == DNS_CANCELLED)
            return answer;
        OrderServiceRecords(records);
        for (const auto &record : records) {
            std::string host = record.target;
            while (!host.empty() && host.back() == '.')
                host.pop_back();
            if (record.port == 0 || !PlainHostName(host))
                continue;
            server.host = host;
            server.port = record.port;
            server.security = service.security;
            server.user = address.whole;
            return DNS_RECORDS;
        }
    }
    return DNS_NO_RECORDS;
}

} // namespace

void OrderServiceRecords(std::vector<ServiceRecord> &records)
{
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const ServiceRecord &record) { return record.target == "."; }),
                  records.end());
    std::stable_sort(records.begin(), records.end(), [](const ServiceRecord &a, const ServiceRecord &b) {
        return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
    });
}

DiscoveryOutcome FindByServiceRecords(const AddressParts &address, const std::atomic<bool> &cancel,
                                      FoundServers &found)
{
    std::vector<ServiceRecord> unused;
    DnsAnswer domain = LookUpDns(address.domain, DNS_TYPE_MX, cancel, unused);
    if (domain == DNS_CANCELLED)
        return DISCOVERY_CANCELLED;
    if (domain == DNS_NO_SUCH_NAME)
        return DISCOVERY_NO_SUCH_DOMAIN;
    if (domain == DNS_FAILED)
        return DISCOVERY_NOTHING_FOUND;
    FoundServers candidate;
    DnsAnswer imap = FirstServer(kImapServices, address, cancel, candidate.imap);
    if (imap == DNS_CANCELLED)
        return DISCOVERY_CANCELLED;
    if (imap != DNS_RECORDS)
        return DISCOVERY_NOTHING_FOUND;
    if (FirstServer(kSmtpServices, address, cancel, candidate.smtp) == DNS_CANCELLED)
        return DISCOVERY_CANCELLED;
    /* A record may name any host; one outside the address's domain is the person's to accept. */
    candidate.confirm = !InDomain(candidate.imap.host, address.domain) ||
                        (!candidate.smtp.host.empty() && !InDomain(candidate.smtp.host, address.domain));
    candidate.step = STEP_SERVICE_RECORDS;
    found = candidate;
    return DISCOVERY_FOUND;
}
