// A profile that watches three accounts together: tess on the tests' Dovecot over TLS, ivan on
// the same server over STARTTLS, and a Maildir of the test's own; what the store did to each is
// checked with doveadm, in what Exim passed on and in the Maildir's files.
#include "app/settings.h"
#include "resources/resource.h"
#include "store/accounts/profiles.h"
#include "store/resources/store_resource.h"
#include "tests/store/mail_servers.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <fstream>

using Ids = std::vector<std::string>;

static const char kAll[] = "All";

class GatheringTest : public testing::Test {
protected:
    static std::string dirUnix, dirWindows;
    static unsigned short imapPort, imapsPort, smtpPort;
    static bool serverUp;
    std::string maildir; // Windows form
    LHANDLE session = 0;

    static void SetUpTestSuite()
    {
        std::vector<unsigned short> ports(4);
        serverUp = StartMailServers("mvgather", dirUnix, dirWindows, ports) && TrustCa(dirWindows + "\\ca.pem");
        imapPort = ports[0];
        imapsPort = ports[1];
        smtpPort = ports[2];
    }

    static void TearDownTestSuite() { StopMailServers(dirUnix, dirWindows); }

    void SetUp() override
    {
        ASSERT_TRUE(serverUp);
        std::string output;
        for (const char *user : { "tess", "ivan" })
            ASSERT_EQ(Doveadm(std::string("expunge -u ") + user + " mailbox '*' all", &output), 0) << output;
        maildir = dirWindows + "\\local";
        RemoveTree(maildir);
        for (const char *sub : { "", "\\new", "\\cur", "\\tmp" })
            CreateDirectoryA((maildir + sub).c_str(), nullptr);
        DeleteIniFile(StoreIniPath());
        ASSERT_TRUE(SaveProfile(ImapAccount("Tess", "tess", imapsPort, SECURITY_TLS), false));
        ASSERT_TRUE(SaveProfile(ImapAccount("Ivan", "ivan", imapPort, SECURITY_STARTTLS), false));
        Profile local;
        local.name = "Local";
        local.maildir = maildir;
        local.displayName = "Lou Local";
        local.address = "lou@localhost";
        ASSERT_TRUE(SaveProfile(local, false));
        Profile all;
        all.name = kAll;
        all.accounts = { "Tess", "Ivan", "Local" };
        ASSERT_TRUE(SaveProfile(all, true));
    }

    void TearDown() override
    {
        if (session)
            Mapi().logoff(session, 0, 0, 0);
    }

    static Profile ImapAccount(const char *name, const char *user, unsigned short port, Security security)
    {
        Profile profile;
        profile.name = name;
        profile.displayName = std::string(name) + " Example";
        profile.address = std::string(user) + "@localhost";
        profile.imap.host = profile.smtp.host = "localhost";
        profile.imap.port = port;
        profile.imap.security = security;
        profile.imap.user = profile.smtp.user = user;
        profile.smtp.port = smtpPort;
        profile.smtp.security = SECURITY_STARTTLS;
        profile.folder = "INBOX";
        EXPECT_TRUE(ProtectPassword("secret", profile.protectedPassword));
        return profile;
    }

    static int Doveadm(const std::string &arguments, std::string *output = nullptr)
    {
        return RunUnix("doveadm -c " + dirUnix + "/dovecot.conf " + arguments, dirUnix, dirWindows, output);
    }

    static int Servers(const char *command)
    {
        return RunUnix("sh " + std::string(kMailServersScript) + " " + dirUnix + " " + command, dirUnix, dirWindows);
    }

    // A message of that subject for an IMAP user, as the server's delivery would leave it.
    static void DeliverTo(const char *user, const std::string &subject)
    {
        std::string file = dirWindows + "\\mail.eml";
        std::ofstream(file, std::ios::binary)
            << MailText("From: Ann <ann@example.org>\nTo: " + std::string(user) +
                            "@localhost\nSubject: " + subject + "\nMessage-ID: <" + subject + "@example.org>",
                        "Body of " + subject + "\r\n");
        std::string output;
        ASSERT_EQ(Doveadm("save -u " + std::string(user) + " -m INBOX <" + dirUnix + "/mail.eml", &output), 0)
            << output;
    }

    // A message of that subject in the Maildir, delivered now.
    void DeliverLocal(const std::string &subject)
    {
        char name[64];
        snprintf(name, sizeof name, "\\new\\%lld.M1P%lu.test", (long long)time(nullptr), GetTickCount());
        std::ofstream(maildir + name, std::ios::binary)
            << MailText("From: Ann <ann@example.org>\nTo: lou@localhost\nSubject: " + subject, "Body\r\n");
    }

    static std::string Subjects(const char *user, const char *mailbox, const char *query)
    {
        std::string output;
        Doveadm(std::string("fetch -u ") + user + " hdr.subject mailbox " + mailbox + " " + query, &output);
        return output;
    }

    void LogOn(FLAGS flags = 0)
    {
        ASSERT_EQ(Mapi().logon(0, (LPSTR)kAll, (LPSTR) "", MAPI_NEW_SESSION | flags, 0, &session), SUCCESS_SUCCESS);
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

    Ids FindUntil(FLAGS flags, size_t count)
    {
        Ids ids = FindAll(flags);
        for (int i = 0; i < 50 && ids.size() != count; i++) {
            Sleep(100);
            ids = FindAll(flags);
        }
        return ids;
    }

    std::string SubjectOf(const std::string &id)
    {
        MapiMessage *message = nullptr;
        EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)id.c_str(), MAPI_PEEK | MAPI_ENVELOPE_ONLY, 0, &message),
                  SUCCESS_SUCCESS)
            << id;
        std::string subject = message && message->lpszSubject ? message->lpszSubject : "";
        if (message)
            Mapi().freeBuffer(message);
        return subject;
    }

    // The subjects of a walk, in its order.
    std::vector<std::string> SubjectsOf(const Ids &ids)
    {
        std::vector<std::string> subjects;
        for (const auto &id : ids)
            subjects.push_back(SubjectOf(id));
        return subjects;
    }

    static std::string Outbox() { return ReadTextFile(dirWindows + "\\outbox\\mbox"); }

    // The program's read box on the screen now, if any.
    static HWND ReadBoxOf(DWORD processId)
    {
        std::pair<DWORD, HWND> search(processId, nullptr);
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto &found = *(std::pair<DWORD, HWND> *)context;
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == found.first && IsWindowVisible(window) && GetDlgItem(window, IDC_READ_REPLY))
                    found.second = window;
                return found.second == nullptr;
            },
            (LPARAM)&search);
        return search.second;
    }
};

std::string GatheringTest::dirUnix, GatheringTest::dirWindows;
unsigned short GatheringTest::imapPort, GatheringTest::imapsPort, GatheringTest::smtpPort;
bool GatheringTest::serverUp;

// Mail that arrived at three accounts, a second apart, is walked as one inbox in the order it
// arrived, each ID naming its account; reading marks it read in its own account only.
TEST_F(GatheringTest, ThreeAccountsAreWalkedAsOneInboxInArrivalOrder)
{
    DeliverTo("ivan", "first");
    Sleep(1100);
    DeliverLocal("second");
    Sleep(1100);
    DeliverTo("tess", "third");
    LogOn();
    Ids unread = FindAll(MAPI_UNREAD_ONLY);
    ASSERT_EQ(unread.size(), 3u);
    EXPECT_EQ(SubjectsOf(unread), (std::vector<std::string>{ "first", "second", "third" }));
    const char *owners[] = { "<Ivan>", "<Local>", "<Tess>" };
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(unread[i].compare(0, strlen(owners[i]), owners[i]), 0) << unread[i];
        EXPECT_LT(unread[i].size(), 64u);
    }
    // The same order with MAPI_GUARANTEE_FIFO, and again from a new log-on: the IDs stay.
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY | MAPI_GUARANTEE_FIFO), unread);
    Mapi().logoff(session, 0, 0, 0);
    session = 0;
    LogOn();
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), unread);

    // New mail to one account joins the end of the walk.
    DeliverTo("tess", "fourth");
    Ids four = FindUntil(MAPI_UNREAD_ONLY, 4);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(SubjectOf(four[3]), "fourth");

    MapiMessage *read = nullptr;
    ASSERT_EQ(Mapi().readMail(session, 0, (LPSTR)unread[0].c_str(), 0, 0, &read), SUCCESS_SUCCESS);
    Mapi().freeBuffer(read);
    EXPECT_EQ(Subjects("ivan", "INBOX", "unseen"), "");
    EXPECT_NE(Subjects("tess", "INBOX", "unseen").find("third"), std::string::npos);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), Ids(four.begin() + 1, four.end()));
}

// A delete lands in the trash of the message's own account; a reply made from it leaves through
// that account's server as its owner, who keeps the copy; a new message goes from the account the
// profile sends from.
TEST_F(GatheringTest, DeleteAndReplyActOnTheAccountThatReceivedTheMessage)
{
    DeliverTo("tess", "for tess");
    DeliverTo("ivan", "for ivan");
    LogOn();
    Ids unread = FindAll(MAPI_UNREAD_ONLY);
    ASSERT_EQ(unread.size(), 2u) << testing::PrintToString(unread) << testing::PrintToString(SubjectsOf(unread));
    const std::string &ivans = unread[0].compare(0, 6, "<Ivan>") == 0 ? unread[0] : unread[1];

    MapiMessage *original = nullptr;
    ASSERT_EQ(Mapi().readMail(session, 0, (LPSTR)ivans.c_str(), MAPI_PEEK, 0, &original), SUCCESS_SUCCESS);
    MapiRecipDesc to = { 0, MAPI_TO, (LPSTR) "Ann", (LPSTR) "SMTP:ann@example.org", 0, nullptr };
    MapiMessage reply = {};
    reply.lpszSubject = (LPSTR) "RE: for ivan";
    reply.lpszNoteText = (LPSTR) "Thanks";
    reply.lpszConversationID = original->lpszConversationID;
    reply.lpszDateReceived = original->lpszDateReceived;
    reply.nRecipCount = 1;
    reply.lpRecips = &to;
    ASSERT_EQ(Mapi().sendMail(session, 0, &reply, 0, 0), SUCCESS_SUCCESS);
    Mapi().freeBuffer(original);
    LetterToAnn fresh("Fresh news", "Hello");
    ASSERT_EQ(Mapi().sendMail(session, 0, &fresh.message, 0, 0), SUCCESS_SUCCESS);

    EXPECT_NE(Subjects("ivan", "Sent", "all").find("RE: for ivan"), std::string::npos);
    EXPECT_EQ(Subjects("tess", "Sent", "all").find("RE: for ivan"), std::string::npos);
    EXPECT_NE(Subjects("tess", "Sent", "all").find("Fresh news"), std::string::npos);
    std::string outbox;
    for (int i = 0; i < 50 && outbox.find("Fresh news") == std::string::npos; i++) {
        Sleep(100);
        outbox = Outbox();
    }
    size_t replied = outbox.find("Subject: RE: for ivan"), freshly = outbox.find("Subject: Fresh news");
    ASSERT_NE(replied, std::string::npos) << outbox;
    ASSERT_NE(freshly, std::string::npos) << outbox;
    EXPECT_NE(outbox.rfind("From: Ivan Example <ivan@localhost>", replied), std::string::npos) << outbox;
    EXPECT_NE(outbox.find("From: Tess Example <tess@localhost>", replied), std::string::npos) << outbox;

    ASSERT_EQ(Mapi().deleteMail(session, 0, (LPSTR)ivans.c_str(), 0, 0), SUCCESS_SUCCESS);
    EXPECT_NE(Subjects("ivan", "Trash", "all").find("for ivan"), std::string::npos);
    EXPECT_EQ(Subjects("tess", "Trash", "all"), "");
    EXPECT_EQ(Subjects("ivan", "INBOX", "all").find("for ivan"), std::string::npos);
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 1u);
}

// With the IMAP server away for several checks, each check still answers within its bound from
// every account, the Maildir's new mail is seen at once and the server's count stays; once it is
// back, the mail delivered to it is seen.
TEST_F(GatheringTest, AServerAwayHoldsUpNoOtherAccountAndKeepsItsCount)
{
    DeliverTo("tess", "kept");
    DeliverTo("ivan", "kept too");
    LogOn();
    ASSERT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 2u);
    ASSERT_EQ(Servers("stop-imap"), 0);
    for (int check = 0; check < 3; check++) {
        if (check == 1)
            DeliverLocal("local news");
        DWORD start = GetTickCount();
        Ids ids = FindAll(MAPI_UNREAD_ONLY);
        DWORD took = GetTickCount() - start;
        EXPECT_LT(took, 1500u) << "check " << check;
        EXPECT_EQ(ids.size(), check == 0 ? 2u : 3u) << "check " << check;
    }
    ASSERT_EQ(Servers("start-imap"), 0);
    Sleep(1100); // arrivals are told in whole seconds
    DeliverTo("ivan", "after");
    Ids after;
    for (int i = 0; i < 100 && after.size() != 4; i++) {
        Sleep(200);
        after = FindAll(MAPI_UNREAD_ONLY);
    }
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(SubjectOf(after[3]), "after") << testing::PrintToString(after);
}

// A log-on while the IMAP server is away opens the Maildir; the server's accounts are tried again
// later, and their mail joins the walk once they are signed in to.
TEST_F(GatheringTest, AccountsAwayAtLogOnAreSignedInToOnceTheirServerIsBack)
{
    DeliverTo("tess", "waiting");
    Sleep(1100);
    DeliverLocal("here");
    ASSERT_EQ(Servers("stop-imap"), 0);
    LogOn();
    EXPECT_EQ(ProfileState("Tess"), "NotReached");
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 1u);
    ASSERT_EQ(Servers("start-imap"), 0);
    Ids later;
    for (int i = 0; i < 150 && later.size() != 2; i++) {
        Sleep(100);
        later = FindAll(MAPI_UNREAD_ONLY);
    }
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(SubjectsOf(later), (std::vector<std::string>{ "waiting", "here" }));
    EXPECT_EQ(ProfileState("Tess"), "SignedIn");
}

// A profile that names itself, a profile that does not exist, or another profile of several
// accounts is refused at once, with its reason when a window may be shown.
TEST_F(GatheringTest, AProfileThatCannotBeOpenedIsRefusedWithItsReason)
{
    struct Case {
        std::vector<std::string> accounts;
        const char *reason;
    } cases[] = {
        { { "Tess", "Bad" }, "The profile Bad names itself among its accounts." },
        { { "Tess", "Nobody" }, "The profile Bad names the account Nobody, but there is no profile of that name." },
        { { "Tess", kAll }, "The profile Bad names All, which watches several accounts itself. Name the accounts "
                            "themselves instead." },
    };
    for (const auto &test : cases) {
        Profile bad;
        bad.name = "Bad";
        bad.accounts = test.accounts;
        ASSERT_TRUE(SaveProfile(bad, false));
        LHANDLE handle = 0;
        DWORD start = GetTickCount();
        EXPECT_EQ(Mapi().logon(0, (LPSTR) "Bad", (LPSTR) "", MAPI_NEW_SESSION, 0, &handle), (ULONG)MAPI_E_LOGIN_FAILURE);
        EXPECT_LT(GetTickCount() - start, 2000u);
        DialogAnswerer answer(IDOK);
        EXPECT_EQ(Mapi().logon(0, (LPSTR) "Bad", (LPSTR) "", MAPI_NEW_SESSION | MAPI_LOGON_UI, 0, &handle),
                  (ULONG)MAPI_E_LOGIN_FAILURE);
        ASSERT_EQ(answer.seen.size(), 1u);
        EXPECT_EQ(answer.seen[0].caption, "Mail log-on");
        EXPECT_EQ(answer.seen[0].text, test.reason);
    }
}

// A refused password of one account is asked for once, for that account alone; the others are
// signed in to all the same, and the account's state says why it is missing.
TEST_F(GatheringTest, AWrongPasswordOfOneAccountIsAskedForOnce)
{
    Profile ivan;
    ASSERT_TRUE(FindProfile("Ivan", ivan));
    ASSERT_TRUE(ProtectPassword("guess", ivan.protectedPassword));
    ASSERT_TRUE(SaveProfile(ivan, false));
    DeliverTo("tess", "still seen");
    std::vector<std::string> asked;
    DialogAnswerer answer(IDCANCEL, [&](HWND box) { asked.push_back(ItemText(box, IDC_LOGON_PROFILE)); });
    LogOn(MAPI_LOGON_UI);
    EXPECT_EQ(asked, std::vector<std::string>{ "Ivan" });
    EXPECT_EQ(ProfileState("Ivan"), "WrongPassword");
    EXPECT_EQ(ProfileState("Tess"), "SignedIn");
    Ids unread = FindAll(MAPI_UNREAD_ONLY);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(SubjectOf(unread[0]), "still seen");
}

// The program counts the three accounts' new mail together and announces the sum; its read walk
// then shows the messages in the order they arrived, each box saying whose mail it is.
TEST_F(GatheringTest, TheProgramAnnouncesTheMailOfEveryAccountTogether)
{
    DeliverTo("ivan", "first");
    Sleep(1100);
    DeliverLocal("second");
    Sleep(1100);
    DeliverTo("tess", "third");
    Started run = StartProgram(kProgramPath, ""); // no profile named: the default, All
    ASSERT_TRUE(run.ok);
    DWORD pid = run.info.dwProcessId;
    ExpectNoticeCount(run, 3);
    HWND notice = WaitForWindowOf(pid, "#32770", nullptr, 1000);
    ASSERT_NE(notice, nullptr);
    PostMessageA(notice, WM_COMMAND, IDC_ZURADE_READ, 0);
    const char *subjects[] = { "first", "second", "third" }, *accounts[] = { "Ivan", "Local", "Tess" };
    for (int i = 0; i < 3; i++) {
        HWND box = nullptr;
        std::string text;
        ASSERT_TRUE(PumpUntil(
            [&] {
                box = ReadBoxOf(pid);
                text = box ? ItemText(box, IDC_READ_TEXT) : "";
                return text.find(subjects[i]) != std::string::npos;
            },
            20000))
            << "message " << i << " not shown: " << text;
        char caption[256] = "";
        GetWindowTextA(box, caption, sizeof caption);
        EXPECT_NE(strstr(caption, accounts[i]), nullptr) << caption;
        PostMessageA(box, WM_COMMAND, IDOK, 0); // Next
    }
    WaitForExit(run, 0);
    EXPECT_EQ(Subjects("ivan", "INBOX", "unseen"), "");
    EXPECT_EQ(Subjects("tess", "INBOX", "unseen"), "");
}
