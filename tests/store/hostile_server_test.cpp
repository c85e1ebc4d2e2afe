// Servers that keep the store waiting on purpose (tests/store/hostile_server.h). Each Simple MAPI
// call returns within its bound with a failure that loses nothing, and the next call after the
// server behaves again works.
#include "tests/store/hostile_server.h"

#include "app/app_state.h"
#include "store/accounts/profiles.h"
#include "store/imap/imap_arrivals.h"
#include "store/resources/store_resource.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

const char kHostileProfile[] = "Hostile";
// The deadlines the store is given here (a person's are 15 s for a log-on and 30 s for a command).
const char kLogOnDeadline[] = "3000";
const char kCommandDeadline[] = "4000";
// A call must end within its deadline and this much more (a loaded machine under Wine).
const ULONGLONG SLACK_MS = 3000;

class HostileServerTest : public testing::Test {
protected:
    HostileServer imap{ false };
    HostileServer submission{ true };
    LHANDLE session = 0;

    void SetUp() override
    {
        ASSERT_NE(Mapi().logon, nullptr) << "MAPI32.DLL not loaded";
        SetEnvironmentVariableA("MVSTORE_LOGON_DEADLINE_MS", kLogOnDeadline);
        SetEnvironmentVariableA("MVSTORE_COMMAND_DEADLINE_MS", kCommandDeadline);
        Profile profile;
        profile.name = kHostileProfile;
        profile.displayName = kOwnerName;
        profile.address = "tess@localhost";
        profile.imap.host = profile.smtp.host = "127.0.0.1";
        profile.imap.port = imap.port;
        profile.smtp.port = submission.port;
        profile.imap.security = profile.smtp.security = SECURITY_NONE;
        profile.imap.user = "tess";
        profile.folder = "INBOX";
        profile.plainLogin = true;
        ASSERT_TRUE(ProtectPassword("secret", profile.protectedPassword));
        DeleteIniFile(StoreIniPath());
        ASSERT_TRUE(SaveProfile(profile, true));
    }

    void TearDown() override
    {
        if (session)
            Mapi().logoff(session, 0, 0, 0);
        SetEnvironmentVariableA("MVSTORE_LOGON_DEADLINE_MS", nullptr);
        SetEnvironmentVariableA("MVSTORE_COMMAND_DEADLINE_MS", nullptr);
    }

    ULONG LogOn() { return Mapi().logon(0, (LPSTR)kHostileProfile, nullptr, 0, 0, &session); }

    ULONG FindFirst(std::string &id)
    {
        char found[512] = "";
        ULONG result = Mapi().findNext(session, 0, nullptr, (LPSTR) "", MAPI_UNREAD_ONLY, 0, found);
        id = found;
        return result;
    }

    ULONG Read(const std::string &id)
    {
        lpMapiMessage message = nullptr;
        ULONG result = Mapi().readMail(session, 0, (LPSTR)id.c_str(), MAPI_PEEK, 0, &message);
        if (message)
            Mapi().freeBuffer(message);
        return result;
    }

    ULONG Send()
    {
        LetterToAnn letter("Out", "Text");
        return Mapi().sendMail(session, 0, &letter.message, 0, 0);
    }
};

// Runs the call and says how long it took, in milliseconds.
template <class Call> ULONGLONG Timed(Call call, ULONG &result)
{
    ULONGLONG started = GetTickCount64();
    result = call();
    return GetTickCount64() - started;
}

ULONGLONG Ms(const char *text)
{
    return strtoul(text, nullptr, 10);
}

} // namespace

TEST_F(HostileServerTest, EveryCallEndsWithinItsBoundAndTheNextOneWorks)
{
    enum Call { LOG_ON, CHECK, READ, SEND };
    const struct {
        const char *what;
        Fault fault;
        Call call;
        ULONGLONG bound; // milliseconds
        std::vector<ULONG> results;
    } cases[] = {
        { "a greeting that never ends", DRIP_GREETING, LOG_ON, Ms(kLogOnDeadline) + SLACK_MS,
          { MAPI_E_LOGIN_FAILURE, MAPI_E_FAILURE } },
        { "an answer to LOGIN that never ends", DRIP_LOGIN_ANSWER, LOG_ON, Ms(kLogOnDeadline) + SLACK_MS,
          { MAPI_E_LOGIN_FAILURE, MAPI_E_FAILURE } },
        // The check answers from what it has: the one unread message of the log-on.
        { "a search that is never answered", SILENT_SEARCH, CHECK, 1000 + SLACK_MS / 2, { SUCCESS_SUCCESS } },
        { "a message that comes a byte at a time", DRIP_FETCH, READ, Ms(kCommandDeadline) + SLACK_MS,
          { MAPI_E_FAILURE } },
        { "an SMTP greeting that never ends", DRIP_SMTP_GREETING, SEND, Ms(kLogOnDeadline) + SLACK_MS,
          { MAPI_E_FAILURE } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        imap.fault = submission.fault = BEHAVE;
        imap.searches = 0;
        imap.unreadUid = 1;
        if (session)
            Mapi().logoff(session, 0, 0, 0);
        session = 0;
        std::string id;
        if (c.call != LOG_ON) {
            ASSERT_EQ(LogOn(), SUCCESS_SUCCESS);
            ASSERT_EQ(FindFirst(id), SUCCESS_SUCCESS);
        }
        submission.fault = c.call == SEND ? c.fault : BEHAVE;
        imap.fault = c.call == SEND ? BEHAVE : c.fault;
        auto call = [&]() -> ULONG {
            switch (c.call) {
            case LOG_ON:
                return LogOn();
            case CHECK: {
                std::string found;
                ULONG result = FindFirst(found);
                return result == SUCCESS_SUCCESS && found != id ? MAPI_E_NO_MESSAGES : result;
            }
            case READ:
                return Read(id);
            case SEND:
                return Send();
            }
            return 0;
        };
        // A check is asked again and again while the server keeps its search unanswered.
        for (int round = 0; round < (c.call == CHECK ? 4 : 1); round++) {
            ULONG result;
            ULONGLONG took = Timed(call, result);
            EXPECT_LE(took, c.bound) << "round " << round;
            EXPECT_NE(std::find(c.results.begin(), c.results.end(), result), c.results.end()) << result;
        }
        // The server behaves again: the same call works, and a check sees the folder as it is now.
        imap.fault = submission.fault = BEHAVE;
        if (c.call == CHECK) {
            imap.unreadUid = 2;
            id = "7.2";
        }
        ULONG again = MAPI_E_FAILURE;
        for (int attempt = 0; attempt < 40 && again != SUCCESS_SUCCESS; attempt++) {
            if (attempt)
                Sleep(250);
            again = call();
        }
        EXPECT_EQ(again, SUCCESS_SUCCESS);
    }
}

// The program logs on from its window's thread. Against a server that drips its greeting, the
// window answers all through the log-on, which ends with its reason.
TEST_F(HostileServerTest, TheProgramsWindowAnswersWhileItsLogOnWaits)
{
    // Inherited by the program: a log-on long enough to look at, short enough to wait for.
    SetEnvironmentVariableA("MVSTORE_LOGON_DEADLINE_MS", "8000");
    imap.fault = DRIP_GREETING;
    Started run = StartProgram(kProgramPath, ""); // the default profile: the hostile server's
    ASSERT_TRUE(run.ok);
    HWND window = WaitForWindowOf(run.info.dwProcessId, MAIN_CLASS_NAME, nullptr, 20000);
    ASSERT_NE(window, nullptr);
    ULONGLONG started = GetTickCount64();
    while (imap.connections == 0 && GetTickCount64() - started < 20000)
        Sleep(50);
    ASSERT_GT(imap.connections, 0) << "the program did not log on";
    // Well inside the log-on's time, with the server dripping all along.
    for (started = GetTickCount64(); GetTickCount64() - started < 4000; Sleep(200)) {
        DWORD_PTR answer = 0;
        ULONGLONG asked = GetTickCount64();
        EXPECT_NE(SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer), 0);
        EXPECT_LT(GetTickCount64() - asked, 2000u);
    }
    // The log-on fails with its reason, shown once; a program whose first log-on failed ends.
    HWND box = WaitForWindowOf(run.info.dwProcessId, "#32770", nullptr, 20000);
    ASSERT_NE(box, nullptr) << "no reason shown";
    SeenDialog seen = DescribeDialog(box);
    std::string shown = seen.text;
    for (const auto &text : seen.controlTexts)
        shown += "\n" + text;
    EXPECT_NE(shown.find("did not answer within 8 s"), std::string::npos) << shown;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WaitForExit(run, 30000), 0);
}

// Presses Cancel in the store's wait box once it shows: the box runs no dialog loop of its own
// that a DialogAnswerer could reach, so another thread looks for it.
class WaitBoxCanceller {
public:
    WaitBoxCanceller()
    {
        thread = std::thread([this] {
            while (!stop) {
                HWND box = FindWindowA("#32770", "Mailvane Mail Store");
                DWORD owner = 0;
                if (box && GetWindowThreadProcessId(box, &owner) && owner == GetCurrentProcessId()) {
                    char text[256] = "";
                    GetDlgItemTextA(box, IDC_WAIT_TEXT, text, sizeof text);
                    shown.push_back(text);
                    pressed = GetTickCount64();
                    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
                    return;
                }
                Sleep(50);
            }
        });
    }
    ~WaitBoxCanceller() { Join(); }
    // Ends the looking; what it saw may be read after.
    void Join()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    std::vector<std::string> shown; // what the box said
    ULONGLONG pressed = 0;

private:
    std::atomic<bool> stop{ false };
    std::thread thread;
};

// A read or a send that a person started, which the server holds up: after a moment a box says
// what they wait for, and its Cancel ends the wait at once. A cancelled send brings the form back
// with what was written.
TEST_F(HostileServerTest, AWaitAPersonStartedSaysSoAndCanBeCancelled)
{
    ASSERT_EQ(LogOn(), SUCCESS_SUCCESS);
    std::string id;
    ASSERT_EQ(FindFirst(id), SUCCESS_SUCCESS);
    HWND owner = CreateWindowA("STATIC", "Owner", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);

    imap.fault = DRIP_FETCH;
    {
        WaitBoxCanceller cancel;
        lpMapiMessage message = nullptr;
        EXPECT_EQ(Mapi().readMail(session, (ULONG_PTR)owner, (LPSTR)id.c_str(), MAPI_PEEK, 0, &message),
                  (ULONG)MAPI_E_USER_ABORT);
        cancel.Join();
        ASSERT_NE(cancel.pressed, 0u) << "no wait box";
        EXPECT_LT(GetTickCount64() - cancel.pressed, 1000u) << "the command's own deadline is " << kCommandDeadline;
        EXPECT_EQ(cancel.shown, std::vector<std::string>{ "Reading the message from the mail server..." });
    }
    EXPECT_TRUE(IsWindowEnabled(owner));

    imap.fault = BEHAVE;
    submission.fault = DRIP_SMTP_GREETING;
    MapiMessage message = {};
    message.lpszSubject = (LPSTR) "Held up";
    message.lpszNoteText = (LPSTR) "Written once";
    std::vector<std::string> texts, statuses;
    auto textOf = [](HWND dialog, int control) {
        char text[256] = "";
        GetDlgItemTextA(dialog, control, text, sizeof text);
        return std::string(text);
    };
    {
        WaitBoxCanceller cancel;
        DialogAnswerer answers({
            { IDOK, [&](HWND form) { SetDlgItemTextA(form, IDC_SEND_TO, "ann@example.org"); } },
            { IDCANCEL,
              [&](HWND form) {
                  statuses.push_back(textOf(form, IDC_SEND_STATUS));
                  texts.push_back(textOf(form, IDC_SEND_TEXT));
              } },
        });
        EXPECT_EQ(Mapi().sendMail(session, (ULONG_PTR)owner, &message, MAPI_DIALOG, 0), (ULONG)MAPI_E_USER_ABORT);
        cancel.Join();
        EXPECT_EQ(cancel.shown, std::vector<std::string>{ "Sending the message..." });
    }
    EXPECT_EQ(statuses, std::vector<std::string>{ "The sending was cancelled: the message has not gone." });
    EXPECT_EQ(texts, std::vector<std::string>{ "Written once" });
    DestroyWindow(owner);
}

// What a server says to the person ([ALERT], RFC 3501) is shown to them: at the log-on, and what
// comes later at the next call that may show a window; each text once a session. A folder the
// store makes for deleted mail is made with its use where the server allows (RFC 6154).
TEST_F(HostileServerTest, AlertsAreShownOnceAndFoldersAreMadeWithTheirUse)
{
    imap.moreCapabilities = "CREATE-SPECIAL-USE";
    imap.loginAlert = "The mailbox moves on Sunday.";
    imap.fetchAlert = "Your mailbox is nearly full.";
    HWND owner = CreateWindowA("STATIC", "Owner", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    std::vector<std::string> shown;
    {
        DialogAnswerer ok(IDOK);
        ASSERT_EQ(Mapi().logon((ULONG_PTR)owner, (LPSTR)kHostileProfile, nullptr, MAPI_LOGON_UI, 0, &session),
                  SUCCESS_SUCCESS);
        std::string id;
        ASSERT_EQ(FindFirst(id), SUCCESS_SUCCESS);
        for (int read = 0; read < 2; read++) {
            lpMapiMessage message = nullptr;
            EXPECT_EQ(Mapi().readMail(session, (ULONG_PTR)owner, (LPSTR)id.c_str(), MAPI_PEEK, 0, &message),
                      SUCCESS_SUCCESS);
            Mapi().freeBuffer(message);
        }
        EXPECT_EQ(Mapi().deleteMail(session, 0, (LPSTR)id.c_str(), 0, 0), SUCCESS_SUCCESS);
        for (const auto &seen : ok.seen)
            shown.push_back(seen.text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{ "The mailbox moves on Sunday.", "Your mailbox is nearly full." }));
    std::vector<std::string> commands = imap.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "CREATE \"Trash\" (USE (\\Trash))"), commands.end());
    DestroyWindow(owner);
}

// New mail is known within seconds whether the server tells of it in the middle of an IDLE or
// only when the IDLE ends; a server that has told once is no longer asked every few seconds.
TEST_F(HostileServerTest, NewMailIsKnownWithinSecondsWhetherTheServerPushesItOrNot)
{
    const DWORD LAZY_MS = 2000; // a person's watch begins its IDLE again every 20 s
    SetEnvironmentVariableA("MVSTORE_IDLE_LAZY_MS", std::to_string(LAZY_MS).c_str());
    struct Restore {
        ~Restore() { SetEnvironmentVariableA("MVSTORE_IDLE_LAZY_MS", nullptr); }
    } restore;
    imap.moreCapabilities = "IDLE";
    for (bool pushes : { false, true }) {
        SCOPED_TRACE(pushes ? "a server that pushes" : "a server that tells only when the IDLE ends");
        imap.pushes = pushes;
        imap.unreadUid = 1;
        if (session)
            Mapi().logoff(session, 0, 0, 0);
        session = 0;
        ASSERT_EQ(LogOn(), SUCCESS_SUCCESS);
        ULONGLONG started = GetTickCount64();
        for (int idles = imap.idles; imap.idles == idles && GetTickCount64() - started < 5000;)
            Sleep(50);
        std::string id;
        ASSERT_EQ(FindFirst(id), SUCCESS_SUCCESS);
        ASSERT_EQ(id, "7.1");

        imap.unreadUid = 2; // delivered
        ULONGLONG delivered = GetTickCount64();
        while (FindFirst(id) == SUCCESS_SUCCESS && id != "7.2" && GetTickCount64() - delivered < 10000)
            Sleep(100);
        EXPECT_EQ(id, "7.2");
        EXPECT_LE(GetTickCount64() - delivered, pushes ? 2000u : LAZY_MS + 2000u);

        // Nothing changes for three renewal times: the lazy server's IDLE is begun again each
        // time, the pushing server's is left alone.
        int idles = imap.idles;
        Sleep(3 * LAZY_MS + LAZY_MS / 2);
        if (pushes)
            EXPECT_LE(imap.idles - idles, 1);
        else
            EXPECT_GE(imap.idles - idles, 3);
    }
}

// A server's answer to a FETCH of arrival times is believed only for the UIDs asked for, however
// much else it says; what it leaves unanswered is unknown and not asked again; the times kept are
// those of the UIDs a reading found, and known ones are not asked for.
TEST_F(HostileServerTest, ArrivalTimesAreTakenOnlyAsAskedFor)
{
    imap.fault = WILD_ARRIVALS;
    ImapConnection connection;
    Profile profile;
    ASSERT_TRUE(FindProfile(kHostileProfile, profile));
    ASSERT_EQ(ImapLogOn(connection, profile.imap, "secret", true), LOGON_DONE) << connection.error;
    ASSERT_EQ(ImapCommand(connection, "EXAMINE INBOX", nullptr), IMAP_OK);
    const long long kArrived = 1689588000; // 17-Jul-2023 10:00:00 +0000
    struct Case {
        std::vector<unsigned long> uids;
        ImapArrivals known;
        const char *asked; // "" for no request
    } cases[] = {
        { { 1, 2 }, { { 1, kArrived }, { 2, 0 } }, "UID FETCH 1:2 (INTERNALDATE)" },
        { { 1, 2, 5 }, { { 1, kArrived }, { 2, 0 }, { 5, kArrived } }, "UID FETCH 5 (INTERNALDATE)" },
        { { 5 }, { { 5, kArrived } }, "" },
    };
    ImapArrivals arrivals;
    for (const auto &c : cases) {
        size_t before = imap.Commands().size();
        EXPECT_EQ(ImapLearnArrivals(connection, c.uids, arrivals), IMAP_OK);
        EXPECT_EQ(arrivals, c.known) << c.asked;
        std::vector<std::string> commands = imap.Commands();
        std::vector<std::string> asked(commands.begin() + before, commands.end());
        EXPECT_EQ(asked, *c.asked ? std::vector<std::string>{ c.asked } : std::vector<std::string>{});
    }
}

// A read of the envelope alone fetches the header alone, not the message with its attachments.
TEST_F(HostileServerTest, AnEnvelopeIsReadFromTheHeaderAlone)
{
    ASSERT_EQ(LogOn(), SUCCESS_SUCCESS);
    std::string id;
    ASSERT_EQ(FindFirst(id), SUCCESS_SUCCESS);
    lpMapiMessage message = nullptr;
    ASSERT_EQ(Mapi().readMail(session, 0, (LPSTR)id.c_str(), MAPI_PEEK | MAPI_ENVELOPE_ONLY, 0, &message),
              SUCCESS_SUCCESS);
    EXPECT_STREQ(message->lpszSubject, "Hello");
    ASSERT_NE(message->lpOriginator, nullptr);
    EXPECT_STREQ(message->lpOriginator->lpszAddress, "SMTP:ann@example.org");
    Mapi().freeBuffer(message);
    std::vector<std::string> fetches;
    for (const auto &command : imap.Commands())
        if (command.rfind("UID FETCH", 0) == 0 && command.find("BODY") != std::string::npos)
            fetches.push_back(command.substr(command.find('(')));
    EXPECT_EQ(fetches, std::vector<std::string>{ "(UID FLAGS INTERNALDATE BODY.PEEK[HEADER])" });
}
