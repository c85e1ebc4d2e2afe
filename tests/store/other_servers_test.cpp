// The store against the two other IMAP servers Debian ships, Cyrus and Courier, each with Debian's
// own settings but for ports, certificate and user, run from their unpacked packages by the tests'
// own scripts (tests/store/cyrus.sh, tests/store/courier.sh): a log-on over TLS and STARTTLS, new
// mail known within seconds although neither server tells an idling client of it at once,
// reading, marking read, and deleting to the trash the store makes there.
#include "store/profiles.h"
#include "tests/store/hostile_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <stdio.h>

namespace {

struct OtherServer {
    const char *name;
    const char *script; // beside the script of the tests' Dovecot
};

// A person's watch begins an IDLE again every 20 s on such a server; here every 2 s.
const char kLazyRenew[] = "2000";

class OtherServerTest : public testing::TestWithParam<OtherServer> {
protected:
    std::string dirUnix, dirWindows, script;
    unsigned short imapPort = 0, imapsPort = 0;
    LHANDLE session = 0;
    bool started = false;

    void SetUp() override
    {
        ASSERT_NE(Mapi().logon, nullptr) << "MAPI32.DLL not loaded";
        std::string scripts = kMailServersScript;
        script = scripts.substr(0, scripts.rfind('/') + 1) + GetParam().script;
        std::string name = RunScratchName(GetParam().name);
        dirUnix = "/tmp/" + name;
        dirWindows = "Z:\\tmp\\" + name;
        RemoveTree(dirWindows);
        CreateDirectoryA(dirWindows.c_str(), nullptr);
        closesocket(ListenOnLoopback(imapPort));
        closesocket(ListenOnLoopback(imapsPort));
        std::string output;
        int code = RunUnix("bash " + script + " " + dirUnix + " " + std::to_string(imapPort) + " " +
                               std::to_string(imapsPort),
                           dirUnix, dirWindows, &output);
        started = code == 0;
        ASSERT_TRUE(started) << GetParam().name << " did not start (" << code << "): " << output;
        ASSERT_TRUE(TrustCa(dirWindows + "\\tls\\ca.pem"));
        SetEnvironmentVariableA("MVSTORE_IDLE_LAZY_MS", kLazyRenew);
    }

    void TearDown() override
    {
        if (session)
            Mapi().logoff(session, 0, 0, 0);
        SetEnvironmentVariableA("MVSTORE_IDLE_LAZY_MS", nullptr);
        if (started)
            RunUnix("bash " + script + " " + dirUnix + " stop", dirUnix, dirWindows);
        RemoveTree(dirWindows);
    }

    void UseProfile(unsigned short port, Security security)
    {
        Profile profile;
        profile.name = "Other";
        profile.displayName = kOwnerName;
        profile.address = "tess@localhost";
        profile.imap.host = "localhost";
        profile.imap.port = port;
        profile.imap.security = security;
        profile.imap.user = "tess";
        profile.folder = "INBOX";
        ASSERT_TRUE(ProtectPassword("secret", profile.protectedPassword));
        DeleteIniFile(StoreIniPath());
        ASSERT_TRUE(SaveProfile(profile, true));
    }

    ULONG LogOn() { return Mapi().logon(0, (LPSTR) "Other", nullptr, MAPI_NEW_SESSION, 0, &session); }

    void Deliver(const std::string &subject)
    {
        std::string text = MailText("From: Ann <ann@example.org>\nTo: tess@localhost\nSubject: " + subject,
                                    "Body of " + subject + "\r\n");
        FILE *out = fopen((dirWindows + "\\mail.eml").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
        std::string output;
        ASSERT_EQ(RunUnix("bash " + script + " " + dirUnix + " deliver tess <" + dirUnix + "/mail.eml", dirUnix,
                          dirWindows, &output),
                  0)
            << output;
    }

    std::vector<std::string> FindAll(FLAGS flags)
    {
        std::vector<std::string> ids;
        char seed[512] = "", found[512];
        while (Mapi().findNext(session, 0, nullptr, seed, flags, 0, found) == SUCCESS_SUCCESS && ids.size() < 100) {
            ids.push_back(found);
            lstrcpynA(seed, found, sizeof seed);
        }
        return ids;
    }

    std::string SubjectOf(const std::string &id, FLAGS flags)
    {
        lpMapiMessage message = nullptr;
        if (Mapi().readMail(session, 0, (LPSTR)id.c_str(), flags, 0, &message) != SUCCESS_SUCCESS)
            return "<unread>";
        std::string subject = message->lpszSubject ? message->lpszSubject : "";
        Mapi().freeBuffer(message);
        return subject;
    }

    // Checks as a program would, until a check counts that many unread messages; how long after
    // the delivery that was, in milliseconds.
    ULONGLONG SeenAfter(ULONGLONG delivered, size_t count, std::vector<std::string> &ids)
    {
        for (;;) {
            ids = FindAll(MAPI_UNREAD_ONLY);
            if (ids.size() == count || GetTickCount64() - delivered > 30000)
                return GetTickCount64() - delivered;
            Sleep(100);
        }
    }
};

} // namespace

TEST_P(OtherServerTest, LogsOnReadsDeletesAndKnowsOfNewMailInSeconds)
{
    for (auto way : { std::make_pair(imapsPort, SECURITY_TLS), std::make_pair(imapPort, SECURITY_STARTTLS) }) {
        UseProfile(way.first, way.second);
        EXPECT_EQ(LogOn(), SUCCESS_SUCCESS) << (way.second == SECURITY_TLS ? "TLS" : "STARTTLS");
        Mapi().logoff(session, 0, 0, 0);
        session = 0;
    }
    ASSERT_EQ(LogOn(), SUCCESS_SUCCESS);
    EXPECT_TRUE(FindAll(MAPI_UNREAD_ONLY).empty());
    Sleep(1000); // the watch logs on and idles

    // Neither server tells an idling client of new mail for a minute; the watch's new IDLE makes
    // it look.
    Deliver("one");
    std::vector<std::string> unread;
    EXPECT_LE(SeenAfter(GetTickCount64(), 1, unread), 2000u + 3000u);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(SubjectOf(unread[0], 0), "one"); // read, and so marked read
    EXPECT_TRUE(FindAll(MAPI_UNREAD_ONLY).empty());

    Deliver("two");
    EXPECT_LE(SeenAfter(GetTickCount64(), 1, unread), 2000u + 3000u);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(SubjectOf(unread[0], MAPI_PEEK), "two");
    EXPECT_EQ(Mapi().deleteMail(session, 0, (LPSTR)unread[0].c_str(), 0, 0), SUCCESS_SUCCESS);
    std::vector<std::string> all = FindAll(0);
    EXPECT_EQ(std::find(all.begin(), all.end(), unread[0]), all.end());
    EXPECT_EQ(all.size(), 1u); // "one" stays
}

INSTANTIATE_TEST_SUITE_P(Debian, OtherServerTest,
                         testing::Values(OtherServer{ "cyrus", "cyrus.sh" }, OtherServer{ "courier", "courier.sh" }),
                         [](const testing::TestParamInfo<OtherServer> &info) { return std::string(info.param.name); });
