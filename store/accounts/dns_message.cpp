/* DNS messages as they go over UDP (RFC 1035): a query, and a strict reading of its answer, for
   the service records when the system's resolver cannot give them. Names are followed through
   compression pointers only backwards and a bounded number of times, so a hostile answer costs
   no more than its length. */
#include "store/accounts/discovery_steps.h"

#include <ctype.h>

namespace {

const int DNS_TYPE_SRV_NUMBER = 33;
const size_t HEADER = 12;

unsigned Get16(std::string_view message, size_t at)
{
    return ((unsigned)(unsigned char)message[at] << 8) | (unsigned char)message[at + 1];
}

void Put16(std::string &message, unsigned value)
{
    message += (char)(value >> 8);
    message += (char)(value & 0xFF);
}

/* The name at the position (dotted, lower case, "" for the root); next is set past it where it
   lies in the message itself. */
bool ReadName(std::string_view message, size_t at, std::string &name, size_t &next)
{
    name.clear();
    bool jumped = false;
    int jumps = 0;
    for (;;) {
        if (at >= message.size())
            return false;
        unsigned char length = (unsigned char)message[at];
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= message.size() || ++jumps > 16)
                return false;
            size_t target = ((length & 0x3F) << 8) | (unsigned char)message[at + 1];
            if (target >= at)
                return false; /* only backwards: no loop */
            if (!jumped)
                next = at + 2;
            jumped = true;
            at = target;
            continue;
        }
        if (length & 0xC0)
            return false;
        if (length == 0) {
            if (!jumped)
                next = at + 1;
            return true;
        }
        if (at + 1 + length > message.size() || name.size() + length + 1 > 255)
            return false;
        if (!name.empty())
            name += '.';
        for (size_t i = 0; i < length; i++)
            name += (char)tolower((unsigned char)message[at + 1 + i]);
        at += 1 + length;
    }
}

std::string Lower(std::string text)
{
    for (char &c : text)
        c = (char)tolower((unsigned char)c);
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

std::string DnsQueryMessage(unsigned short id, const std::string &name, unsigned short type)
{
    std::string message;
    Put16(message, id);
    Put16(message, 0x0100); /* a standard query, recursion desired */
    Put16(message, 1);
    Put16(message, 0);
    Put16(message, 0);
    Put16(message, 0);
    size_t start = 0;
    std::string plain = Lower(name);
    if (plain.empty() || plain.size() > 253)
        return std::string();
    while (start <= plain.size()) {
        size_t dot = plain.find('.', start);
        if (dot == std::string::npos)
            dot = plain.size();
        size_t length = dot - start;
        if (length == 0 || length > 63)
            return std::string();
        message += (char)length;
        message.append(plain, start, length);
        start = dot + 1;
    }
    message += '\0';
    Put16(message, type);
    Put16(message, 1); /* IN */
    return message;
}

namespace {

DnsAnswer ReadAnswer(std::string_view message, unsigned short id, const std::string &name, unsigned short type,
                     std::vector<ServiceRecord> &records)
{
    if (message.size() < HEADER || Get16(message, 0) != id)
        return DNS_FAILED;
    unsigned flags = Get16(message, 2);
    if (!(flags & 0x8000) || (flags & 0x7800) || (flags & 0x0200))
        return DNS_FAILED; /* not an answer, not to a query, or cut short */
    unsigned rcode = flags & 0x000F;
    if (rcode == 3)
        return DNS_NO_SUCH_NAME;
    if (rcode != 0 || Get16(message, 4) != 1)
        return DNS_FAILED;
    std::string asked;
    size_t at = HEADER;
    if (!ReadName(message, at, asked, at) || at + 4 > message.size() || asked != Lower(name) ||
        Get16(message, at) != type || Get16(message, at + 2) != 1)
        return DNS_FAILED;
    at += 4;
    unsigned answers = Get16(message, 6), matching = 0;
    for (unsigned i = 0; i < answers; i++) {
        std::string owner;
        if (!ReadName(message, at, owner, at) || at + 10 > message.size())
            return DNS_FAILED;
        unsigned rrType = Get16(message, at), rrClass = Get16(message, at + 2), length = Get16(message, at + 8);
        at += 10;
        if (at + length > message.size())
            return DNS_FAILED;
        if (rrType == type && rrClass == 1) {
            matching++;
            if (type == DNS_TYPE_SRV_NUMBER) {
                ServiceRecord record;
                size_t end = 0;
                if (length < 7 || !ReadName(message, at + 6, record.target, end) || end > at + length)
                    return DNS_FAILED;
                record.priority = (unsigned short)Get16(message, at);
                record.weight = (unsigned short)Get16(message, at + 2);
                record.port = (unsigned short)Get16(message, at + 4);
                if (record.target.empty())
                    record.target = ".";
                records.push_back(record);
            }
        }
        at += length;
    }
    return matching ? DNS_RECORDS : DNS_NO_RECORDS;
}

} // namespace

DnsAnswer ParseDnsAnswer(std::string_view message, unsigned short id, const std::string &name, unsigned short type,
                         std::vector<ServiceRecord> &records)
{
    records.clear();
    DnsAnswer answer = ReadAnswer(message, id, name, type, records);
    if (answer != DNS_RECORDS)
        records.clear(); /* nothing of a message refused half way */
    return answer;
}
