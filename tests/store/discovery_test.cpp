// The plain parts of finding an account's servers, as tables: the autoconfiguration document
// reader against good, malformed, huge and hostile documents; the provider table and an
// administrator's INI sections; the DNS answer reader against hostile answers; the order of
// service records.
#include "store/accounts/discovery_steps.h"
#include "tests/store/discovery_expect.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the parts of a mixed-case address that most cases below use. EXPECT_TRUE reports a failed
// split inside whichever test calls this. The expectations further down show the domain lowercased
// and the local part keeping its case.
AddressParts Tess()
{
    AddressParts address;
    EXPECT_TRUE(SplitAddress("Tess.Ma@Example.ORG", address));
    return address;
}

// Builds one server element. The type "smtp" becomes outgoingServer and every other type becomes
// incomingServer. Each value is pasted in unescaped, so cases can put entity references, markup or
// bad values straight into a field.
std::string Server(const char *type, const char *host, const char *port, const char *socket, const char *user)
{
    return std::string("<") + (strcmp(type, "smtp") == 0 ? "outgoingServer" : "incomingServer") + " type=\"" + type +
           "\"><hostname>" + host + "</hostname><port>" + port + "</port><socketType>" + socket +
           "</socketType><username>" + user + "</username></" +
           (strcmp(type, "smtp") == 0 ? "outgoingServer" : "incomingServer") + ">";
}

// Wraps server elements in the clientConfig and emailProvider root that a good document needs.
// Cases that cut, repeat or surround this text rely on it ending in "</clientConfig>\n".
std::string Config(const std::string &servers)
{
    return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"example.org\">"
           "<domain>example.org</domain>" +
           servers + "</emailProvider></clientConfig>\n";
}

const std::string kImap = Server("imap", "imap.example.org", "993", "SSL", "%EMAILADDRESS%");
// An SMTP server whose %EMAILLOCALPART% user fills to "Tess.Ma". Its host is what smtpHost is
// checked against.
const std::string kSmtp = Server("smtp", "smtp.example.org", "587", "STARTTLS", "%EMAILLOCALPART%");

// One document and its verdict. When taken is false, the loop skips every field after it, so those
// hold placeholders.
struct DocumentCase {
    const char *what;
    std::string document;
    bool taken;
    const char *imapHost;
    unsigned short imapPort;
    Security imapSecurity;
    const char *imapUser;
    const char *smtpHost; // "" for none
};

TEST(AutoconfigDocument, TakesTheFirstEncryptedServerOfEachKindAndRefusesMalformedOnes)
{
    // Any document type that declares entities is refused, even this small one that expands only
    // four-fold. The host refers to the entity so that a reader expanding it would reach a server
    // element.
    std::string billion = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
                          "\"&lol;&lol;&lol;&lol;\">]>" +
                          Config(Server("imap", "&lol2;", "993", "SSL", "x"));
    // 5000 openings placed ahead of the server. The "nested too deep" case expects the whole
    // document to be refused rather than the server read.
    std::string nested;
    for (int i = 0; i < 5000; i++)
        nested += "<a>";
    // Worked example, "plain text passed over": the first IMAP server is plain and skipped, SMTP
    // is noted, the second IMAP server (STARTTLS on 143) is taken and its local-part user fills to
    // "Tess.Ma". "a tag left open" drops the last 16 characters, exactly "</clientConfig>\n".
    // "references decoded" turns &#46; and &#x2E; into dots and 99&#51; into 993. An empty
    // username element expects the full address.
    const DocumentCase cases[] = {
        { "good", Config(kImap + kSmtp), true, "imap.example.org", 993, SECURITY_TLS, "Tess.Ma@example.org",
          "smtp.example.org" },
        { "a byte-order mark and comments", "\xEF\xBB\xBF<!-- a -->" + Config("<!-- b -->" + kImap) + "<!-- c -->",
          true, "imap.example.org", 993, SECURITY_TLS, "Tess.Ma@example.org", "" },
        { "plain text passed over", Config(Server("imap", "plain.example.org", "143", "plain", "x") + kSmtp +
                                           Server("imap", "imap2.example.org", "143", "STARTTLS", "%EMAILLOCALPART%")),
          true, "imap2.example.org", 143, SECURITY_STARTTLS, "Tess.Ma", "smtp.example.org" },
        { "pop3 passed over", Config(Server("pop3", "pop.example.org", "995", "SSL", "x") + kImap), true,
          "imap.example.org", 993, SECURITY_TLS, "Tess.Ma@example.org", "" },
        { "only plain text", Config(Server("imap", "imap.example.org", "143", "plain", "x") + kSmtp), false, "", 0,
          SECURITY_TLS, "", "" },
        { "only an SMTP server", Config(kSmtp), false, "", 0, SECURITY_TLS, "", "" },
        { "hosts named after the domain", Config(Server("imap", "imap.%EMAILDOMAIN%", "993", "SSL", "%EMAILADDRESS%")),
          true, "imap.example.org", 993, SECURITY_TLS, "Tess.Ma@example.org", "" },
        { "references decoded", Config(Server("imap", "imap&#46;example&#x2E;org", "99&#51;", "SSL", "a&amp;b")),
          true, "imap.example.org", 993, SECURITY_TLS, "a&b", "" },
        { "attributes in single quotes, empty elements", Config("<incomingServer type='imap'><hostname>h.example.org"
                                                                "</hostname><port>993</port><socketType>SSL"
                                                                "</socketType><username/></incomingServer>"),
          true, "h.example.org", 993, SECURITY_TLS, "Tess.Ma@example.org", "" },
        { "an unknown entity", Config(Server("imap", "imap.example.org&foo;", "993", "SSL", "x")), false, "", 0,
          SECURITY_TLS, "", "" },
        { "a document type with entities", billion, false, "", 0, SECURITY_TLS, "", "" },
        { "CDATA", Config("<![CDATA[" + kImap + "]]>"), false, "", 0, SECURITY_TLS, "", "" },
        { "a tag left open", Config(kImap).substr(0, Config(kImap).size() - 16), false, "", 0, SECURITY_TLS, "", "" },
        { "tags crossed", Config("<port><hostname></port></hostname>" + kImap), false, "", 0, SECURITY_TLS, "", "" },
        { "another root", "<other>" + kImap + "</other>", false, "", 0, SECURITY_TLS, "", "" },
        { "two roots", Config(kImap) + Config(kImap), false, "", 0, SECURITY_TLS, "", "" },
        { "text outside the root", Config(kImap) + "trailing", false, "", 0, SECURITY_TLS, "", "" },
        { "nested too deep", Config(nested + kImap), false, "", 0, SECURITY_TLS, "", "" },
        { "a host name with a space", Config(Server("imap", "imap example.org", "993", "SSL", "x")), false, "", 0,
          SECURITY_TLS, "", "" },
        { "a host name of a URL", Config(Server("imap", "http://imap.example.org/", "993", "SSL", "x")), false, "", 0,
          SECURITY_TLS, "", "" },
        { "port 0", Config(Server("imap", "imap.example.org", "0", "SSL", "x")), false, "", 0, SECURITY_TLS, "", "" },
        { "port too large", Config(Server("imap", "imap.example.org", "99993", "SSL", "x")), false, "", 0,
          SECURITY_TLS, "", "" },
        { "port not a number", Config(Server("imap", "imap.example.org", "99x", "SSL", "x")), false, "", 0,
          SECURITY_TLS, "", "" },
        { "a character reference to nothing", Config(Server("imap", "imap&#0;.org", "993", "SSL", "x")), false, "",
          0, SECURITY_TLS, "", "" },
        { "cut in a reference", Config(kImap).substr(0, 120) + "&#12", false, "", 0, SECURITY_TLS, "", "" },
        { "empty", "", false, "", 0, SECURITY_TLS, "", "" },
    };
    // ASSERT_EQ stops at the first row whose verdict differs, so the detailed checks never run on
    // a document the reader judged differently.
    for (const auto &c : cases) {
        FoundServers found;
        bool taken = ParseAutoconfig(c.document, Tess(), found);
        ASSERT_EQ(taken, c.taken) << c.what;
        if (!taken)
            continue;
        // A taken document must be labelled as coming from the autoconfiguration step, not from
        // another step.
        EXPECT_EQ(found.step, STEP_AUTOCONFIG) << c.what;
        EXPECT_EQ(found.imap.host, c.imapHost) << c.what;
        EXPECT_EQ(found.imap.port, c.imapPort) << c.what;
        EXPECT_EQ(found.imap.security, c.imapSecurity) << c.what;
        EXPECT_EQ(found.imap.user, c.imapUser) << c.what;
        // An empty smtpHost row expects no SMTP server recorded at all, not merely one that went
        // unchecked.
        EXPECT_EQ(found.smtp.host, c.smtpHost) << c.what;
    }
}

// A huge document of a valid shape costs time in proportion to its length, nothing more: a
// reader that went back over what it read would take minutes here.
TEST(AutoconfigDocument, ReadsAHugeDocumentInLinearTime)
{
    // The valid document is padded with 4 MiB of text right after "<domain>" (8 characters), plus
    // 200000 comments after the root. All of this must be read and still accepted.
    std::string huge = Config(kImap);
    std::string text(4 * 1024 * 1024, 'x');
    huge.insert(huge.find("<domain>") + 8, text);
    std::string openings;
    for (int i = 0; i < 200000; i++)
        openings += "<!-- -->";
    huge += openings;
    // Timing starts after the inputs are built, so only the two parses count against the 3 s
    // limit.
    ULONGLONG started = GetTickCount64();
    FoundServers found;
    EXPECT_TRUE(ParseAutoconfig(huge, Tess(), found));
    // 4 MiB of '<' after the root: every one starts a tag that never ends. The document must be
    // refused within the same time budget.
    std::string unterminated = Config(kImap) + std::string(4 * 1024 * 1024, '<');
    EXPECT_FALSE(ParseAutoconfig(unterminated, Tess(), found));
    EXPECT_LT(GetTickCount64() - started, 3000u);
}

struct AddressCase {
    const char *address;
    bool valid;
    const char *domain;
};

TEST(MailAddress, IsLocalAtDomainAndNothingElse)
{
    // Valid rows check only the lowercased domain. The invalid rows reject a missing local part or
    // domain, a single-label domain, spaces, an empty label, a trailing dot, a leading hyphen and
    // an underscore.
    const AddressCase cases[] = {
        { "tess@example.org", true, "example.org" },   { "Tess@EXAMPLE.Org", true, "example.org" },
        { "a+b@mail.example.org", true, "mail.example.org" },
        { "tess", false, "" },          { "@example.org", false, "" },      { "tess@", false, "" },
        { "tess@localhost", false, "" }, { "tess@exa mple.org", false, "" }, { "te ss@example.org", false, "" },
        { "tess@example..org", false, "" }, { "tess@example.org.", false, "" }, { "tess@-example.org", false, "" },
        { "tess@exam_ple.org", false, "" },
    };
    for (const auto &c : cases) {
        AddressParts parts;
        EXPECT_EQ(SplitAddress(c.address, parts), c.valid) << c.address;
        if (c.valid) {
            EXPECT_EQ(parts.domain, c.domain) << c.address;
        }
    }
}

// One row of provider lookup. A single user is expected for both IMAP and SMTP.
struct ProviderCase {
    const char *address;
    bool found;
    const char *imapHost;
    unsigned short imapPort;
    Security imapSecurity;
    const char *user;
    const char *smtpHost;
    unsigned short smtpPort;
    Security smtpSecurity;
    bool refusesPasswords;
    bool hint;
};

TEST(Providers, TheAdministratorsSectionsComeBeforeTheTable)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The INI file lives in the temp folder. It is deleted first so sections left by an earlier
    // run cannot change the results.
    std::string ini = std::string(temp) + "mvstore-providers-test.ini";
    DeleteFileA(ini.c_str());
    // A company's own server, and an administrator who overrides a provider of the table.
    WritePrivateProfileStringA("Provider corp.example", "Server", "mail.corp.example", ini.c_str());
    WritePrivateProfileStringA("Provider corp.example", "Security", "STARTTLS", ini.c_str());
    WritePrivateProfileStringA("Provider corp.example", "User", "%EMAILLOCALPART%", ini.c_str());
    WritePrivateProfileStringA("Provider corp.example", "SmtpServer", "smtp.corp.example", ini.c_str());
    WritePrivateProfileStringA("Provider corp.example", "SmtpPort", "2525", ini.c_str());
    WritePrivateProfileStringA("Provider corp.example", "SmtpSecurity", "TLS", ini.c_str());
    WritePrivateProfileStringA("Provider gmail.com", "Server", "imap.proxy.example", ini.c_str());
    WritePrivateProfileStringA("Provider gmail.com", "Port", "10993", ini.c_str());
    // Plain text is never offered: such a section is passed over for the table.
    WritePrivateProfileStringA("Provider yahoo.com", "Server", "plain.example", ini.c_str());
    WritePrivateProfileStringA("Provider yahoo.com", "Security", "NONE", ini.c_str());
    // A section whose server has a space in it. bad.example is expected to be not found, so such a
    // section is neither taken nor replaced by anything.
    WritePrivateProfileStringA("Provider bad.example", "Server", "bad host", ini.c_str());
    // The corp.example section gives no Port, and the row expects 143 with STARTTLS. The gmail.com
    // section gives no SMTP server, and the row expects none rather than the table's. YAHOO.com
    // falls through its plain-text section to the table, with the domain lowercased in the user.
    // Neither gmail.com.example nor mail.com is matched.
    const ProviderCase cases[] = {
        { "ann@corp.example", true, "mail.corp.example", 143, SECURITY_STARTTLS, "ann", "smtp.corp.example", 2525,
          SECURITY_TLS, false, false },
        { "ann@gmail.com", true, "imap.proxy.example", 10993, SECURITY_TLS, "ann@gmail.com", "", 0, SECURITY_TLS,
          false, false },
        { "ann@googlemail.com", true, "imap.gmail.com", 993, SECURITY_TLS, "ann@googlemail.com", "smtp.gmail.com", 465,
          SECURITY_TLS, false, true },
        { "ann@YAHOO.com", true, "imap.mail.yahoo.com", 993, SECURITY_TLS, "ann@yahoo.com", "smtp.mail.yahoo.com",
          465, SECURITY_TLS, false, true },
        { "ann@hotmail.com", true, "outlook.office365.com", 993, SECURITY_TLS, "ann@hotmail.com",
          "smtp-mail.outlook.com", 587, SECURITY_STARTTLS, true, true },
        { "ann@icloud.com", true, "imap.mail.me.com", 993, SECURITY_TLS, "ann", "smtp.mail.me.com", 587,
          SECURITY_STARTTLS, false, true },
        { "ann@bad.example", false, "", 0, SECURITY_TLS, "", "", 0, SECURITY_TLS, false, false },
        { "ann@gmail.com.example", false, "", 0, SECURITY_TLS, "", "", 0, SECURITY_TLS, false, false },
        { "ann@mail.com", false, "", 0, SECURITY_TLS, "", "", 0, SECURITY_TLS, false, false },
    };
    for (const auto &c : cases) {
        AddressParts address;
        ASSERT_TRUE(SplitAddress(c.address, address)) << c.address;
        FoundServers found;
        DiscoveryOutcome outcome = FindInProviders(ini, address, found);
        // Unknown domains must report DISCOVERY_NOTHING_FOUND rather than an error. Found ones are
        // checked field by field.
        ASSERT_EQ(outcome, c.found ? DISCOVERY_FOUND : DISCOVERY_NOTHING_FOUND) << c.address;
        if (!c.found)
            continue;
        EXPECT_EQ(found.step, STEP_PROVIDERS);
        // Neither the administrator's sections nor the table ask the user to confirm what was
        // found.
        EXPECT_FALSE(found.confirm) << c.address;
        ExpectServers(found, { c.imapHost, c.imapPort, c.imapSecurity, c.user },
                      { c.smtpHost, c.smtpPort, c.smtpSecurity, c.user }, c.address);
        EXPECT_EQ(found.refusesPasswords, c.refusesPasswords) << c.address;
        // The rows expect a hint only from table entries, never from the administrator's sections.
        EXPECT_EQ(!found.hint.empty(), c.hint) << c.address;
    }
    DeleteFileA(ini.c_str());
}

// An answer as a server would send it: the header, the question, then the answers given.
std::string Answer(unsigned short id, unsigned flags, const std::string &name, unsigned short type,
                   const std::string &answers, unsigned count)
{
    // Starts from the query the reader would have sent, so the question section matches byte for
    // byte. Then it overwrites the flags (bytes 2 and 3) and the low byte of the answer count
    // (byte 7).
    std::string message = DnsQueryMessage(id, name, type);
    message[2] = (char)(flags >> 8);
    message[3] = (char)(flags & 0xFF);
    message[7] = (char)count;
    return message + answers;
}

// Builds one SRV record. The rdata is priority, weight and port as big-endian 16-bit values, then
// the target already in wire form.
std::string Srv(unsigned priority, unsigned weight, unsigned port, const std::string &target)
{
    std::string rdata = { (char)(priority >> 8), (char)priority, (char)(weight >> 8), (char)weight,
                          (char)(port >> 8), (char)port };
    rdata += target;
    // The owner is the question's name, by a pointer to it (offset 12).
    std::string record = { (char)0xC0, 12, 0, 33, 0, 1, 0, 0, 0, 60, (char)(rdata.size() >> 8), (char)rdata.size() };
    return record + rdata;
}

struct DnsCase {
    const char *what;
    std::string message;
    DnsAnswer answer;
    size_t records;
    const char *firstTarget;
};

TEST(DnsAnswerReader, TakesServiceRecordsAndRefusesWhatDoesNotFit)
{
    const std::string name = "_imaps._tcp.example.org";
    // Wire form of imap.example.org: length-prefixed labels (17 bytes) and the terminating zero.
    const std::string host = std::string("\4imap\7example\3org", 17) + '\0';
    // The question name at offset 12 starts with "\6_imaps" (7 bytes) and "\4_tcp" (5 bytes), so
    // offset 24 is the "\7example" label.
    const std::string pointerToQuestion = { (char)0xC0, 12 + 7 + 5 }; // "example.org" of the question
    // The header and question, then the first record's 12 bytes of owner, type, class, TTL and
    // length, then its 6 fixed rdata bytes. That lands where the first record's target starts.
    size_t targetAt = Answer(7, 0x8180, name, 33, "", 1).size() + 12 + 6;
    // A compression pointer whose target is its own offset. Following it would never end, so the
    // answer must be refused.
    const std::string self = { (char)(0xC0 | (targetAt >> 8)), (char)(targetAt & 0xFF) };
    // Flags 0x8180 mark a normal answer with rcode 0. 0x8183 carries rcode 3 (no such name) and
    // 0x8182 rcode 2 (server failure). 0x0100 lacks the response bit, and 0x8380 sets the
    // truncation bit. "a record longer than the message" keeps only 20 bytes: 12 header, 6 fixed
    // and 2 of the target.
    const DnsCase cases[] = {
        { "two records", Answer(7, 0x8180, name, 33, Srv(0, 1, 993, host) + Srv(5, 0, 143, host), 2), DNS_RECORDS, 2,
          "imap.example.org" },
        { "a compressed target", Answer(7, 0x8180, name, 33, Srv(0, 1, 993, std::string("\4imap", 5) + pointerToQuestion), 1),
          DNS_RECORDS, 1, "imap.example.org" },
        { "the root as target", Answer(7, 0x8180, name, 33, Srv(0, 0, 0, std::string(1, '\0')), 1), DNS_RECORDS, 1,
          "." },
        { "no records", Answer(7, 0x8180, name, 33, "", 0), DNS_NO_RECORDS, 0, "" },
        { "no such name", Answer(7, 0x8183, name, 33, "", 0), DNS_NO_SUCH_NAME, 0, "" },
        { "a server failure", Answer(7, 0x8182, name, 33, "", 0), DNS_FAILED, 0, "" },
        { "another id", Answer(8, 0x8180, name, 33, Srv(0, 1, 993, host), 1), DNS_FAILED, 0, "" },
        { "another question", Answer(7, 0x8180, "_imap._tcp.example.org", 33, Srv(0, 1, 993, host), 1), DNS_FAILED, 0,
          "" },
        { "a query, not an answer", Answer(7, 0x0100, name, 33, Srv(0, 1, 993, host), 1), DNS_FAILED, 0, "" },
        { "cut short by the server", Answer(7, 0x8380, name, 33, Srv(0, 1, 993, host), 1), DNS_FAILED, 0, "" },
        { "more answers counted than sent", Answer(7, 0x8180, name, 33, Srv(0, 1, 993, host), 2), DNS_FAILED, 0, "" },
        { "a record longer than the message",
          Answer(7, 0x8180, name, 33, Srv(0, 1, 993, host).substr(0, 20), 1), DNS_FAILED, 0, "" },
        { "a pointer forwards", Answer(7, 0x8180, name, 33, Srv(0, 1, 993, std::string("\xC0\xFF", 2)), 1), DNS_FAILED,
          0, "" },
        { "a pointer to itself", Answer(7, 0x8180, name, 33, Srv(0, 1, 993, self), 1), DNS_FAILED, 0, "" },
        { "a header alone", std::string("\0\7\x81\x80", 4), DNS_FAILED, 0, "" },
    };
    for (const auto &c : cases) {
        std::vector<ServiceRecord> records;
        // The reader is told the id, name and type it asked for; any mismatch in the answer is a
        // failure.
        EXPECT_EQ(ParseDnsAnswer(c.message, 7, name, 33, records), c.answer) << c.what;
        // Records are only kept for DNS_RECORDS; every other outcome must leave the vector empty.
        ASSERT_EQ(records.size(), c.answer == DNS_RECORDS ? c.records : 0) << c.what;
        if (!records.empty()) {
            EXPECT_EQ(records[0].target, c.firstTarget) << c.what;
        }
    }
    // No query is built for a 64-character label, one over DNS's 63-byte limit, nor for a name
    // with an empty label.
    EXPECT_EQ(DnsQueryMessage(1, std::string(64, 'a') + ".org", 33), "");
    EXPECT_EQ(DnsQueryMessage(1, "a..org", 33), "");
}

TEST(ServiceRecords, GoByPriorityThenWeightAndNeverToTheRoot)
{
    // Deliberately out of order. The root target "." has the best priority and still must be
    // dropped.
    std::vector<ServiceRecord> records = { { 20, 0, 993, "c.example.org" }, { 10, 1, 993, "b.example.org" },
                                           { 10, 5, 993, "a.example.org" }, { 0, 0, 993, "." } };
    // The expectations put lower priority first, the higher weight first within equal priority (5
    // before 1), and the "." target removed, leaving three.
    OrderServiceRecords(records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].target, "a.example.org");
    EXPECT_EQ(records[1].target, "b.example.org");
    EXPECT_EQ(records[2].target, "c.example.org");
}

TEST(FillUserName, FillsEveryPlaceholderAndLeavesTheRest)
{
    // All three placeholders are filled, each by its own part. The domain is lowercased while the
    // local part keeps its case. The unknown %OTHER% stays as written.
    EXPECT_EQ(FillUserName("%EMAILLOCALPART%+%EMAILDOMAIN%/%EMAILADDRESS%%OTHER%", Tess()),
              "Tess.Ma+example.org/Tess.Ma@example.org%OTHER%");
}

} // namespace

void ExpectServers(const FoundServers &found, const ServerSettings &imap, const ServerSettings &smtp,
                   const std::string &what)
{
    EXPECT_EQ(found.imap.host, imap.host) << what;
    EXPECT_EQ(found.imap.port, imap.port) << what;
    EXPECT_EQ(found.imap.security, imap.security) << what;
    EXPECT_EQ(found.imap.user, imap.user) << what;
    EXPECT_EQ(found.smtp.host, smtp.host) << what;
    // SMTP port, security and user are compared only when an SMTP host is expected. The host
    // itself is always compared, so an empty expected host also requires that none was found.
    if (!smtp.host.empty()) {
        EXPECT_EQ(found.smtp.port, smtp.port) << what;
        EXPECT_EQ(found.smtp.security, smtp.security) << what;
        EXPECT_EQ(found.smtp.user, smtp.user) << what;
    }
}
