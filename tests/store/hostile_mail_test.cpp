// Mail as a hostile sender and a faulty disk make it, read through MAPI32.DLL: reads stay linear
// in the size of the message, attachment names stay plain names, and every message the store
// lists can be read and marked read, or the read says why not.
#include "tests/store/hostile_shapes.h"
#include "tests/store/store_fixture.h"

#include <string.h>

#include <algorithm>

using Ids = std::vector<std::string>;

class HostileMailTest : public StoreTest {
protected:
    std::string ScratchUnix() const { return unixRoot + "/tmp"; }
    std::string ScratchWindows() const { return root + "\\tmp"; }
    int Shell(const std::string &command) { return RunUnix(command, ScratchUnix(), ScratchWindows()); }
    void TearDown() override
    {
        // Names that Win32 cannot remove, pipes and links go from the Unix side.
        Shell("rm -rf " + unixRoot + "/new " + unixRoot + "/cur");
        StoreTest::TearDown();
    }
};

namespace {

struct TimedRead {
    LHANDLE session;
    std::string id;
    ULONG result;
    MapiMessage *message;
};

DWORD WINAPI ReadOnThread(void *parameter)
{
    TimedRead *read = (TimedRead *)parameter;
    read->result = Mapi().readMail(read->session, 0, (LPSTR)read->id.c_str(), MAPI_PEEK, 0, &read->message);
    return 0;
}

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// Seconds that one read took, the best of three. A read still running after the time-out
// ends the whole run: the store holds its lock, nothing else could go on.
double SecondsToRead(LHANDLE session, const std::string &id, const char *what)
{
    const DWORD kTimeOutMs = 60000;
    double best = 1e9;
    for (int run = 0; run < 3; run++) {
        TimedRead read = { session, id, (ULONG)-1, nullptr };
        double start = Now();
        HANDLE thread = CreateThread(nullptr, 0, ReadOnThread, &read, 0, nullptr);
        if (WaitForSingleObject(thread, kTimeOutMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << what << ": the read did not end within " << kTimeOutMs / 1000 << " s";
            fflush(stdout);
            ExitProcess(3);
        }
        best = std::min(best, Now() - start);
        CloseHandle(thread);
        EXPECT_EQ(read.result, SUCCESS_SUCCESS) << what;
        if (read.message) {
            for (ULONG i = 0; i < read.message->nFileCount; i++)
                DeleteFileA(read.message->lpFiles[i].lpszPathName);
            Mapi().freeBuffer(read.message);
        }
    }
    return best;
}

} // namespace

TEST_F(HostileMailTest, EveryShapeReadsInTimeLinearInItsSize)
{
    const size_t kSize = 1024 * 1024;
    std::vector<HostileShape> shapes = HostileShapes(kSize);
    Put("cur", "1700000000.M0P1.host:2,S", PlainMessage(kSize));
    for (size_t i = 0; i < shapes.size(); i++)
        Put("cur", "17000000" + std::to_string(10 + i) + ".M1P1.host:2,S", shapes[i].text);
    LogOn();
    Ids ids = FindAll(0);
    ASSERT_EQ(ids.size(), shapes.size() + 1);
    double plain = SecondsToRead(session, ids[0], "a plain message");
    // A search restarting at each candidate takes minutes at this size, against a fraction of a
    // second for the plain message; the bound leaves room for a busy machine, the benchmark
    // holds the real goal.
    for (size_t i = 0; i < shapes.size(); i++) {
        double seconds = SecondsToRead(session, ids[i + 1], shapes[i].what);
        EXPECT_LT(seconds, 30 * plain + 0.05) << shapes[i].what << ": " << seconds << " s against " << plain << " s";
    }
}

TEST_F(HostileMailTest, AttachmentNamesArePlainFileNames)
{
    struct Case {
        const char *disposition; // what the sender wrote
        const char *expected;
    } cases[] = {
        { "filename=\"..\\\\..\\\\windows\\\\x.exe\"", "x.exe" },
        { "filename=\"C:\\\\x.exe\"", "x.exe" },
        { "filename=\"/etc/passwd\"", "passwd" },
        { "filename=\"=?utf-8?q?..=5C..=5Cevil.exe?=\"", "evil.exe" },
        { "filename*=utf-8''..%2F..%2Fup.txt", "up.txt" },
        // Header text shows CR and LF as blanks; what else is a control character goes.
        { "filename=\"=?utf-8?q?a=0D=0Ab=1B=07.txt?=\"", "a  b__.txt" },
        { "filename=\"a<b>c|d?e*f.txt\"", "a_b_c_d_e_f.txt" },
        { "filename=\"CON.txt\"", "_CON.txt" },
        { "filename=\"..\"", "attachment" },
        { "filename=\"notes. . \"", "notes" },
    };
    std::string body;
    for (const auto &c : cases)
        body += std::string("--b\r\nContent-Disposition: attachment; ") + c.disposition + "\r\n\r\nx\r\n";
    std::string longName = std::string(300, 'n') + ".pdf";
    body += "--b\r\nContent-Disposition: attachment; filename=\"" + longName + "\"\r\n\r\nx\r\n--b--\r\n";
    Put("cur", "1700000001.M1P1.host:2,S", MailText("Subject: names\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b", body));
    LogOn();
    MapiMessage *m = ReadOk("1700000001.M1P1.host", MAPI_PEEK);
    ASSERT_NE(m, nullptr);
    const size_t count = sizeof cases / sizeof cases[0];
    ASSERT_EQ(m->nFileCount, count + 1);
    for (size_t i = 0; i < count; i++)
        EXPECT_STREQ(m->lpFiles[i].lpszFileName, cases[i].expected) << cases[i].disposition;
    EXPECT_STREQ(m->lpFiles[count].lpszFileName, (std::string(251, 'n') + ".pdf").c_str());
    for (ULONG i = 0; i < m->nFileCount; i++)
        DeleteFileA(m->lpFiles[i].lpszPathName);
    Mapi().freeBuffer(m);
}

TEST_F(HostileMailTest, PartsBeyondTheLimitAreNamedInTheText)
{
    std::string body = "--b\r\nContent-Type: text/plain\r\n\r\nHello.\r\n";
    for (int i = 0; i < 1500; i++)
        body += "--b\r\nContent-Disposition: attachment; filename=f" + std::to_string(i) + ".txt\r\n\r\nx\r\n";
    body += "--b--\r\n";
    Put("cur", "1700000001.M1P1.host:2,S", MailText("Subject: many\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b", body));
    LogOn();
    MapiMessage *m = ReadOk("1700000001.M1P1.host", MAPI_PEEK | MAPI_SUPPRESS_ATTACH);
    ASSERT_NE(m, nullptr);
    // The whole message and its text part count as two parts of the thousand read.
    EXPECT_STREQ(m->lpszNoteText,
                 "Hello.\r\n\r\n[502 more parts of this message were left out: a message is read up to 1000 parts.]");
    Mapi().freeBuffer(m);
}

TEST_F(HostileMailTest, NamesWin32CannotOpenAreReadAndMarkedRead)
{
    // Unix names with characters a Windows name cannot hold, trailing dots and blanks, and
    // names with no room left for the flags a read adds.
    const char *const names[] = { "1700000001.M1P1.a\\134b",  "1700000002.M1P1.a\\052b", "1700000003.M1P1.a\\077b",
                                  "1700000004.M1P1.a\\074b>c", "1700000005.M1P1.a|b\\042c", "1700000006.M1P1.a\\001b",
                                  "1700000007.M1P1.trail.",   "1700000008.M1P1.trail ",   "1700000009.M1P1.x:2,S." };
    std::string script = "cd " + unixRoot + "/new && ";
    for (const char *name : names)
        script += "printf 'Subject: odd\\n\\nbody\\n' > \"$(printf '" + std::string(name) + "')\" && ";
    for (size_t length : { 240, 246, 250, 255 }) {
        std::string name = "1700000100." + std::string(length - 11, 'L');
        script += "printf 'Subject: long\\n\\nbody\\n' > " + name + " && ";
        script += "printf 'Subject: long\\n\\nbody\\n' > ../cur/" + name.substr(0, length - 3) + ":2, && ";
    }
    ASSERT_EQ(Shell(script + "true"), 0);
    const size_t total = sizeof names / sizeof names[0] + 8;
    LogOn();
    Ids ids = FindAll(MAPI_UNREAD_ONLY);
    ASSERT_EQ(ids.size(), total);
    for (const auto &id : ids) {
        MapiMessage *m = ReadOk(id, 0);
        ASSERT_NE(m, nullptr) << id;
        EXPECT_STREQ(m->lpszNoteText, "body\r\n") << id;
        Mapi().freeBuffer(m);
    }
    // Each is read now, and stays so: in cur/ with the S flag, none lost.
    EXPECT_TRUE(FindAll(MAPI_UNREAD_ONLY).empty());
    EXPECT_EQ(FindAll(0).size(), total);
    EXPECT_TRUE(Names("new").empty());
    for (const auto &name : Names("cur"))
        EXPECT_NE(name.find(":2,S"), std::string::npos) << name;
}

TEST_F(HostileMailTest, FilesThatAreNoMessagesFailTheirReads)
{
    struct Case {
        const char *what, *make;
        ULONG result;
    } cases[] = {
        { "a pipe", "mkfifo 1700000001.M1P1.fifo", (ULONG)MAPI_E_FAILURE },
        { "a link to an endless device", "ln -s /dev/zero 1700000002.M1P1.zero", (ULONG)MAPI_E_FAILURE },
        { "a message above 64 MiB", "truncate -s 65M 1700000003.M1P1.huge", (ULONG)MAPI_E_TEXT_TOO_LARGE },
        { "a message of 64 MiB", "truncate -s 64M 1700000004.M1P1.limit", (ULONG)SUCCESS_SUCCESS },
    };
    std::string script = "cd " + unixRoot + "/new";
    for (const auto &c : cases)
        script += std::string(" && ") + c.make;
    ASSERT_EQ(Shell(script), 0);
    LogOn();
    Ids ids = FindAll(0);
    ASSERT_EQ(ids.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < ids.size(); i++) {
        MapiMessage *m = nullptr;
        EXPECT_EQ(Mapi().readMail(session, 0, (LPSTR)ids[i].c_str(), 0, 0, &m), cases[i].result) << cases[i].what;
        EXPECT_EQ(m != nullptr, cases[i].result == SUCCESS_SUCCESS) << cases[i].what;
        if (m)
            Mapi().freeBuffer(m);
    }
    // What failed stays unread, to be read once it is mended.
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY).size(), 3u);
}
