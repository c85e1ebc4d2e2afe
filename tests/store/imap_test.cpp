// The store on an IMAP account: a Dovecot and an Exim of the tests' own on loopback, with a test
// CA that this prefix trusts, reached through MAPI32.DLL; what the store did is checked with
// doveadm and in what Exim passed on.
#include "app/settings.h"
#include "resources/edition.h"
#include "store/imap/imap_client.h"
#include "store/imap/imap_watch.h"
#include "store/accounts/profiles.h"
#include "store/resources/store_resource.h"
#include "tests/store/hostile_server.h"
#include "tests/store/mail_servers.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <winsock2.h>
#include <wincrypt.h>

#include <fstream>
#include <set>
#include <sstream>

using Ids = std::vector<std::string>;

static const char kImapProfile[] = "Imap";
static const char kMainClass[] = "Mailvane NT 3.62";

class ImapTest : public testing::Test {
protected:
    static std::string dirUnix, dirWindows;
    static unsigned short imapPort, imapsPort, smtpPort, smtpsPort, barePort, prefixedPort;
    static bool serverUp;
    LHANDLE session = 0;

    static void SetUpTestSuite()
    {
        std::vector<unsigned short> ports(6);
        serverUp = StartMailServers("mvimap", dirUnix, dirWindows, ports) && TrustCa(dirWindows + "\\ca.pem");
        imapPort = ports[0];
        imapsPort = ports[1];
        smtpPort = ports[2];
        smtpsPort = ports[3];
        barePort = ports[4];
        prefixedPort = ports[5];
    }

    static void TearDownTestSuite() { StopMailServers(dirUnix, dirWindows); }

    void SetUp() override
    {
        ASSERT_TRUE(serverUp);
        ASSERT_NE(Mapi().logon, nullptr) << "MAPI32.DLL not loaded";
        std::string output;
        ASSERT_EQ(Doveadm("expunge -u tess mailbox '*' all", &output), 0) << output;
        Profile profile;
        profile.name = kImapProfile;
        profile.displayName = kOwnerName;
        profile.address = "tess@localhost";
        profile.imap = Server("localhost", imapsPort, SECURITY_TLS);
        profile.folder = "INBOX";
        profile.smtp = Server("localhost", smtpPort, SECURITY_STARTTLS);
        ASSERT_TRUE(ProtectPassword("secret", profile.protectedPassword));
        DeleteIniFile(StoreIniPath());
        ASSERT_TRUE(SaveProfile(profile, true));
    }

    void TearDown() override
    {
        if (session)
            Mapi().logoff(session, 0, 0, 0);
    }

    static ServerSettings Server(const char *host, unsigned short port, Security security, const char *user = "tess")
    {
        ServerSettings server;
        server.host = host;
        server.port = port;
        server.security = security;
        server.user = user;
        return server;
    }

    static int Servers(const char *command)
    {
        return RunUnix("sh " + std::string(kMailServersScript) + " " + dirUnix + " " + command, dirUnix, dirWindows);
    }

    // doveadm of the main Dovecot, or of another under the servers' folder ("/bare").
    static int Doveadm(const std::string &arguments, std::string *output = nullptr, const char *server = "")
    {
        return RunUnix("doveadm -c " + dirUnix + server + "/dovecot.conf " + arguments, dirUnix, dirWindows, output);
    }

    // Delivers a message to tess's INBOX, read (\Seen) or not.
    static void Deliver(const std::string &subject, bool seen)
    {
        std::string file = dirWindows + "\\mail.eml";
        FILE *out = fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::string text = MailText("From: Ann <ann@example.org>\nTo: tess@localhost\nSubject: " + subject,
                                    "Body of " + subject + "\r\n");
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
        std::string output;
        ASSERT_EQ(Doveadm("save -u tess -m INBOX <" + dirUnix + "/mail.eml", &output), 0) << output;
        if (seen) {
            ASSERT_EQ(Doveadm("flags add -u tess '\\Seen' mailbox INBOX subject '" + subject + "'", &output), 0)
                << output;
        }
    }

    // The subjects of a mailbox's messages that a doveadm search query finds, one a line.
    static std::string Subjects(const char *mailbox, const char *query)
    {
        std::string output;
        EXPECT_EQ(Doveadm(std::string("fetch -u tess hdr.subject mailbox ") + mailbox + " " + query, &output), 0)
            << output;
        return output;
    }

    void LogOn()
    {
        ASSERT_EQ(Mapi().logon(0, (LPSTR)kImapProfile, (LPSTR) "", MAPI_NEW_SESSION, 0, &session), SUCCESS_SUCCESS);
    }

    Ids FindAll(FLAGS flags)
    {
        Ids ids;
        char seed[512] = "", found[512];
        while (Mapi().findNext(session, 0, nullptr, seed, flags, 0, found) == SUCCESS_SUCCESS && ids.size() < 100) {
            ids.push_back(found);
            lstrcpynA(seed, found, sizeof seed);
        }
        return ids;
    }

    // Logs on to an INBOX of two messages and deletes the second, which the walk then skips.
    void LogOnAndDeleteTheSecondOfTwo(Ids &all)
    {
        LogOn();
        all = FindAll(0);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(Mapi().deleteMail(session, 0, (LPSTR)all[1].c_str(), 0, 0), SUCCESS_SUCCESS);
        EXPECT_EQ(FindAll(0), Ids{ all[0] });
    }

    // Saves a new draft, "Unfinished"; its ID in id.
    void SaveUnfinishedDraft(char (&id)[512])
    {
        MapiMessage draft = {};
        draft.lpszSubject = (LPSTR) "Unfinished";
        draft.lpszNoteText = (LPSTR) "More to come";
        id[0] = '\0';
        ASSERT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, id), SUCCESS_SUCCESS);
        EXPECT_EQ(SubjectOf(id, 0), "Unfinished");
    }

    // Sends "Kept" to tess, whose copy the account keeps among its sent mail.
    void SendKept()
    {
        MapiRecipDesc to = { 0, MAPI_TO, (LPSTR) "Tess", (LPSTR) "SMTP:tess@localhost", 0, nullptr };
        MapiMessage sent = {};
        sent.lpszSubject = (LPSTR) "Kept";
        sent.nRecipCount = 1;
        sent.lpRecips = &to;
        EXPECT_EQ(Mapi().sendMail(session, 0, &sent, 0, 0), SUCCESS_SUCCESS);
    }

    // Walks until the count is reached: the server's word of new mail takes a moment to come.
    Ids FindUntil(FLAGS flags, size_t count)
    {
        Ids ids = FindAll(flags);
        for (int i = 0; i < 30 && ids.size() != count; i++) {
            Sleep(100);
            ids = FindAll(flags);
        }
        return ids;
    }

    // What the server's last sessions of tess that logged out had received, in bytes.
    static std::vector<long> BytesReceived()
    {
        std::vector<long> sizes;
        std::string log = ReadTextFile(dirWindows + "\\dovecot.log");
        for (size_t at = log.find("Logged out in="); at != std::string::npos; at = log.find("Logged out in=", at + 1))
            sizes.push_back(atol(log.c_str() + at + 14));
        return sizes;
    }

    // How many log-ins the server has refused so far.
    static size_t AuthFailures() { return Occurrences("dovecot.log", "auth failed"); }

    // The dialogs and message boxes the process shows now.
    static std::vector<HWND> DialogsOf(DWORD processId)
    {
        std::pair<DWORD, std::vector<HWND>> search(processId, {});
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto &found = *(std::pair<DWORD, std::vector<HWND>> *)context;
                DWORD owner = 0;
                char name[16] = "";
                GetWindowThreadProcessId(window, &owner);
                GetClassNameA(window, name, sizeof name);
                if (owner == found.first && IsWindowVisible(window) && strcmp(name, "#32770") == 0)
                    found.second.push_back(window);
                return TRUE;
            },
            (LPARAM)&search);
        return search.second;
    }

    // The commands the server finished for the sessions that opened the folder with opening:
    // SELECT for the store's own connections, EXAMINE for their watches; each as the session
    // ("imap(tess)<PID><ID>") and the command. Dovecot writes its log a moment later.
    static std::vector<std::pair<std::string, std::string>> Finished(const std::string &opening)
    {
        Sleep(300);
        std::string log = ReadTextFile(dirWindows + "\\dovecot.log");
        const std::string mark = ": Debug: Command finished: ";
        std::set<std::string> sessions;
        std::vector<std::pair<std::string, std::string>> commands;
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            size_t from = log.rfind("imap(", at);
            size_t end = log.find('\n', at);
            std::string session = log.substr(from, at - from);
            std::string command = log.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size());
            if (command.compare(0, opening.size(), opening) == 0)
                sessions.insert(session);
            if (sessions.count(session))
                commands.emplace_back(session, command);
        }
        return commands;
    }

    static std::string Joined(const std::vector<std::pair<std::string, std::string>> &commands, size_t from = 0)
    {
        std::string text;
        for (size_t i = from; i < commands.size(); i++)
            text += commands[i].first + " " + commands[i].second + "\n";
        return text;
    }

    std::string SubjectOf(const std::string &id, FLAGS flags)
    {
        MapiMessage *message = nullptr;
        EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)id.c_str(), flags, 0, &message), SUCCESS_SUCCESS) << id;
        std::string subject = message && message->lpszSubject ? message->lpszSubject : "";
        if (message)
            Mapi().freeBuffer(message);
        return subject;
    }

    // The bare Dovecot: no MOVE, SPECIAL-USE, LITERAL+ or STARTTLS, UIDPLUS on 127.0.0.3 only.
    static int BareDoveadm(const std::string &arguments, std::string *output = nullptr)
    {
        return Doveadm(arguments, output, "/bare");
    }

    static std::string BareSubjects(const char *mailbox, const char *server = "/bare")
    {
        std::string output;
        Doveadm(std::string("fetch -u tess hdr.subject mailbox ") + mailbox + " all", &output, server);
        return output;
    }

    // How often a text occurs in a file of the servers' (a log).
    static size_t Occurrences(const char *file, const char *text)
    {
        std::string log = ReadTextFile(dirWindows + "\\" + file);
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            count++;
        return count;
    }

    // Waits for the count to reach at least the one given (logs are written a moment late).
    static size_t OccurrencesAtLeast(const char *file, const char *text, size_t count)
    {
        size_t now = Occurrences(file, text);
        for (int i = 0; i < 30 && now < count; i++) {
            Sleep(100);
            now = Occurrences(file, text);
        }
        return now;
    }

    // The APPEND commands the bare server was given, and how many of them sent the message only
    // after the server's "+" (the go-ahead of a synchronizing literal). Its record of a connection
    // has a time stamp before each line, the client's lines in NAME.in, the server's in NAME.out.
    static void BareAppends(size_t &appends, size_t &waited)
    {
        appends = waited = 0;
        auto lines = [](const std::string &path) {
            std::vector<std::string> lines;
            std::istringstream text(ReadTextFile(path));
            for (std::string line; std::getline(text, line);)
                lines.push_back(line.empty() || line.back() != '\r' ? line : line.substr(0, line.size() - 1));
            return lines;
        };
        auto stamp = [](const std::string &line) { return line.substr(0, line.find(' ')); };
        std::string dir = dirWindows + "\\bare\\rawlog\\";
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((dir + "*.in").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            std::string name = found.cFileName;
            std::vector<std::string> in = lines(dir + name);
            std::vector<std::string> out = lines(dir + name.substr(0, name.size() - 3) + ".out");
            for (size_t i = 0; i + 1 < in.size(); i++) {
                if (in[i].find(" APPEND ") == std::string::npos || in[i].back() != '}')
                    continue;
                appends++;
                if (in[i].find("+}") != std::string::npos)
                    continue; // sent at once, as only LITERAL+ allows
                for (const auto &line : out) {
                    if (stamp(line) >= stamp(in[i]) && line.compare(stamp(line).size(), 3, " + ") == 0) {
                        waited += stamp(in[i + 1]) > stamp(line);
                        break;
                    }
                }
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }

    // The profile's servers changed as the test says, saved for the next log-on.
    static void SaveServers(const ServerSettings &imap, const ServerSettings &smtp, bool allowPlain)
    {
        Profile profile;
        ASSERT_TRUE(FindProfile(kImapProfile, profile));
        profile.imap = imap;
        profile.smtp = smtp;
        profile.plainLogin = allowPlain;
        ASSERT_TRUE(SaveProfile(profile, true));
    }
};

std::string ImapTest::dirUnix, ImapTest::dirWindows;
unsigned short ImapTest::imapPort, ImapTest::imapsPort, ImapTest::smtpPort, ImapTest::smtpsPort, ImapTest::barePort,
    ImapTest::prefixedPort;
bool ImapTest::serverUp;

TEST_F(ImapTest, LogOnIsEncryptedAndChecksTheServer)
{
    struct Case {
        const char *host;
        bool implicitTls;
        Security security;
        bool allowPlain;
        const char *password;
        ImapLogonResult expected;
        const char *why; // a part of the reason given
    } cases[] = {
        { "localhost", true, SECURITY_TLS, false, "secret", LOGON_DONE, "" },
        { "localhost", false, SECURITY_STARTTLS, false, "secret", LOGON_DONE, "" },
        { "127.0.0.1", true, SECURITY_TLS, false, "secret", LOGON_FAILED, "(issued to localhost) is for another host" },
        // On 127.0.0.2 a certificate from a CA that this machine does not trust.
        { "127.0.0.2", true, SECURITY_TLS, false, "secret", LOGON_FAILED,
          "(issued to localhost) is not from a trusted authority" },
        { "localhost", false, SECURITY_NONE, false, "secret", LOGON_FAILED, "not encrypted" },
        { "localhost", false, SECURITY_NONE, true, "secret", LOGON_DONE, "" },
    };
    for (const auto &c : cases) {
        ImapConnection connection;
        ServerSettings server = Server(c.host, c.implicitTls ? imapsPort : imapPort, c.security);
        EXPECT_EQ(ImapLogOn(connection, server, c.password, c.allowPlain), c.expected) << c.host << " " << c.security;
        EXPECT_NE(connection.error.find(c.why), std::string::npos) << c.host << ": " << connection.error;
        ImapClose(connection);
    }
}

TEST_F(ImapTest, FindsUnreadInArrivalOrderAndReadsWithOrWithoutPeek)
{
    Deliver("first", false);
    Deliver("second", true);
    Deliver("third", false);
    LogOn();
    Ids all = FindAll(0), unread = FindAll(MAPI_UNREAD_ONLY);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(unread, (Ids{ all[0], all[2] }));
    for (const auto &id : all)
        EXPECT_LT(id.size(), 64u);

    EXPECT_EQ(SubjectOf(all[0], MAPI_PEEK), "first");
    EXPECT_NE(Subjects("INBOX", "unseen").find("first"), std::string::npos);
    EXPECT_EQ(SubjectOf(all[2], 0), "third");
    EXPECT_NE(Subjects("INBOX", "seen").find("third"), std::string::npos);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), Ids{ all[0] });
    // Mail that arrives while the session is open is found by the next walk.
    Deliver("fourth", false);
    Ids now = FindUntil(MAPI_UNREAD_ONLY, 2);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(SubjectOf(now[1], MAPI_PEEK), "fourth");

    // An ID of no message, or of another UIDVALIDITY, is no message.
    MapiMessage *message = nullptr;
    for (const char *id : { "1.999", "nonsense", "7.1" })
        EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)id, 0, 0, &message), (ULONG)MAPI_E_INVALID_MESSAGE) << id;
}

// The server tells the store's watch of every change, so a check with nothing changed asks the
// server nothing: a session that checks ten times more sends it not a byte more.
TEST_F(ImapTest, ACheckWithNothingChangedMakesNoRequest)
{
    Deliver("old", false);
    std::vector<long> received;
    for (int checks : { 1, 11 }) {
        size_t before = BytesReceived().size();
        LogOn();
        Sleep(500); // the watch's IDLE begins
        for (int i = 0; i < checks; i++)
            EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 1u);
        Mapi().logoff(session, 0, 0, 0);
        session = 0;
        std::vector<long> sizes = BytesReceived();
        for (int i = 0; i < 30 && sizes.size() == before; i++) {
            Sleep(100); // Dovecot writes its log after the session has gone
            sizes = BytesReceived();
        }
        ASSERT_GT(sizes.size(), before);
        received.push_back(sizes.back());
    }
    EXPECT_EQ(received[1], received[0]);
    // A change reaches the next check.
    LogOn();
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 1u);
    Deliver("new", false);
    EXPECT_EQ(FindUntil(MAPI_UNREAD_ONLY, 2).size(), 2u);
}

TEST_F(ImapTest, DeletedMailLandsInTrash)
{
    Deliver("keep", false);
    Deliver("drop", false);
    Ids all;
    ASSERT_NO_FATAL_FAILURE(LogOnAndDeleteTheSecondOfTwo(all));
    EXPECT_NE(Subjects("Trash", "all").find("drop"), std::string::npos);
    EXPECT_EQ(Subjects("INBOX", "all").find("drop"), std::string::npos);
    EXPECT_EQ(Mapi().deleteMail(session, 0, (LPSTR)all[1].c_str(), 0, 0), (ULONG)MAPI_E_INVALID_MESSAGE);
}

TEST_F(ImapTest, DraftsAreSavedReplacedReadAndDeletedInTheirFolder)
{
    Deliver("inbox mail", false);
    LogOn();
    LetterToAnn letter("Unfinished", "More to come");
    MapiMessage &draft = letter.message;
    char id[512] = "";
    ASSERT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, id), SUCCESS_SUCCESS);
    EXPECT_LT(strlen(id), 64u);
    EXPECT_NE(Subjects("Drafts", "all").find("Unfinished"), std::string::npos);
    EXPECT_EQ(SubjectOf(id, 0), "Unfinished");

    // Saved again under its ID, the draft is replaced.
    std::string first = id;
    draft.lpszSubject = (LPSTR) "Finished";
    ASSERT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, id), SUCCESS_SUCCESS);
    EXPECT_NE(first, id);
    std::string drafts = Subjects("Drafts", "all");
    EXPECT_NE(drafts.find("Finished"), std::string::npos) << drafts;
    EXPECT_EQ(drafts.find("Unfinished"), std::string::npos) << drafts;
    MapiMessage *message = nullptr;
    EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)first.c_str(), 0, 0, &message), (ULONG)MAPI_E_INVALID_MESSAGE);

    // Deleted, it goes to the trash like any message; the inbox is watched as before.
    EXPECT_EQ(Mapi().deleteMail(session, 0, id, 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(Subjects("Drafts", "all").find("Finished"), std::string::npos);
    EXPECT_NE(Subjects("Trash", "all").find("Finished"), std::string::npos);
    Ids inbox = FindAll(MAPI_UNREAD_ONLY);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(SubjectOf(inbox[0], MAPI_PEEK), "inbox mail");
}

TEST_F(ImapTest, SentMailGoesThroughSmtpAndIsKeptInSent)
{
    LogOn();
    MapiRecipDesc recipients[] = {
        { 0, MAPI_TO, (LPSTR) "Tess", (LPSTR) "SMTP:tess@localhost", 0, nullptr },
        { 0, MAPI_BCC, (LPSTR) "Ann", (LPSTR) "SMTP:ann@example.org", 0, nullptr },
    };
    MapiMessage message = {};
    message.lpszSubject = (LPSTR) "Loop";
    // A line that begins with a dot arrives as it was written.
    message.lpszNoteText = (LPSTR) "Hello\r\n.hidden dot\r\nEnd";
    message.nRecipCount = 2;
    message.lpRecips = recipients;
    ASSERT_EQ(Mapi().sendMail(session, 0, &message, 0, 0), SUCCESS_SUCCESS);

    EXPECT_NE(Subjects("Sent", "all").find("Loop"), std::string::npos);
    std::string sentText;
    Doveadm("fetch -u tess hdr mailbox Sent all", &sentText);
    EXPECT_NE(sentText.find("Bcc:"), std::string::npos) << sentText;
    // Delivery through Exim and Dovecot's LDA takes a moment.
    std::string inbox;
    for (int i = 0; i < 50 && inbox.find("Loop") == std::string::npos; i++) {
        Sleep(100);
        inbox = Subjects("INBOX", "all");
    }
    EXPECT_NE(inbox.find("Loop"), std::string::npos);
    Ids arrived = FindUntil(MAPI_UNREAD_ONLY, 1);
    ASSERT_EQ(arrived.size(), 1u);
    MapiMessage *read = nullptr;
    ASSERT_EQ(Mapi().readMail(session, 0, (LPSTR)arrived[0].c_str(), MAPI_PEEK, 0, &read), SUCCESS_SUCCESS);
    EXPECT_STREQ(read->lpszSubject, "Loop");
    EXPECT_NE(strstr(read->lpszNoteText, "Hello\r\n.hidden dot\r\nEnd"), nullptr) << read->lpszNoteText;
    Mapi().freeBuffer(read);
    std::string outbox;
    for (int i = 0; i < 50 && outbox.find("Loop") == std::string::npos; i++) {
        Sleep(100);
        outbox = ReadTextFile(dirWindows + "\\outbox\\mbox");
    }
    EXPECT_NE(outbox.find("Subject: Loop"), std::string::npos) << outbox;
    EXPECT_EQ(outbox.find("Bcc:"), std::string::npos) << outbox;
}

TEST_F(ImapTest, AServerAwayIsAnsweredFromTheLastSnapshotUntilItIsBack)
{
    Deliver("before", false);
    LogOn();
    Ids before = FindAll(MAPI_UNREAD_ONLY);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(Servers("stop-imap"), 0);
    // Checks while it is away see what the last one saw: nothing changes, nothing fails.
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), before);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), before);
    ASSERT_EQ(Servers("start-imap"), 0);
    Deliver("after", false);
    Sleep(2100); // the store's first wait before it tries an absent server again
    Ids after = FindUntil(MAPI_UNREAD_ONLY, 2);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]); // the IDs have not moved
    EXPECT_EQ(SubjectOf(after[1], MAPI_PEEK), "after");
}

TEST_F(ImapTest, TheProgramAnnouncesTheUnreadMailOfTheServer)
{
    Deliver("one", false);
    Deliver("two", true);
    Deliver("three", false);
    Started run = StartProgram(kProgramPath, ""); // no profile: the store's default, the IMAP one
    ASSERT_TRUE(run.ok);
    ExpectNoticeCount(run, 2);
    WaitForExit(run, 0);
    // Counting reads nothing.
    std::string unseen = Subjects("INBOX", "unseen");
    EXPECT_NE(unseen.find("one"), std::string::npos) << unseen;
    EXPECT_NE(unseen.find("three"), std::string::npos) << unseen;
}

// The program on a server that is away for longer than two checks: the icon and the count stay
// as they were and nothing is announced; when it is back, the one message delivered meanwhile
// is announced once, the count one higher.
TEST_F(ImapTest, TheProgramRidesOutAServerAwayAndAnnouncesOnlyTheNewMail)
{
    Deliver("one", false);
    // After a notice the program checks every 20 s times this.
    WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "BotherAgainIn", "1" } });
    Started run = StartProgram(kProgramPath, "");
    ASSERT_TRUE(run.ok);
    DWORD pid = run.info.dwProcessId;
    HWND window = WaitForWindowOf(pid, kMainClass, nullptr, 20000);
    ASSERT_NE(window, nullptr);
    ExpectNoticeCount(run, 1);
    std::vector<HWND> notices = DialogsOf(pid);
    ASSERT_EQ(notices.size(), 1u);
    PostMessageA(notices[0], WM_COMMAND, IDOK, 0); // "OK, I know": one message known
    ASSERT_TRUE(PumpUntil([&] { return DialogsOf(pid).empty(); }, 5000));
    std::string mailIcon = SettledWindowPicture(window); // the screen without the notice
    ASSERT_FALSE(mailIcon.empty());

    ASSERT_EQ(Servers("stop-imap"), 0);
    DWORD away = GetTickCount();
    size_t changes = 0, dialogs = 0;
    while (GetTickCount() - away < 44000) { // two checks and then some
        Sleep(250);
        changes += WindowPicture(window) != mailIcon;
        dialogs += !DialogsOf(pid).empty();
    }
    EXPECT_EQ(changes, 0u) << "the icon changed while the server was away";
    EXPECT_EQ(dialogs, 0u) << "something was shown while the server was away";
    EXPECT_EQ(GetWindowLongA(window, 0), 1);

    ASSERT_EQ(Servers("start-imap"), 0);
    Deliver("two", false);
    ExpectNoticeCount(run, 2);
    EXPECT_EQ(DialogsOf(pid).size(), 1u);
    EXPECT_EQ(GetWindowLongA(window, 0), 2);
    WaitForExit(run, 0);
    WritePrivateProfileStringA(OPTIONS_SECTION, "BotherAgainIn", nullptr, "ZURADE.INI");
}

// The times of the store's watch, shortened for one test (null: as they are).
struct WatchTimesForTest {
    WatchTimesForTest(const char *renew, const char *silence, const char *answer)
    {
        const char *values[] = { renew, silence, answer };
        for (int i = 0; i < 3; i++)
            SetEnvironmentVariableA(kNames[i], values[i]);
    }
    ~WatchTimesForTest()
    {
        for (const char *name : kNames)
            SetEnvironmentVariableA(name, nullptr);
    }
    static constexpr const char *kNames[3] = { "MVSTORE_IDLE_RENEW_MS", "MVSTORE_IDLE_SILENCE_MS",
                                               "MVSTORE_IDLE_ANSWER_MS" };
};

TEST_F(ImapTest, ANewUidValidityIsReadFromScratch)
{
    // Dovecot tells an IDLE nothing of a renumbering: the watch learns of it when it next speaks
    // to the server, at the latest after a silence, here half a second.
    WatchTimesForTest quick(nullptr, "500", nullptr);
    Deliver("one", false);
    LogOn();
    Sleep(300); // the watch idles
    Ids before = FindAll(MAPI_UNREAD_ONLY);
    ASSERT_EQ(before.size(), 1u);
    std::string output;
    ASSERT_EQ(Doveadm("mailbox update -u tess --uid-validity 4242 INBOX", &output), 0) << output;
    Ids after = FindAll(MAPI_UNREAD_ONLY);
    for (int i = 0; i < 30 && (after.size() != 1 || after[0] == before[0]); i++) {
        Sleep(100);
        after = FindAll(MAPI_UNREAD_ONLY);
    }
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].compare(0, 5, "4242."), 0) << after[0];
    EXPECT_EQ(SubjectOf(after[0], MAPI_PEEK), "one");
    MapiMessage *message = nullptr;
    EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)before[0].c_str(), 0, 0, &message), (ULONG)MAPI_E_INVALID_MESSAGE);
}

// The watch reads the folder when the server tells it of a change, so that the check that first
// sees a delivery asks the server once at most (no more than a search), and no delivery is missed
// when mail comes one message after the other, or several at once.
TEST_F(ImapTest, EveryDeliveryIsSeenAndACheckAfterOneAsksTheServerOnceAtMost)
{
    LogOn();
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 0u);
    Sleep(500); // the watch's IDLE begins
    size_t before = Finished("SELECT").size();
    const size_t kDeliveries = 8;
    for (size_t i = 1; i <= kDeliveries; i++) {
        Deliver("mail " + std::to_string(i), false);
        ASSERT_EQ(FindUntil(MAPI_UNREAD_ONLY, i).size(), i) << "delivery " << i << " was missed";
    }
    auto commands = Finished("SELECT");
    EXPECT_LE(commands.size() - before, kDeliveries) << Joined(commands, before);

    // Three at once, each check at once after its delivery.
    for (size_t i = 1; i <= 3; i++) {
        Deliver("burst " + std::to_string(i), false);
        FindAll(MAPI_UNREAD_ONLY);
    }
    Ids all = FindUntil(MAPI_UNREAD_ONLY, kDeliveries + 3);
    ASSERT_EQ(all.size(), kDeliveries + 3);
    // What the watch found is read like any message.
    EXPECT_EQ(SubjectOf(all.back(), MAPI_PEEK), "burst 3");

    // A message of ours marked read stays read at every check, whenever the watch hears of it.
    EXPECT_EQ(SubjectOf(all[0], 0), "mail 1");
    Ids rest(all.begin() + 1, all.end());
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(FindAll(MAPI_UNREAD_ONLY), rest) << "check " << i;
        Sleep(50);
    }
}

// The IDLE is begun again in time (at the latest every 29 minutes; here every second), on the
// same connection; a server silent for long is asked whether it is still there, and the
// connection is given up only when it does not answer. Dovecot says "still here" every two
// minutes, so within these tests it is silent.
TEST_F(ImapTest, TheWatchRenewsItsIdleAndAsksASilentServer)
{
    struct Case {
        const char *renew, *silence;
    } cases[] = { { "1000", nullptr }, { nullptr, "700" } };
    for (const auto &c : cases) {
        WatchTimesForTest quick(c.renew, c.silence, "2000");
        size_t before = Finished("EXAMINE").size();
        LogOn();
        Sleep(4500);
        auto commands = Finished("EXAMINE");
        std::set<std::string> sessions;
        size_t idles = 0;
        for (size_t i = before; i < commands.size(); i++) {
            sessions.insert(commands[i].first);
            idles += commands[i].second.compare(0, 4, "IDLE") == 0;
        }
        EXPECT_EQ(sessions.size(), 1u) << Joined(commands, before);
        EXPECT_GE(idles, 3u) << Joined(commands, before);
        // Still watching: a delivery is seen.
        Deliver(std::string("after ") + (c.renew ? "renewals" : "questions"), false);
        EXPECT_EQ(FindUntil(MAPI_UNREAD_ONLY, 1).size(), 1u);
        if (c.silence && !sessions.empty()) {
            // A server process that no longer answers: the watch gives its connection up and
            // logs on again.
            std::string session = *sessions.begin();
            std::string pid = session.substr(session.find('<') + 1, session.find('>') - session.find('<') - 1);
            ASSERT_EQ(RunUnix("kill -STOP " + pid, dirUnix, dirWindows), 0);
            std::set<std::string> later;
            for (int i = 0; i < 60 && later.size() < 2; i++) {
                Sleep(200);
                commands = Finished("EXAMINE");
                later.clear();
                for (size_t j = before; j < commands.size(); j++)
                    later.insert(commands[j].first);
            }
            RunUnix("kill -CONT " + pid, dirUnix, dirWindows);
            EXPECT_EQ(later.size(), 2u) << Joined(commands, before);
            Deliver("after a new log-on", false);
            EXPECT_EQ(FindUntil(MAPI_UNREAD_ONLY, 2).size(), 2u);
        }
        Mapi().logoff(session, 0, 0, 0);
        session = 0;
        ASSERT_EQ(Doveadm("expunge -u tess mailbox INBOX all"), 0);
    }
}

// A session that ends while its watch is still logging on (here to a server that takes the
// connection and never says a word) ends at once.
TEST_F(ImapTest, AWatchStillLoggingOnStopsAtOnce)
{
    SOCKET silent = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, (sockaddr *)&address, sizeof address), 0);
    int size = sizeof address;
    getsockname(silent, (sockaddr *)&address, &size);
    ASSERT_EQ(listen(silent, 4), 0);
    for (Security security : { SECURITY_TLS, SECURITY_STARTTLS }) {
        Profile profile;
        profile.imap = Server("127.0.0.1", ntohs(address.sin_port), security);
        profile.folder = "INBOX";
        ImapWatch *watch = StartWatch(profile, "secret");
        ASSERT_NE(watch, nullptr);
        Sleep(300); // connected, and waiting for the server
        DWORD start = GetTickCount();
        StopWatch(watch);
        EXPECT_LT(GetTickCount() - start, 1000u) << security;
    }
    closesocket(silent);
}

// Last of the tests: Dovecot slows down every log-in from an address for a while after a wrong
// password.
TEST_F(ImapTest, PasswordIsKeptEncryptedAndAskedForWhenMissing)
{
    std::string ini = ReadTextFile(StoreIniPath());
    EXPECT_NE(ini.find("ImapPassword="), std::string::npos) << ini;
    EXPECT_EQ(ini.find("secret"), std::string::npos) << ini;
    LogOn();

    // Without a stored password the one given to MAPILogon opens the account.
    WriteIni(StoreIniPath(), "Profile Imap", { { "ImapPassword", "" } });
    LHANDLE other = 0;
    ASSERT_EQ(Mapi().logon(0, (LPSTR)kImapProfile, (LPSTR) "secret", MAPI_NEW_SESSION, 0, &other), SUCCESS_SUCCESS);
    Mapi().logoff(other, 0, 0, 0);

    // With the log-on box allowed it asks; a password the server refuses brings it back once,
    // saying why, and Cancel ends the log-on.
    std::vector<std::string> statuses;
    ASSERT_EQ(LogOnThroughBox(kImapProfile, { "guess", "secret" }, statuses, other), SUCCESS_SUCCESS);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1], "The server refused the user name or password.");
    Mapi().logoff(other, 0, 0, 0);
    DialogAnswerer cancel(IDCANCEL);
    EXPECT_EQ(Mapi().logon(0, (LPSTR)kImapProfile, (LPSTR) "", MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &other),
              (ULONG)MAPI_E_USER_ABORT);
    EXPECT_EQ(cancel.seen.size(), 1u);

    // Without the box, no password or a wrong one is one plain failure.
    for (const char *password : { "", "wrong" })
        EXPECT_EQ(Mapi().logon(0, (LPSTR)kImapProfile, (LPSTR)password, MAPI_NEW_SESSION, 0, &other),
                  (ULONG)MAPI_E_LOGIN_FAILURE)
            << password;
}

// A stored password that the server refuses: one refused log-in, the store's log-on box once,
// saying why, and on Cancel the program ends as after any failed log-on, with nothing more shown.
TEST_F(ImapTest, TheProgramWithAWrongPasswordFailsOnce)
{
    Profile profile;
    ASSERT_TRUE(FindProfile(kImapProfile, profile));
    ASSERT_TRUE(ProtectPassword("guess", profile.protectedPassword));
    ASSERT_TRUE(SaveProfile(profile, true));
    size_t failures = AuthFailures();
    Started run = StartProgram(kProgramPath, "");
    ASSERT_TRUE(run.ok);
    DWORD pid = run.info.dwProcessId;
    HWND box = WaitForWindowOf(pid, "#32770", "Mailvane Mail Store - Log On", 30000);
    ASSERT_NE(box, nullptr) << "no log-on box";
    char status[256] = "";
    GetDlgItemTextA(box, IDC_LOGON_STATUS, status, sizeof status);
    EXPECT_STREQ(status, "The server refused the user name or password.");
    EXPECT_EQ(DialogsOf(pid).size(), 1u);
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(WaitForExit(run, 20000), 0);
    EXPECT_EQ(AuthFailures(), failures + 1) << ReadTextFile(dirWindows + "\\dovecot.log");
}

// Submission as the profile says: TLS from the first byte or after STARTTLS, and in plain text
// only when the profile allows it. A server that refuses the log-in or any recipient fails the
// send at once: nothing goes out, nothing is kept in Sent, and the log-in is tried once.
TEST_F(ImapTest, SubmissionIsSecuredAndARefusalFailsTheSendOnce)
{
    struct Case {
        const char *subject;
        const char *host; // on 127.0.0.3 Exim offers no STARTTLS
        bool implicitTls; // else the port of STARTTLS
        Security security;
        bool allowPlain;
        const char *user; // Exim refuses uma: had her password been sent, its log would say so
        const char *also; // a second recipient
        ULONG expected;
        size_t refusedLogins;
    } cases[] = {
        { "implicit-tls", "localhost", true, SECURITY_TLS, false, "tess", nullptr, SUCCESS_SUCCESS, 0 },
        { "plain-allowed", "localhost", false, SECURITY_NONE, true, "tess", nullptr, SUCCESS_SUCCESS, 0 },
        { "plain-refused", "localhost", false, SECURITY_NONE, false, "uma", nullptr, (ULONG)MAPI_E_FAILURE, 0 },
        // STARTTLS asked for and not offered: no plain text, though the profile would allow it.
        { "no-starttls", "127.0.0.3", false, SECURITY_STARTTLS, true, "uma", nullptr, (ULONG)MAPI_E_FAILURE, 0 },
        { "login-refused", "localhost", true, SECURITY_TLS, false, "uma", nullptr, (ULONG)MAPI_E_LOGIN_FAILURE, 1 },
        { "recipient-refused", "localhost", false, SECURITY_STARTTLS, false, "tess", "nobody@localhost",
          (ULONG)MAPI_E_UNKNOWN_RECIPIENT, 0 },
    };
    const char *const eximLog = "exim\\mainlog";
    size_t dropped = Occurrences(eximLog, "unexpected disconnection");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subject);
        SaveServers(Server("localhost", imapsPort, SECURITY_TLS),
                    Server(c.host, c.implicitTls ? smtpsPort : smtpPort, c.security, c.user), c.allowPlain);
        size_t refused = Occurrences(eximLog, "authenticator failed");
        LogOn();
        MapiRecipDesc recipients[] = {
            { 0, MAPI_TO, (LPSTR) "Tess", (LPSTR) "SMTP:tess@localhost", 0, nullptr },
            { 0, MAPI_CC, (LPSTR)c.also, (LPSTR)c.also, 0, nullptr },
        };
        MapiMessage message = {};
        message.lpszSubject = (LPSTR)c.subject;
        message.lpszNoteText = (LPSTR) "Text";
        message.nRecipCount = c.also ? 2 : 1;
        message.lpRecips = recipients;
        EXPECT_EQ(Mapi().sendMail(session, 0, &message, 0, 0), c.expected);
        EXPECT_EQ(OccurrencesAtLeast(eximLog, "authenticator failed", refused + c.refusedLogins),
                  refused + c.refusedLogins);
        Mapi().logoff(session, 0, 0, 0);
        session = 0;
    }
    std::string inbox;
    for (int i = 0; i < 50 && (inbox.find("implicit-tls") == std::string::npos ||
                               inbox.find("plain-allowed") == std::string::npos); i++) {
        Sleep(100);
        inbox = Subjects("INBOX", "all");
    }
    std::string sent = Subjects("Sent", "all");
    for (const auto &c : cases) {
        bool gone = c.expected == SUCCESS_SUCCESS;
        EXPECT_EQ(inbox.find(c.subject) != std::string::npos, gone) << c.subject << "\n" << inbox;
        EXPECT_EQ(sent.find(c.subject) != std::string::npos, gone) << c.subject << "\n" << sent;
    }
    // Every session, refused or not, ended with QUIT (Exim has logged the last by now).
    EXPECT_EQ(Occurrences(eximLog, "unexpected disconnection"), dropped);
}

// The send form on an IMAP account (here one reached through STARTTLS): a recipient the server
// refuses brings the form back with the reason and with what was written, and nothing goes;
// corrected, the message goes, kept once.
TEST_F(ImapTest, TheSendFormComesBackWhenTheServerRefuses)
{
    SaveServers(Server("localhost", imapPort, SECURITY_STARTTLS), Server("localhost", smtpPort, SECURITY_STARTTLS),
                false);
    LogOn();
    MapiMessage message = {};
    message.lpszSubject = (LPSTR) "Through the form";
    message.lpszNoteText = (LPSTR) "Written once";
    std::vector<std::string> statuses, texts;
    {
        DialogAnswerer send(IDOK, [&](HWND box) {
            char text[256];
            GetDlgItemTextA(box, IDC_SEND_STATUS, text, sizeof text);
            statuses.push_back(text);
            GetDlgItemTextA(box, IDC_SEND_TEXT, text, sizeof text);
            texts.push_back(text);
            SetDlgItemTextA(box, IDC_SEND_TO, statuses.size() == 1 ? "nobody@localhost" : "tess@localhost");
        });
        EXPECT_EQ(Mapi().sendMail(session, 0, &message, MAPI_DIALOG, 0), SUCCESS_SUCCESS);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{ "", "The mail server refused a recipient." }));
    EXPECT_EQ(texts, (std::vector<std::string>{ "Written once", "Written once" }));
    std::string sent = Subjects("Sent", "all");
    size_t first = sent.find("Through the form");
    ASSERT_NE(first, std::string::npos) << sent;
    EXPECT_EQ(sent.find("Through the form", first + 1), std::string::npos) << sent;
    EXPECT_EQ(FindUntil(MAPI_UNREAD_ONLY, 1).size(), 1u);
}

// A server that cannot be trusted or will not encrypt, with the log-on box allowed: one box with
// the reason and a failed log-on, without asking for the password, and never plain text (the
// profile allows it, but STARTTLS was asked for).
TEST_F(ImapTest, ALogOnThatCannotBeSecuredFailsOnceWithTheReason)
{
    struct Case {
        const char *host;
        bool bare;
        Security security;
        const char *why;
    } cases[] = {
        { "127.0.0.2", false, SECURITY_TLS, "not from a trusted authority" },
        { "127.0.0.1", false, SECURITY_TLS, "for another host" },
        { "127.0.0.1", true, SECURITY_STARTTLS, "offers no encrypted connection" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        SaveServers(Server(c.host, c.bare ? barePort : imapsPort, c.security),
                    Server("localhost", smtpPort, SECURITY_STARTTLS), true);
        size_t unauthenticated = Occurrences("bare\\dovecot.log", "no auth attempts");
        size_t logins = Occurrences("bare\\dovecot.log", "Login: ");
        DialogAnswerer ok(IDOK);
        LHANDLE handle = 0;
        EXPECT_EQ(Mapi().logon(0, (LPSTR)kImapProfile, (LPSTR) "", MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &handle),
                  (ULONG)MAPI_E_LOGIN_FAILURE);
        ASSERT_EQ(ok.seen.size(), 1u);
        EXPECT_NE(ok.seen[0].text.find(c.why), std::string::npos) << ok.seen[0].text;
        if (c.bare) {
            EXPECT_EQ(OccurrencesAtLeast("bare\\dovecot.log", "no auth attempts", unauthenticated + 1),
                      unauthenticated + 1);
            EXPECT_EQ(Occurrences("bare\\dovecot.log", "Login: "), logins);
        }
    }
}

// A server without MOVE, SPECIAL-USE and LITERAL+, with UIDPLUS or without: the folders for
// deleted, draft and sent mail are found by name (case aside, or under INBOX) or made (Trash,
// the first time), a deleted message is copied and marked, and only it is expunged (with
// UIDPLUS) or nothing is; mail that another client marked deleted stays where it is.
// A server that keeps every folder under "INBOX." and refuses to make one elsewhere (it says so
// through NAMESPACE): the folders the store makes go there, so deleted mail, drafts and sent
// copies are kept rather than refused.
TEST_F(ImapTest, FoldersAreMadeUnderThePrefixTheServerKeepsThemUnder)
{
    std::string output;
    for (const char *subject : { "keep", "drop" }) {
        std::ofstream(dirWindows + "\\mail.eml", std::ios::binary) << MailText(std::string("Subject: ") + subject, "Body\r\n");
        ASSERT_EQ(Doveadm("save -u tess -m INBOX <" + dirUnix + "/mail.eml", &output, "/prefixed"), 0) << output;
    }
    SaveServers(Server("127.0.0.1", prefixedPort, SECURITY_NONE), Server("localhost", smtpPort, SECURITY_STARTTLS), true);
    Ids all;
    ASSERT_NO_FATAL_FAILURE(LogOnAndDeleteTheSecondOfTwo(all));
    EXPECT_NE(BareSubjects("INBOX.Trash", "/prefixed").find("drop"), std::string::npos);
    char id[512];
    ASSERT_NO_FATAL_FAILURE(SaveUnfinishedDraft(id));
    EXPECT_NE(BareSubjects("INBOX.Drafts", "/prefixed").find("Unfinished"), std::string::npos);
    SendKept();
    EXPECT_NE(BareSubjects("INBOX.Sent", "/prefixed").find("Kept"), std::string::npos);
}

TEST_F(ImapTest, AServerWithoutOptionalCapabilitiesKeepsOthersDeletedMail)
{
    struct Case {
        const char *host;
        bool uidplus;
    } cases[] = { { "127.0.0.1", false }, { "127.0.0.3", true } };
    std::string output;
    ASSERT_EQ(BareDoveadm("mailbox create -u tess drafts INBOX/Sent", &output), 0) << output;
    ASSERT_EQ(BareDoveadm("mailbox list -u tess", &output), 0) << output;
    ASSERT_EQ(output.find("Trash"), std::string::npos) << output;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        ASSERT_EQ(BareDoveadm("expunge -u tess mailbox '*' all", &output), 0) << output;
        for (const char *subject : { "keep", "drop", "theirs" }) {
            std::ofstream(dirWindows + "\\mail.eml", std::ios::binary)
                << MailText(std::string("Subject: ") + subject, "Body\r\n");
            ASSERT_EQ(BareDoveadm("save -u tess -m INBOX <" + dirUnix + "/mail.eml", &output), 0) << output;
        }
        ASSERT_EQ(BareDoveadm("flags add -u tess '\\Deleted' mailbox INBOX subject theirs", &output), 0) << output;
        SaveServers(Server(c.host, barePort, SECURITY_NONE), Server("localhost", smtpPort, SECURITY_STARTTLS), true);
        Ids all;
        ASSERT_NO_FATAL_FAILURE(LogOnAndDeleteTheSecondOfTwo(all));
        MapiMessage *message = nullptr;
        EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)all[1].c_str(), 0, 0, &message), (ULONG)MAPI_E_INVALID_MESSAGE);
        EXPECT_NE(BareSubjects("Trash").find("drop"), std::string::npos);
        std::string inbox = BareSubjects("INBOX");
        EXPECT_NE(inbox.find("theirs"), std::string::npos) << inbox;
        EXPECT_EQ(inbox.find("drop") != std::string::npos, !c.uidplus) << inbox;

        char id[512];
        ASSERT_NO_FATAL_FAILURE(SaveUnfinishedDraft(id));
        EXPECT_NE(BareSubjects("drafts").find("Unfinished"), std::string::npos);
        // Without UIDPLUS the server does not say which UID the draft got: it is found again.
        std::string first = id;
        MapiMessage draft = {};
        draft.lpszNoteText = (LPSTR) "More to come";
        draft.lpszSubject = (LPSTR) "Finished";
        ASSERT_EQ(Mapi().saveMail(session, 0, &draft, 0, 0, id), SUCCESS_SUCCESS);
        EXPECT_NE(first, id);
        EXPECT_EQ(SubjectOf(id, 0), "Finished");
        EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)first.c_str(), 0, 0, &message), (ULONG)MAPI_E_INVALID_MESSAGE);

        SendKept();
        EXPECT_NE(BareSubjects("INBOX/Sent").find("Kept"), std::string::npos);
        Mapi().logoff(session, 0, 0, 0);
        session = 0;
    }
    ASSERT_EQ(BareDoveadm("mailbox list -u tess", &output), 0) << output;
    output = "\n" + output;
    for (const char *made : { "\nDrafts\n", "\nSent\n" })
        EXPECT_EQ(output.find(made), std::string::npos) << output;
    // Without LITERAL+ each APPEND (two drafts and a sent copy a case) waited for the server.
    size_t appends = 0, waited = 0;
    BareAppends(appends, waited);
    EXPECT_EQ(appends, 6u);
    EXPECT_EQ(waited, appends);
}

// A path to the server that cuts every connection and then takes new ones without a word for a
// while, as a crashed server whose sockets stay open or a dead NAT mapping does, then forwards
// again: no check waits on it, both connections are back within the back-off's next step after
// it forwards, and a message delivered then is announced once.
TEST_F(ImapTest, ACutAndSilentPathHoldsNoCheckAndBothConnectionsComeBack)
{
    // Plain IMAP to 127.0.0.1: a name that also has an IPv6 address would spend part of each short
    // log-on on an address the relay does not listen on.
    CuttingRelay relay(imapPort);
    SetEnvironmentVariableA("MVSTORE_LOGON_DEADLINE_MS", "3000");
    SetEnvironmentVariableA("MVSTORE_COMMAND_DEADLINE_MS", "4000");
    struct Restore {
        ~Restore()
        {
            SetEnvironmentVariableA("MVSTORE_LOGON_DEADLINE_MS", nullptr);
            SetEnvironmentVariableA("MVSTORE_COMMAND_DEADLINE_MS", nullptr);
        }
    } restore;
    Profile profile;
    ASSERT_TRUE(FindProfile(kImapProfile, profile));
    profile.imap = Server("127.0.0.1", relay.port, SECURITY_NONE);
    profile.plainLogin = true;
    ASSERT_TRUE(SaveProfile(profile, true));
    Deliver("before", false);
    LogOn();
    Ids before = FindUntil(MAPI_UNREAD_ONLY, 1);
    ASSERT_EQ(before.size(), 1u);
    ULONGLONG started = GetTickCount64();
    while (relay.Forwarding() < 2 && GetTickCount64() - started < 10000)
        Sleep(100);
    ASSERT_EQ(relay.Forwarding(), 2) << "the session's and the watch's connections";
    Sleep(1000); // the watch logs on and idles
    ASSERT_EQ(FindAll(MAPI_UNREAD_ONLY), before);

    // Every check answers from what it has, at once, while nothing comes through.
    auto checkQuickly = [&](const Ids &expected) {
        ULONGLONG asked = GetTickCount64();
        Ids ids = FindAll(MAPI_UNREAD_ONLY);
        EXPECT_LT(GetTickCount64() - asked, 1500u);
        return ids == expected;
    };
    relay.Cut();
    for (started = GetTickCount64(); GetTickCount64() - started < 8000; Sleep(250))
        EXPECT_TRUE(checkQuickly(before));

    relay.Forward();
    started = GetTickCount64();
    while (relay.Forwarding() < 2 && GetTickCount64() - started < 15000) {
        checkQuickly(before);
        Sleep(250);
    }
    ULONGLONG back = GetTickCount64() - started;
    // The watch's log-ons that the silence swallowed fail within 3 s each; the back-off then waits
    // 2 s, 4 s: whatever step it is at, it is over within 3 + 4 s of the path being open again.
    EXPECT_EQ(relay.Forwarding(), 2);
    EXPECT_LE(back, 7000u + 2000u);

    Deliver("after", false);
    Ids after = FindUntil(MAPI_UNREAD_ONLY, 2);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], after[0]);
    EXPECT_EQ(SubjectOf(after[1], MAPI_PEEK), "after");
}
