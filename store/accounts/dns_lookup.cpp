/* Asking the DNS: the system's resolver first (DnsQuery_A, on a thread of its own, so that a
   cancel or the deadline can walk away from it), then, when it fails or says the name is not
   there, the system's DNS servers directly over UDP. Wine's resolver (8.0) fails on every record
   that holds a name (SRV, MX: DNS_ERROR_BAD_PACKET) and calls a name without records of the
   type a name that does not exist, so there the servers' own answer decides. */
#include <winsock2.h>
#include <windows.h>
#include <windns.h>

#include "store/accounts/discovery_steps.h"
#include "store/platform/platform.h"

#include <memory>

namespace {

const unsigned long RESOLVER_DEADLINE_MS = 3000;
const unsigned long SERVERS_DEADLINE_MS = 2000;
const size_t SERVERS_ASKED = 3;

struct Resolved {
    DNS_STATUS status = ERROR_TIMEOUT;
    std::vector<ServiceRecord> records;
    bool any = false;
};

void Resolve(const std::string &name, unsigned short type, Resolved &resolved)
{
    PDNS_RECORD list = nullptr;
    resolved.status = DnsQuery_A(name.c_str(), type, DNS_QUERY_STANDARD, nullptr, &list, nullptr);
    for (PDNS_RECORD record = list; resolved.status == 0 && record; record = record->pNext) {
        if (record->wType != type || (record->Flags.S.Section != DnsSectionAnswer))
            continue;
        resolved.any = true;
        if (type == DNS_TYPE_SRV && record->Data.SRV.pNameTarget) {
            ServiceRecord one;
            one.priority = record->Data.SRV.wPriority;
            one.weight = record->Data.SRV.wWeight;
            one.port = record->Data.SRV.wPort;
            one.target = record->Data.SRV.pNameTarget;
            if (one.target.empty())
                one.target = ".";
            resolved.records.push_back(one);
        }
    }
    if (list)
        DnsRecordListFree(list, DnsFreeRecordList);
}

std::vector<IP4_ADDRESS> DnsServers()
{
    std::vector<IP4_ADDRESS> servers;
    BYTE buffer[1024];
    DWORD size = sizeof buffer;
    if (DnsQueryConfig(DnsConfigDnsServerList, 0, nullptr, nullptr, buffer, &size) != 0 || size < sizeof(DWORD))
        return servers;
    const IP4_ARRAY *list = (const IP4_ARRAY *)buffer;
    DWORD count = list->AddrCount;
    DWORD fits = (DWORD)((size - offsetof(IP4_ARRAY, AddrArray)) / sizeof(IP4_ADDRESS));
    for (DWORD i = 0; i < count && i < fits && servers.size() < SERVERS_ASKED; i++)
        servers.push_back(list->AddrArray[i]);
    return servers;
}

/* The query sent to each of the system's servers at once; the first answer that fits it counts. */
DnsAnswer AskServers(const std::string &name, unsigned short type, const std::atomic<bool> &cancel,
                     std::vector<ServiceRecord> &records)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return DNS_FAILED;
    std::vector<IP4_ADDRESS> servers = DnsServers();
    unsigned short id = (unsigned short)RandomBits();
    std::string query = DnsQueryMessage(id, name, type);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    DnsAnswer answer = DNS_FAILED;
    if (s == INVALID_SOCKET || query.empty() || servers.empty()) {
        if (s != INVALID_SOCKET)
            closesocket(s);
        WSACleanup();
        return DNS_FAILED;
    }
    for (IP4_ADDRESS server : servers) {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(53);
        to.sin_addr.s_addr = server;
        sendto(s, query.data(), (int)query.size(), 0, (sockaddr *)&to, sizeof to);
    }
    ULONGLONG started = GetTickCount64();
    while (answer == DNS_FAILED && !cancel && GetTickCount64() - started < SERVERS_DEADLINE_MS) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(s, &ready);
        timeval slice = { 0, 100 * 1000 };
        if (select(0, &ready, nullptr, nullptr, &slice) <= 0)
            continue;
        char reply[4096];
        sockaddr_in from = {};
        int fromSize = sizeof from;
        int got = recvfrom(s, reply, sizeof reply, 0, (sockaddr *)&from, &fromSize);
        if (got <= 0)
            continue;
        bool known = false;
        for (IP4_ADDRESS server : servers)
            known = known || from.sin_addr.s_addr == server;
        if (known)
            answer = ParseDnsAnswer(std::string_view(reply, (size_t)got), id, name, type, records);
    }
    closesocket(s);
    WSACleanup();
    return cancel ? DNS_CANCELLED : answer;
}

} // namespace

DnsAnswer LookUpDns(const std::string &name, unsigned short type, const std::atomic<bool> &cancel,
                    std::vector<ServiceRecord> &records)
{
    records.clear();
    auto resolved = std::make_shared<Resolved>();
    WorkEnd end = RunWithin([resolved, name, type](const std::atomic<bool> &) { Resolve(name, type, *resolved); },
                            RESOLVER_DEADLINE_MS, cancel);
    if (end == WORK_CANCELLED)
        return DNS_CANCELLED;
    if (end == WORK_DONE) {
        if (resolved->status == 0 && resolved->any) {
            records = resolved->records;
            return DNS_RECORDS;
        }
        if (resolved->status == DNS_INFO_NO_RECORDS)
            return DNS_NO_RECORDS;
    } else {
        return DNS_FAILED; /* the same servers would keep the same silence */
    }
    DnsAnswer direct = AskServers(name, type, cancel, records);
    /* Servers that cannot be asked directly (a resolver of its own, a network that lets no DNS
       through but the system's): the resolver's word stands. */
    if (direct == DNS_FAILED && end == WORK_DONE && resolved->status == DNS_ERROR_RCODE_NAME_ERROR)
        return DNS_NO_SUCH_NAME;
    return direct;
}
