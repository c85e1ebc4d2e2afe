// The real MAILVN32.EXE started as a user would start it: its start-up boxes and exit codes.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

const char kMainClass[] = "Mailvane NT 3.62";

// Starts the program, waits for its start-up message box, checks it and presses OK.
long RunExpectingBox(const std::string &program, const std::vector<std::string> &environment,
                     const char *caption, const char *text)
{
    Started run = StartProgram(program, "", environment);
    EXPECT_TRUE(run.ok);
    // Only the dialog class "#32770" is matched, with no caption. The first dialog of the started
    // process is taken as its start-up box, and its caption is checked below instead.
    HWND box = WaitForWindowOf(run.info.dwProcessId, "#32770", nullptr, 20000);
    EXPECT_NE(nullptr, box) << "no message box appeared";
    // When no box appears, the checks are skipped but the exit is still awaited and returned, so
    // the caller's exit-code expectation reports the outcome.
    if (box) {
        SeenDialog seen = DescribeDialog(box);
        EXPECT_EQ(caption, seen.caption);
        EXPECT_EQ(text, seen.text);
        // The box is posted to, not sent to, so this thread never waits on the other process's
        // modal loop.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    // The exit code is what each test judges: 0 for the refusals below and 2 when the mail library
    // cannot be used.
    return WaitForExit(run, 20000);
}

// Starts the program and waits until its main window is there.
HWND StartAndFindMainWindow(Started &run, const std::string &arguments = "")
{
    // The arguments pass through unchanged; one test gives a profile and a -p password and expects
    // them back in the MAPILogon call.
    run = StartProgram(kProgramPath, arguments);
    EXPECT_TRUE(run.ok);
    return WaitForWindowOf(run.info.dwProcessId, kMainClass, nullptr, 20000);
}

// Every test starts with an empty call log in the double. TearDown sets win.ini's [Mail] MAPI back
// to "1", so that a test writing "0", "01" or "yes" leaves nothing behind for the next.
class StartupE2E : public testing::Test {
protected:
    void SetUp() override { ResetDouble(); }
    void TearDown() override
    {
        WriteProfileStringA("Mail", "MAPI", "1");
        ResetDouble();
    }
};

// This box comes when win.ini's [Mail] MAPI is refused. The tests below expect it for "0" and
// "01", but not for an empty value, "1" or "yes".
const char kNotInstalled[] = "Microsoft Mail Client Software version 3.x or WFWG Mail has NOT been installed "
                             "properly.  MAPI=1 missing from [MAIL] section in win.ini file.";
// This box comes with exit code 2 when the mail library cannot be loaded or lacks what the program
// needs from it.
const char kNoMapi[] = "Microsoft eMail (MAPI) is NOT installed and/or cannot be initialized.";

} // namespace

TEST_F(StartupE2E, MailNotConfiguredEndsWith0)
{
    // "0" and "01" must give the same refusal, although "01" would count as 1 if it were read as a
    // number.
    WriteProfileStringA("Mail", "MAPI", "0");
    EXPECT_EQ(0, RunExpectingBox(kProgramPath, {}, "Cannot start Mailvane 32", kNotInstalled));
    WriteProfileStringA("Mail", "MAPI", "01");
    EXPECT_EQ(0, RunExpectingBox(kProgramPath, {}, "Cannot start Mailvane 32", kNotInstalled));
    EXPECT_TRUE(DoubleCalls().empty()); // it never reached the mail system
}

TEST_F(StartupE2E, EmptyOrOneStartsAndExitCommandEndsWith0)
{
    // Each of these three values must start the program. Each round resets the double, so the
    // MAPILogon and MAPILogoff counts below concern that round's run only.
    for (const char *value : { "", "1", "yes" }) {
        ResetDouble();
        WriteProfileStringA("Mail", "MAPI", value);
        Started run;
        HWND window = StartAndFindMainWindow(run, "alice -psecret");
        ASSERT_NE(nullptr, window) << "MAPI=" << value;
        // The posted enable command logs on first thing.
        EXPECT_TRUE(PumpUntil([] { return !DoubleCallsOf("MAPILogon").empty(); }, 20000));
        // 9001 is the exit command; the installer checks post the same command to end the program.
        PostMessageA(window, WM_COMMAND, 9001, 0);
        EXPECT_EQ(0, WaitForExit(run, 20000)) << "MAPI=" << value;
        auto logons = DoubleCallsOf("MAPILogon");
        // There is exactly one logon per run. The expected line holds the main window's handle as
        // the ui parent, so it can be built only once the window has been found.
        ASSERT_EQ(1u, logons.size());
        EXPECT_EQ("MAPILogon ui=" + HexHandle(window) + " profile=\"alice\" password=\"secret\" flags=0x1003 reserved=0",
                  logons[0]);
        // Exit neither logs off nor says goodbye.
        EXPECT_TRUE(DoubleCallsOf("MAPILogoff").empty());
    }
}

TEST_F(StartupE2E, LibraryThatCannotBeLoadedEndsWith2)
{
    // An empty override for mapi32, applied to MAILVN32.EXE only, so that the library cannot be
    // loaded.
    ScopedDllOverride disabled("MAILVN32.EXE", "mapi32", "");
    EXPECT_EQ(2, RunExpectingBox(kProgramPath, {}, "Cannot Use Mailvane 32", kNoMapi));
}

TEST_F(StartupE2E, LibraryWithoutResolveNameEndsWith2)
{
    // A copy of the program goes in its own folder, next to the incomplete double named
    // MAPI32.DLL. With the native override, that DLL from the program's folder is the one loaded.
    std::string folder = TempPath("mvincomplete");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string program = folder + "\\MAILVN32.EXE";
    ASSERT_TRUE(CopyFileA(kProgramPath, program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(kIncompleteDoublePath, (folder + "\\MAPI32.DLL").c_str(), FALSE));
    ScopedDllOverride native("MAILVN32.EXE", "mapi32", "native");
    EXPECT_EQ(2, RunExpectingBox(program, {}, "Cannot Use Mailvane 32", kNoMapi));
}

TEST_F(StartupE2E, FailedLogOnAtStartEndsWith0WithoutAMessage)
{
    // The double is scripted so that MAPILogon fails. The program must then end with 0 after one
    // try, with no box to dismiss.
    ScriptDouble("Results", "MAPILogon", "3");
    Started run = StartProgram(kProgramPath, "");
    EXPECT_EQ(0, WaitForExit(run, 20000));
    EXPECT_EQ(1u, DoubleCallsOf("MAPILogon").size());
}

TEST_F(StartupE2E, CloseLogsOffAndEndsWith0)
{
    Started run;
    HWND window = StartAndFindMainWindow(run);
    ASSERT_NE(nullptr, window);
    // The test waits for the logon before closing, so that there is a session for WM_CLOSE to log
    // off.
    EXPECT_TRUE(PumpUntil([] { return !DoubleCallsOf("MAPILogon").empty(); }, 20000));
    // Unlike the exit command in the test above, WM_CLOSE must log off exactly once.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, WaitForExit(run, 20000));
    EXPECT_EQ(1u, DoubleCallsOf("MAPILogoff").size());
}
