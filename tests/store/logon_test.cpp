// Log-on, log-off and the checking of sessions, through MAPI32.DLL.
#include "store/accounts/profiles.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

// Log-on tests built on StoreTest, which supplies LogOn, Mapi and kTestProfile; SetPassword gives
// the test profile a password, which the cases below need before they can tell right passwords
// from wrong ones.
class LogonTest : public StoreTest {
protected:
    // Looks up the test profile by name, replaces its hash and saves it back; each step is
    // asserted, and the hash must not be empty before the save.
    void SetPassword(const char *password)
    {
        Profile profile;
        ASSERT_TRUE(FindProfile(kTestProfile, profile));
        profile.passwordHash = HashPassword(password);
        ASSERT_FALSE(profile.passwordHash.empty());
        ASSERT_TRUE(SaveProfile(profile, false));
    }
};

TEST_F(LogonTest, SessionsAreCheckedByEveryCall)
{
    // A second session opened with MAPI_NEW_SESSION gets its own handle and is logged off at once,
    // so closed holds a handle that was valid a moment ago.
    LHANDLE open = LogOn();
    ASSERT_NE(open, 0u);
    LHANDLE closed = 0;
    ASSERT_EQ(Mapi().logon(0, (LPSTR)kTestProfile, (LPSTR) "", MAPI_NEW_SESSION, 0, &closed), SUCCESS_SUCCESS);
    EXPECT_NE(closed, open);
    EXPECT_EQ(Mapi().logoff(closed, 0, 0, 0), SUCCESS_SUCCESS);

    char found[512];
    MapiMessage *message = nullptr;
    MapiMessage empty = {};
    char id[512] = "";
    // Three bad handles are tried: one that was logged off, one that was never issued, and zero;
    // every call must refuse each with MAPI_E_INVALID_SESSION.
    for (LHANDLE bad : { closed, (LHANDLE)12345, (LHANDLE)0 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Mapi().findNext(bad, 0, nullptr, (LPSTR) "", 0, 0, found), (ULONG)MAPI_E_INVALID_SESSION);
        EXPECT_EQ(Mapi().readMail(bad, 0, (LPSTR) "1.x", 0, 0, &message), (ULONG)MAPI_E_INVALID_SESSION);
        EXPECT_EQ(Mapi().deleteMail(bad, 0, (LPSTR) "1.x", 0, 0), (ULONG)MAPI_E_INVALID_SESSION);
        EXPECT_EQ(Mapi().logoff(bad, 0, 0, 0), (ULONG)MAPI_E_INVALID_SESSION);
        // sendMail and saveMail are tried only with the two nonzero handles, never with zero.
        if (bad) {
            EXPECT_EQ(Mapi().sendMail(bad, 0, &empty, 0, 0), (ULONG)MAPI_E_INVALID_SESSION);
            EXPECT_EQ(Mapi().saveMail(bad, 0, &empty, 0, 0, id), (ULONG)MAPI_E_INVALID_SESSION);
        }
    }
    // The open session is untouched by all that.
    EXPECT_EQ(Mapi().findNext(open, 0, nullptr, (LPSTR) "", 0, 0, found), (ULONG)MAPI_E_NO_MESSAGES);
}

TEST_F(LogonTest, WithoutTheLogonBoxAnUnsettledProfileFails)
{
    // With a password set and no MAPI_LOGON_UI, no box can ask for it, so the profile and password
    // in each row must settle the log-on on their own.
    SetPassword("secret");
    struct Case {
        const char *profile, *password;
        ULONG expected;
    } cases[] = {
        { "Test", "secret", SUCCESS_SUCCESS },
        { "test", "secret", SUCCESS_SUCCESS }, // profile names are not case sensitive
        { "Test", "wrong", MAPI_E_LOGIN_FAILURE },
        { "Test", "", MAPI_E_LOGIN_FAILURE },
        { "Nobody", "", MAPI_E_LOGIN_FAILURE },
        { "", "secret", SUCCESS_SUCCESS }, // the default profile
    };
    // Only log-ons expected to succeed are logged off, so no session is carried into the next row;
    // a failed row leaves handle unused.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.profile) + "/" + c.password);
        LHANDLE handle = 0;
        EXPECT_EQ(Mapi().logon(0, (LPSTR)c.profile, (LPSTR)c.password, MAPI_NEW_SESSION, 0, &handle), c.expected);
        if (c.expected == SUCCESS_SUCCESS) {
            EXPECT_EQ(Mapi().logoff(handle, 0, 0, 0), SUCCESS_SUCCESS);
        }
    }
    // The password is kept only as a salted hash.
    char stored[256];
    // Reads the Password value straight from the "Profile Test" section of the store's ini file,
    // with an empty default if it is absent.
    GetPrivateProfileStringA("Profile Test", "Password", "", stored, sizeof stored, StoreIniPath().c_str());
    EXPECT_EQ(std::string(stored).find("secret"), std::string::npos);
    // Two hashes of the same password differ, which is what a fresh salt on each call gives.
    EXPECT_NE(HashPassword("secret"), HashPassword("secret"));
}

TEST_F(LogonTest, TheLogonBoxAsksForWhatIsMissing)
{
    SetPassword("secret");
    LHANDLE handle = 0;
    {
        // Cancelling the one box shown must turn the log-on into MAPI_E_USER_ABORT; the answerer
        // records each box it saw, here with its caption.
        DialogAnswerer cancel(IDCANCEL);
        EXPECT_EQ(Mapi().logon(0, (LPSTR)kTestProfile, (LPSTR) "", MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &handle),
                  (ULONG)MAPI_E_USER_ABORT);
        ASSERT_EQ(cancel.seen.size(), 1u);
        EXPECT_EQ(cancel.seen[0].caption, "Mailvane Mail Store - Log On");
    }
    {
        // A wrong password first: the box comes again and says why.
        std::vector<std::string> statuses;
        // "guess" goes into the first box and "secret" into the second; statuses holds one status
        // line per box, and the second must give the reason the first failed.
        EXPECT_EQ(LogOnThroughBox(kTestProfile, { "guess", "secret" }, statuses, handle), SUCCESS_SUCCESS);
        ASSERT_EQ(statuses.size(), 2u);
        EXPECT_EQ(statuses[1], "The password is not right.");
    }
    EXPECT_EQ(Mapi().logoff(handle, 0, 0, 0), SUCCESS_SUCCESS);
    {
        // A settled profile needs no box.
        DialogAnswerer none(IDCANCEL);
        // With the password given, MAPI_LOGON_UI brings up no box, which seen staying empty shows.
        EXPECT_EQ(Mapi().logon(0, (LPSTR)kTestProfile, (LPSTR) "secret", MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &handle),
                  SUCCESS_SUCCESS);
        EXPECT_TRUE(none.seen.empty());
        EXPECT_EQ(Mapi().logoff(handle, 0, 0, 0), SUCCESS_SUCCESS);
    }
}

TEST_F(LogonTest, WithoutNewSessionTheOpenSessionIsShared)
{
    LHANDLE first = LogOn(), second = 0;
    // Without MAPI_NEW_SESSION the session already open is handed back, so second must equal
    // first.
    ASSERT_EQ(Mapi().logon(0, (LPSTR) "", (LPSTR) "", 0, 0, &second), SUCCESS_SUCCESS);
    EXPECT_EQ(second, first);
    // Each log-on is matched by a log-off before the session closes.
    EXPECT_EQ(Mapi().logoff(second, 0, 0, 0), SUCCESS_SUCCESS);
    char found[512];
    // After one log-off the shared session still answers MAPI_E_NO_MESSAGES, not
    // MAPI_E_INVALID_SESSION, since first's own log-on is still unmatched.
    EXPECT_EQ(Mapi().findNext(first, 0, nullptr, (LPSTR) "", 0, 0, found), (ULONG)MAPI_E_NO_MESSAGES);
}

TEST_F(LogonTest, TheDefaultProfileMakesItsMaildirOnFirstUse)
{
    // Removing both sections leaves no profiles, so the log-on with an empty name must create the
    // default one.
    RemoveIniSection(StoreIniPath(), "Profiles");
    RemoveIniSection(StoreIniPath(), "Profile Test");
    char base[MAX_PATH];
    GetEnvironmentVariableA("LOCALAPPDATA", base, sizeof base);
    LHANDLE handle = 0;
    ASSERT_EQ(Mapi().logon(0, (LPSTR) "", (LPSTR) "", MAPI_NEW_SESSION, 0, &handle), SUCCESS_SUCCESS);
    Profile profile;
    ASSERT_TRUE(FindProfile("", profile));
    // The new maildir must lie under \Mailvane\Maildir and, as the loop below checks, have new,
    // cur and tmp made.
    EXPECT_NE(profile.maildir.find("\\Mailvane\\Maildir"), std::string::npos) << profile.maildir;
    for (const char *dir : { "\\new", "\\cur", "\\tmp" })
        EXPECT_NE(GetFileAttributesA((profile.maildir + dir).c_str()), INVALID_FILE_ATTRIBUTES) << dir;
    EXPECT_EQ(Mapi().logoff(handle, 0, 0, 0), SUCCESS_SUCCESS);
}

TEST_F(LogonTest, AUnixPathReachesTheMaildirThroughDriveZ)
{
    // One message in new lets findNext show that the maildir was reached.
    Put("new", "1700000001.M1P1.host", MailText("Subject: s", "x"));
    // unixRoot is tried with and without a trailing slash; each is written as the profile's
    // Maildir and must find the same message.
    for (const std::string &path : { unixRoot, unixRoot + "/" }) {
        SCOPED_TRACE(path);
        WriteIni(StoreIniPath(), "Profile Test", { { "Maildir", path } });
        LHANDLE handle = 0;
        ASSERT_EQ(Mapi().logon(0, (LPSTR)kTestProfile, (LPSTR) "", MAPI_NEW_SESSION, 0, &handle), SUCCESS_SUCCESS);
        char found[512];
        EXPECT_EQ(Mapi().findNext(handle, 0, nullptr, (LPSTR) "", 0, 0, found), SUCCESS_SUCCESS);
        EXPECT_STREQ(found, "1700000001.M1P1.host");
        EXPECT_EQ(Mapi().logoff(handle, 0, 0, 0), SUCCESS_SUCCESS);
    }
}
