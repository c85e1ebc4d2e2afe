// The store against the two other IMAP servers Debian ships, Cyrus and Courier, each with Debian's
// own settings but for ports, certificate and user, run from their unpacked packages by the tests'
// own scripts (tests/store/cyrus.sh, tests/store/courier.sh): a log-on over TLS and STARTTLS, new
// mail known within seconds although neither server tells an idling client of it at once,
// reading, marking read, deleting to the trash the store makes there, drafts, sent mail kept,
// and a stop and restart of the server. What the store made on the server is looked at on a
// connection of the test's own.
#include "store/imap/imap_client.h"
#include "store/accounts/profiles.h"
#include "tests/store/hostile_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <stdio.h>

namespace {

struct OtherServer {
    const char *name;
    const char *script; // beside the script of the tests' Dovecot
    bool specialUse;    // offers CREATE-SPECIAL-USE
};

const OtherServer kServers[] = { { "cyrus", "cyrus.sh", true }, { "courier", "courier.sh", false } };

// A person's watch begins an IDLE again every 20 s on such a server; here every 2 s.
const char kLazyRenew[] = "2000";

class OtherServerTest : public testing::TestWithParam<OtherServer> {
protected:
    std::string dirUnix, dirWindows, script;
    unsigned short imapPort = 0, imapsPort = 0;
    LHANDLE session = 0;
    bool started = false;

    static void TearDownTestSuite()
    {
        for (const auto &server : kServers)
            RemoveTree("Z:\\tmp\\" + RunScratchName(server.name));
    }

    void SetUp() override
    {
        ASSERT_NE(Mapi().logon, nullptr) << "MAPI32.DLL not loaded";
        std::string scripts = kMailServersScript;
        script = scripts.substr(0, scripts.rfind('/') + 1) + GetParam().script;
        std::string name = RunScratchName(GetParam().name);
        dirUnix = "/tmp/" + name;
        dirWindows = "Z:\\tmp\\" + name;
        // The test CA stays from one test to the next: a process reads the trusted roots once.
        RemoveTree(dirWindows, "tls");
        CreateDirectoryA(dirWindows.c_str(), nullptr);
        closesocket(ListenOnLoopback(imapPort));
        closesocket(ListenOnLoopback(imapsPort));
        started = Start() == 0;
        ASSERT_TRUE(started) << GetParam().name << " did not start";
        ASSERT_TRUE(TrustCa(dirWindows + "\\tls\\ca.pem"));
        SetEnvironmentVariableA("MVSTORE_IDLE_LAZY_MS", kLazyRenew);
    }

    void TearDown() override
    {
        if (session)
            Mapi().logoff(session, 0, 0, 0);
        SetEnvironmentVariableA("MVSTORE_IDLE_LAZY_MS", nullptr);
        if (started)
            Script("stop");
        // What Windows cannot remove (sockets, links, Cyrus's files named "1.") goes on the Unix side.
        RunUnix("find " + dirUnix + " -mindepth 1 -maxdepth 1 ! -name tls ! -name 'run[0-9]*' -exec rm -rf {} +", dirUnix,
                dirWindows);
        RemoveTree(dirWindows, "tls");
    }

    void UseProfile(unsigned short port, Security security, unsigned short smtpPort = 0)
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
        if (smtpPort) {
            profile.smtp.host = "127.0.0.1";
            profile.smtp.port = smtpPort;
            profile.smtp.security = SECURITY_NONE;
            profile.smtp.user = "tess";
            profile.plainLogin = true; // the submission server of the tests speaks no TLS
        }
        ASSERT_TRUE(ProtectPassword("secret", profile.protectedPassword));
        DeleteIniFile(StoreIniPath());
        ASSERT_TRUE(SaveProfile(profile, true));
    }

    int Script(const std::string &arguments)
    {
        std::string output;
        int code = RunUnix("SERVER_PACKAGES=" + std::string(kServerPackages) + " bash " + script + " " + dirUnix +
                               " " + arguments,
                           dirUnix, dirWindows, &output);
        if (code != 0)
            ADD_FAILURE() << arguments << ": " << output;
        return code;
    }

    int Start() { return Script(std::to_string(imapPort) + " " + std::to_string(imapsPort)); }

    // A folder as another mail client of the person sees it: its special use ("" for none, "-" when
    // it does not exist) and how many of its messages have that subject.
    struct Seen {
        std::string use;
        size_t withSubject = 0;
    };
    Seen Look(const std::string &folder, const std::string &subject)
    {
        Seen seen{ "-" };
        ServerSettings server;
        server.host = "localhost";
        server.port = imapsPort;
        server.security = SECURITY_TLS;
        server.user = "tess";
        ImapConnection connection;
        if (ImapLogOn(connection, server, "secret", false) != LOGON_DONE) {
            ADD_FAILURE() << "the test's own log-on: " << connection.error;
            return seen;
        }
        ImapCommand(connection, "LIST \"\" " + ImapAstring(folder), [&](const ImapResponse &response) {
            if (response.kind != "LIST" || response.values.empty())
                return;
            seen.use.clear();
            for (const auto &attribute : response.values[0].items)
                for (const char *use : { "\\Trash", "\\Drafts", "\\Sent" })
                    if (attribute.Is(use))
                        seen.use = use;
        });
        std::vector<unsigned long> uids;
        if (seen.use != "-" && ImapCommand(connection, "EXAMINE " + ImapAstring(folder), nullptr) == IMAP_OK)
            ImapCommand(connection, "UID SEARCH SUBJECT " + ImapAstring(subject),
                        [&](const ImapResponse &response) { ImapTakeUids(response, uids); });
        seen.withSubject = uids.size();
        ImapCommand(connection, "LOGOUT", nullptr);
        return seen;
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
        ASSERT_EQ(Script("deliver tess <" + dirUnix + "/mail.eml"), 0);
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

// Drafts and sent mail land in the folders other clients know as such (made with their use where
// the server can), and a server stopped and started again is ridden out: checks meanwhile answer
// from what the last one saw, and mail delivered after the restart is known within seconds.
TEST_P(OtherServerTest, DraftsSentMailAndARestartAreAsOnDovecot)
{
    HostileServer submission(true);
    UseProfile(imapsPort, SECURITY_TLS, submission.port);
    ASSERT_EQ(LogOn(), SUCCESS_SUCCESS);
    const std::string use = GetParam().specialUse ? "\\" : "";

    LetterToAnn letter("Unfinished", "More to come");
    MapiMessage &draft = letter.message;
    char id[512] = "";
    ASSERT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, id), SUCCESS_SUCCESS);
    EXPECT_EQ(SubjectOf(id, 0), "Unfinished");
    draft.lpszSubject = (LPSTR) "Finished";
    ASSERT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, id), SUCCESS_SUCCESS);
    Seen drafts = Look("INBOX.Drafts", "Finished");
    EXPECT_EQ(drafts.use, use.empty() ? "" : "\\Drafts");
    EXPECT_EQ(drafts.withSubject, 1u);
    EXPECT_EQ(Look("INBOX.Drafts", "Unfinished").withSubject, 0u); // replaced, not added

    LetterToAnn sending("Kept", "Sent once");
    ASSERT_EQ(Mapi().sendMail(session, 0, &sending.message, 0, 0), SUCCESS_SUCCESS);
    Seen sent = Look("INBOX.Sent", "Kept");
    EXPECT_EQ(sent.use, use.empty() ? "" : "\\Sent");
    EXPECT_EQ(sent.withSubject, 1u);
    EXPECT_EQ(Mapi().deleteMail(session, 0, id, 0, 0), SUCCESS_SUCCESS);
    Seen trash = Look("INBOX.Trash", "Finished");
    EXPECT_EQ(trash.use, use.empty() ? "" : "\\Trash");
    EXPECT_EQ(trash.withSubject, 1u);

    Deliver("before");
    std::vector<std::string> before;
    SeenAfter(GetTickCount64(), 1, before);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(Script("stop"), 0);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), before);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), before);
    ASSERT_EQ(Start(), 0);
    Deliver("after");
    std::vector<std::string> after;
    // The store waits a moment before it tries a server that was away again; the watch as well.
    EXPECT_LE(SeenAfter(GetTickCount64(), 2, after), 10000u);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]); // the IDs have not moved
    EXPECT_EQ(SubjectOf(after[1], MAPI_PEEK), "after");
}

INSTANTIATE_TEST_SUITE_P(Debian, OtherServerTest,
                         testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<OtherServer> &info) { return std::string(info.param.name); });
