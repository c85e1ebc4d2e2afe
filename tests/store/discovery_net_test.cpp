// Finding an account's servers against the tests' own DNS and servers on loopback, which
// tests/store/discovery_net.sh sets up (the domain "test" is theirs; see that script and
// discovery_servers.py for who answers where). Without that script the tests are skipped.
#include "store/accounts/discovery.h"
#include "store/accounts/profiles.h"
#include "tests/store/discovery_expect.h"
#include "tests/store/run_unix.h"
#include "tests/store/store_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

std::string DiscoveryNetDir()
{
    static std::string dir;
    static bool done = false;
    const char *unixDir = getenv("MVSTORE_DISCOVERY_DIR");
    if (done || !unixDir)
        return dir;
    done = true;
    dir = std::string("Z:") + unixDir;
    for (char &c : dir)
        if (c == '/')
            c = '\\';
    EXPECT_TRUE(TrustCa(dir + "\\tls\\ca.pem"));
    return dir;
}

namespace {

class DiscoveryNetTest : public testing::Test {
protected:
    static std::string dir; // the script's folder, in Windows form

    static void SetUpTestSuite() { dir = DiscoveryNetDir(); }

    void SetUp() override
    {
        if (dir.empty())
            GTEST_SKIP() << "needs the DNS and servers of tests/store/discovery_net.sh";
    }

    // What the tests' servers saw so far: one line for each request or connection.
    static std::string Seen() { return ReadTextFile(dir + "\\seen.log"); }
};

std::string DiscoveryNetTest::dir;

struct Expected {
    const char *address;
    DiscoveryOutcome outcome;
    DiscoveryStep step;
    const char *imapHost;
    unsigned short imapPort;
    Security imapSecurity;
    const char *user;
    const char *smtpHost; // "" for none
    unsigned short smtpPort;
    Security smtpSecurity;
    bool confirm;
};

const Security TLS = SECURITY_TLS, STARTTLS = SECURITY_STARTTLS;

TEST_F(DiscoveryNetTest, EachStepFindsWhatItShouldAndNothingUnsafe)
{
    const std::string ini = StoreIniPath();
    WritePrivateProfileStringA("Provider fromini.test", "Server", "imap.fromini.test", ini.c_str());
    const Expected cases[] = {
        { "tess@fromini.test", DISCOVERY_FOUND, STEP_PROVIDERS, "imap.fromini.test", 993, TLS, "tess@fromini.test", "",
          0, TLS, false },
        { "tess@autoconf.test", DISCOVERY_FOUND, STEP_AUTOCONFIG, "imap.autoconf.test", 993, TLS, "tess@autoconf.test",
          "smtp.autoconf.test", 587, STARTTLS, false },
        { "tess@wellknown.test", DISCOVERY_FOUND, STEP_AUTOCONFIG, "imap.wellknown.test", 143, STARTTLS, "tess",
          "smtp.wellknown.test", 465, TLS, false },
        // autoconfig.redirect.test sends the reader to a path of its own, and that on to wellknown.test's
        // document, over HTTPS.
        { "tess@redirect.test", DISCOVERY_FOUND, STEP_AUTOCONFIG, "imap.wellknown.test", 143, STARTTLS, "tess",
          "smtp.wellknown.test", 465, TLS, false },
        { "tess@srv.test", DISCOVERY_FOUND, STEP_SERVICE_RECORDS, "imap.srv.test", 993, TLS, "tess@srv.test",
          "smtp.srv.test", 587, STARTTLS, false },
        { "tess@dotted.test", DISCOVERY_FOUND, STEP_SERVICE_RECORDS, "imap.dotted.test", 143, STARTTLS,
          "tess@dotted.test", "", 0, TLS, false },
        { "tess@elsewhere.test", DISCOVERY_FOUND, STEP_SERVICE_RECORDS, "imap.hoster.test", 993, TLS,
          "tess@elsewhere.test", "", 0, TLS, true },
        // A malformed and a 10 MB document are refused; the next step finds the servers.
        { "tess@malformed.test", DISCOVERY_FOUND, STEP_SERVICE_RECORDS, "imap.malformed.test", 993, TLS,
          "tess@malformed.test", "", 0, TLS, false },
        { "tess@huge.test", DISCOVERY_FOUND, STEP_SERVICE_RECORDS, "imap.huge.test", 993, TLS, "tess@huge.test", "", 0,
          TLS, false },
        { "tess@guess.test", DISCOVERY_FOUND, STEP_GUESSES, "imap.guess.test", 993, TLS, "tess@guess.test",
          "smtp.guess.test", 587, STARTTLS, true },
        { "tess@starttls.test", DISCOVERY_FOUND, STEP_GUESSES, "imap.starttls.test", 143, STARTTLS,
          "tess@starttls.test", "smtp.starttls.test", 465, TLS, true },
        // A document over plain HTTP, one behind a certificate of nobody's, an IMAP server without
        // encryption: none is taken.
        { "tess@plainhttp.test", DISCOVERY_NOTHING_FOUND },
        { "tess@untrusted.test", DISCOVERY_NOTHING_FOUND },
        { "tess@notls.test", DISCOVERY_NOTHING_FOUND },
        { "tess@nothere.test", DISCOVERY_NO_SUCH_DOMAIN },
        { "tess.nothere.test", DISCOVERY_BAD_ADDRESS },
    };
    for (const auto &c : cases) {
        std::atomic<bool> cancel{ false };
        std::vector<DiscoveryStep> steps;
        FoundServers found;
        DWORD started = GetTickCount();
        DiscoveryOutcome outcome =
            DiscoverServers(c.address, cancel, [&](DiscoveryStep step) { steps.push_back(step); }, found);
        DWORD took = GetTickCount() - started;
        EXPECT_LT(took, 20000u) << c.address;
        ASSERT_EQ(outcome, c.outcome) << c.address << " in " << took << " ms";
        if (outcome != DISCOVERY_FOUND)
            continue;
        EXPECT_EQ(found.step, c.step) << c.address;
        // Every step before the one that found them was told, in order.
        ASSERT_EQ(steps.size(), (size_t)c.step + 1) << c.address;
        for (size_t i = 0; i < steps.size(); i++)
            EXPECT_EQ(steps[i], (DiscoveryStep)i) << c.address;
        ExpectServers(found, { c.imapHost, c.imapPort, c.imapSecurity, c.user },
                      { c.smtpHost, c.smtpPort, c.smtpSecurity, c.user }, c.address);
        EXPECT_EQ(found.confirm, c.confirm) << c.address;
        EXPECT_FALSE(found.refusesPasswords) << c.address;
    }
    WritePrivateProfileStringA("Provider fromini.test", nullptr, nullptr, ini.c_str());

    std::string seen = Seen();
    // The plain-HTTP document was offered by a redirect and never fetched.
    EXPECT_NE(seen.find("to-plain autoconfig.plainhttp.test /mail/config-v1.1.xml?emailaddress=tess%40plainhttp.test"),
              std::string::npos) << seen;
    EXPECT_EQ(seen.find("plain-http"), std::string::npos) << seen;
    // Behind the stranger's certificate nothing was asked for at all.
    EXPECT_EQ(seen.find("untrusted autoconfig"), std::string::npos) << seen;
    // The huge document was asked for (and refused); the IMAP server without TLS was met (and
    // left at its greeting, which offered no STARTTLS).
    EXPECT_NE(seen.find("https autoconfig.huge.test"), std::string::npos) << seen;
    EXPECT_NE(seen.find("imap notls"), std::string::npos) << seen;
    EXPECT_NE(seen.find("imap starttls STARTTLS"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("LOGIN"), std::string::npos) << seen;
}

TEST_F(DiscoveryNetTest, AProviderOfTheTableNeedsNoNetwork)
{
    std::atomic<bool> cancel{ false };
    FoundServers found;
    ASSERT_EQ(DiscoverServers("tess@outlook.com", cancel, nullptr, found), DISCOVERY_FOUND);
    EXPECT_EQ(found.step, STEP_PROVIDERS);
    EXPECT_EQ(found.imap.host, "outlook.office365.com");
    EXPECT_TRUE(found.refusesPasswords);
    EXPECT_FALSE(found.hint.empty());
}

struct CancelCase {
    const char *address;
    DiscoveryStep step; // the step that waits on a server that never answers
};

// A cancel set while a step waits on a server that never answers ends the search within a second.
TEST_F(DiscoveryNetTest, ACancelStopsEveryStepWithinASecond)
{
    const CancelCase cases[] = {
        { "tess@slowconf.test", STEP_AUTOCONFIG },       // an HTTPS server that accepts and never speaks
        { "tess@slowdns.test", STEP_SERVICE_RECORDS },   // service records that never come
        { "tess@tarpit.test", STEP_GUESSES },            // imap.tarpit.test:993 that accepts and never speaks
    };
    const DWORD WAIT_IN_STEP_MS = 700;
    for (const auto &c : cases) {
        std::atomic<bool> cancel{ false };
        std::atomic<int> lastStep{ -1 };
        std::atomic<DWORD> stepBegan{ 0 };
        FoundServers found;
        DiscoveryOutcome outcome = DISCOVERY_FOUND;
        std::atomic<DWORD> ended{ 0 };
        std::thread search([&] {
            outcome = DiscoverServers(c.address, cancel,
                                      [&](DiscoveryStep step) {
                                          lastStep = step;
                                          if (step == c.step)
                                              stepBegan = GetTickCount();
                                      },
                                      found);
            ended = GetTickCount();
        });
        while (!ended && (!stepBegan || GetTickCount() - stepBegan < WAIT_IN_STEP_MS))
            Sleep(10);
        bool waited = ended == 0;
        DWORD cancelled = GetTickCount();
        cancel = true;
        search.join();
        ASSERT_TRUE(waited) << c.address << ": the step did not wait, as it should to be cancelled";
        EXPECT_EQ(outcome, DISCOVERY_CANCELLED) << c.address;
        EXPECT_EQ(lastStep, (int)c.step) << c.address;
        EXPECT_LT(ended - cancelled, 1000u) << c.address;
    }
}

} // namespace
