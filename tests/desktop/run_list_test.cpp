// The start-up run list for real: the commands of both settings files start the stand-in
// program, and the window named in the shared file is hidden.
#include "app/app_state.h"
#include "desktop/run_list.h"
#include "tests/desktop/start_record.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// The shared settings file, short enough for the program's 48-character path.
const char kSharedDir[] = "C:\\mvshared";
const char kSharedFile[] = "C:\\mvshared\\redizoru.ini";

struct Entry {
    const char *section;
    const char *key;
    const char *value;
};

struct Window {
    const char *caption;
    bool hidden; // expected after the run
};

struct RunListCase {
    const char *name;
    std::vector<Entry> local, shared;
    std::vector<std::pair<std::string, int>> starts; // command line and show command, in order
    std::vector<Window> windows;
};

const RunListCase kCases[] = {
    { "BothFilesInOrderLocalFirst",
      { { "EXECUTE", "RUN", "mvrec.exe ls" }, { "EXECUTEHIDDEN", "RUN", "mvrec.exe lh" } },
      { { "EXECUTE", "RUN", "mvrec.exe ss" }, { "EXECUTEHIDDEN", "RUN", "mvrec.exe sh" } },
      { { "mvrec.exe lh", SW_HIDE }, { "mvrec.exe ls", SW_SHOW }, { "mvrec.exe sh", SW_HIDE }, { "mvrec.exe ss", SW_SHOW } },
      {} },
    { "CommandOf15CharactersIsCutTo14", { { "EXECUTE", "RUN", "mvrec.exe 12345" } }, {},
      { { "mvrec.exe 1234", SW_SHOW } }, {} },
    { "CaptionInTheLocalFileIsIgnored", { { "HIDEALSO", "CAPTION", "Mv Hide Me" } }, {}, {},
      { { "Mv Hide Me", false } } },
    { "OnlyTheFirstOfTwoWindowsIsHidden", {}, { { "HIDEALSO", "CAPTION", "Mv Hide Me" } }, {},
      { { "Mv Hide Me", false }, { "Mv Hide Me", true } } }, // the later window comes first in z-order
    { "CaptionDifferingInCaseMatches", {}, { { "HIDEALSO", "CAPTION", "MV HIDE ME" } }, {}, { { "Mv Hide Me", true } } },
    { "OnlyTheWholeCaptionMatches", {}, { { "HIDEALSO", "CAPTION", "Mv Hide" } }, {}, { { "Mv Hide Me", false } } },
    { "WindowsWithoutCaptionAreNeverHidden", {}, {}, {}, { { "", false } } },
};

void WriteEntries(const std::string &file, const std::vector<Entry> &entries)
{
    for (const auto &entry : entries)
        WriteIni(file, entry.section, { { entry.key, entry.value } });
}

void ExpectStarts(const RunListCase &c, const std::vector<StartRecord> &starts)
{
    ASSERT_EQ(c.starts.size(), starts.size());
    for (size_t i = 0; i < starts.size(); i++) {
        EXPECT_EQ(c.starts[i].first, starts[i].commandLine) << i;
        EXPECT_EQ(c.starts[i].second, starts[i].show) << i;
    }
}

class RunList : public testing::TestWithParam<RunListCase> {
protected:
    void SetUp() override
    {
        CreateDirectoryA(kSharedDir, nullptr);
        DeleteIniFile(LOCAL_SETTINGS_FILE);
        DeleteIniFile(kSharedFile);
    }
    void TearDown() override
    {
        for (HWND window : windows_)
            DestroyWindow(window);
        DeleteIniFile(LOCAL_SETTINGS_FILE);
        DeleteIniFile(kSharedFile);
        RemoveDirectoryA(kSharedDir);
    }
    std::vector<HWND> windows_;
};

TEST_P(RunList, StartsAndHidesAsTheSettingsSay)
{
    const RunListCase &c = GetParam();
    WriteEntries(LOCAL_SETTINGS_FILE, c.local);
    WriteEntries(kSharedFile, c.shared);
    for (const auto &window : c.windows) {
        // Visible but off the screen, where the display has nothing to draw (and nothing to wait for).
        windows_.push_back(CreateWindowExA(0, "STATIC", window.caption, WS_POPUP | WS_VISIBLE, -5000, -5000, 40, 20,
                                           nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, windows_.back());
    }
    StartRecorder recorder;
    RunStartupList(LOCAL_SETTINGS_FILE, kSharedFile);

    // Each start waits until the started program is ready, so the record is complete now.
    std::vector<StartRecord> starts = recorder.Starts();
    ExpectStarts(c, starts);
    for (size_t i = 0; i < c.windows.size(); i++)
        EXPECT_EQ(!c.windows[i].hidden, IsWindowVisible(windows_[i]) != 0) << "window " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunList, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RunListCase> &info) { return std::string(info.param.name); });

// The program runs the list itself as it starts.
TEST(RunListAtStartUp, ProgramStartsBothFilesCommandsInOrder)
{
    const RunListCase &c = kCases[0];
    CreateDirectoryA(kSharedDir, nullptr);
    WriteIni(MAIL_CLIENT_SETTINGS_FILE, "Microsoft Mail", { { "ServerPath", kSharedDir } });
    WriteEntries(LOCAL_SETTINGS_FILE, c.local);
    WriteEntries(kSharedFile, c.shared);
    StartRecorder recorder;
    ResetDouble();
    // The stand-in is found in the program's current directory.
    Started run = StartProgram(kProgramPath, "", {}, kTestBinDir);
    HWND window = WaitForWindowOf(run.info.dwProcessId, MAIN_CLASS_NAME, nullptr, 20000);
    std::vector<StartRecord> starts = recorder.WaitForStarts(c.starts.size(), 20000);
    if (window)
        PostMessageA(window, WM_COMMAND, 9001, 0);
    EXPECT_EQ(0, WaitForExit(run, 20000));
    ExpectStarts(c, starts);
    DeleteIniFile(MAIL_CLIENT_SETTINGS_FILE);
    DeleteIniFile(LOCAL_SETTINGS_FILE);
    DeleteIniFile(kSharedFile);
    RemoveDirectoryA(kSharedDir);
    ResetDouble();
}

} // namespace
