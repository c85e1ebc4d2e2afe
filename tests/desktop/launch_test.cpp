// Starting the mail client and the forms browser for real: copies of a stand-in program placed
// where the six candidates look, the "Cant find" boxes, and the start-up error box.
#include "app/app_state.h"
#include "desktop/launch.h"
#include "tests/desktop/start_record.h"
#include "tests/support/test_support.h"
#include "winutil/exec_error.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// The Windows directory: the root of three of the places and the text put into each case's "%s".
std::string WindowsDir()
{
    char path[MAX_PATH];
    GetWindowsDirectoryA(path, sizeof path);
    return path;
}

// The places a test can put a program; the comments name the candidate that finds it there.
enum Place {
    NOWHERE,
    WINDOWS_DIR,  // "%s\NAME"
    REMOTE_DIR,   // "%s\REMOTE\NAME"
    MSMAIL_DIR,   // "%s\MSMAIL\NAME"
    DRIVE_C_MSMAIL, // "\MSMAIL\NAME" from drive C:, "c:\msmail\NAME" from anywhere
    SEARCH_PATH,  // "NAME": a folder put on PATH
};

// The folder the bare-name candidate finds, which Placement puts first on PATH.
std::string SearchPathDir() { return TempPath("mvsearch"); }

std::string FolderOf(Place place)
{
    switch (place) {
    case WINDOWS_DIR: return WindowsDir();
    case REMOTE_DIR: return WindowsDir() + "\\REMOTE";
    case MSMAIL_DIR: return WindowsDir() + "\\MSMAIL";
    case DRIVE_C_MSMAIL: return "C:\\MSMAIL";
    case SEARCH_PATH: return SearchPathDir();
    default: return "";
    }
}

// One row of the table: the launcher to call, the program name it searches for, where copies and a
// damaged file are put, and either the expected start or the expected box, never both.
struct LaunchCase {
    const char *name;
    void (*launch)(void);
    const char *program;
    std::vector<Place> copies; // where working copies lie
    Place damaged;             // where a file of that name lies that is no program
    bool fromDriveC;           // the current directory is on drive C:
    const char *started;       // the command line that starts it ("%s": the Windows directory), or none
    Place startedFrom;
    const char *box;           // the text of the box shown instead, or none
};

const char kNoMail[] = "Cant find Microsoft Mail.  Make sure its in your path";
const char kNoForms[] = "Cant find Microsoft eForms Browser.  Make sure its in your path";

// Rows follow the candidates in order: each puts a copy where the expected candidate looks and
// often more at later ones, so only the search order decides; RemoteBeforeMsmailAndSearchPath has
// copies in REMOTE, MSMAIL and the search folder and expects the REMOTE one.
const LaunchCase kLaunchCases[] = {
    { "OnlyOnTheSearchPath", LaunchMailClient, "MSMAIL32.EXE", { SEARCH_PATH }, NOWHERE, false,
      "MSMAIL32.EXE", SEARCH_PATH, nullptr },
    { "WindowsDirBeforeItsMsmailFolder", LaunchMailClient, "MSMAIL32.EXE", { WINDOWS_DIR, MSMAIL_DIR }, NOWHERE, false,
      "%s\\MSMAIL32.EXE", WINDOWS_DIR, nullptr },
    { "RemoteBeforeMsmailAndSearchPath", LaunchMailClient, "MSMAIL32.EXE", { REMOTE_DIR, MSMAIL_DIR, SEARCH_PATH },
      NOWHERE, false, "%s\\REMOTE\\MSMAIL32.EXE", REMOTE_DIR, nullptr },
    { "MsmailFolderOfTheWindowsDir", LaunchMailClient, "MSMAIL32.EXE", { MSMAIL_DIR, SEARCH_PATH }, NOWHERE, false,
      "%s\\MSMAIL\\MSMAIL32.EXE", MSMAIL_DIR, nullptr },
    { "RootOfTheCurrentDriveBeforeSearchPath", LaunchMailClient, "MSMAIL32.EXE", { DRIVE_C_MSMAIL, SEARCH_PATH },
      NOWHERE, true, "\\MSMAIL\\MSMAIL32.EXE", DRIVE_C_MSMAIL, nullptr },
    { "FixedFolderOnDriveCLast", LaunchMailClient, "MSMAIL32.EXE", { DRIVE_C_MSMAIL }, NOWHERE, false,
      "c:\\msmail\\MSMAIL32.EXE", DRIVE_C_MSMAIL, nullptr },
    { "DamagedCopyStopsTheSearch", LaunchMailClient, "MSMAIL32.EXE", { MSMAIL_DIR, SEARCH_PATH }, WINDOWS_DIR, false,
      nullptr, NOWHERE, kNoMail },
    { "MailClientNowhere", LaunchMailClient, "MSMAIL32.EXE", {}, NOWHERE, false, nullptr, NOWHERE, kNoMail },
    { "FormsBrowserOnTheSearchPath", LaunchFormsBrowser, "MEFBROWS.EXE", { SEARCH_PATH }, NOWHERE, false,
      "MEFBROWS.EXE", SEARCH_PATH, nullptr },
    { "FormsBrowserInTheWindowsDir", LaunchFormsBrowser, "MEFBROWS.EXE", { WINDOWS_DIR, SEARCH_PATH }, NOWHERE, false,
      "%s\\MEFBROWS.EXE", WINDOWS_DIR, nullptr },
    { "FormsBrowserNowhere", LaunchFormsBrowser, "MEFBROWS.EXE", {}, NOWHERE, false, nullptr, NOWHERE, kNoForms },
};

// Puts the files of a case in place and takes every one of them (and the folders made for
// them) away again, the Windows directory included; also sets and restores PATH and the
// current directory.
class Placement {
public:
    Placement(const LaunchCase &c)
    {
        // PATH and the current directory are saved for the destructor before either changes; PATH
        // gets the search folder in front, so the bare-name candidate finds the copy there ahead
        // of any other folder on PATH.
        char buffer[32768];
        GetEnvironmentVariableA("PATH", buffer, sizeof buffer);
        path_ = buffer;
        GetCurrentDirectoryA(sizeof buffer, buffer);
        currentDir_ = buffer;
        SetEnvironmentVariableA("PATH", (SearchPathDir() + ";" + path_).c_str());
        // fromDriveC makes the Windows directory current, so the root-relative \MSMAIL\NAME
        // candidate resolves on that directory's drive; otherwise the test binaries' folder is
        // current.
        SetCurrentDirectoryA(c.fromDriveC ? WindowsDir().c_str() : kTestBinDir);
        for (Place place : c.copies)
            EXPECT_TRUE(StartRecorder::PlaceCopy(File(place, c.program))) << File(place, c.program);
        if (c.damaged != NOWHERE) {
            // 4096 bytes of the repeated 14-character "not a program ", no executable image,
            // written with CREATE_ALWAYS over any file of that name; DamagedCopyStopsTheSearch
            // expects the box although working copies lie at later places.
            std::string garbage(4096, '\0');
            for (size_t i = 0; i < garbage.size(); i++)
                garbage[i] = (char)("not a program "[i % 14]);
            HANDLE file = CreateFileA(File(c.damaged, c.program).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            WriteFile(file, garbage.data(), (DWORD)garbage.size(), &written, nullptr);
            CloseHandle(file);
            EXPECT_EQ(garbage.size(), written);
        }
    }
    ~Placement()
    {
        // Files go first and folders after, each in reverse order, so a folder is empty when it is
        // removed; a recorded file that was never written just fails to delete.
        for (auto it = files_.rbegin(); it != files_.rend(); ++it)
            DeleteFileA(it->c_str());
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
            RemoveDirectoryA(it->c_str());
        SetEnvironmentVariableA("PATH", path_.c_str());
        SetCurrentDirectoryA(currentDir_.c_str());
    }
private:
    // Gives the program's path at a place and records it for deletion; the folder is made only
    // when absent and recorded only when this call made it, so folders that were there before
    // stay.
    std::string File(Place place, const char *program)
    {
        std::string folder = FolderOf(place);
        if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES && CreateDirectoryA(folder.c_str(), nullptr))
            folders_.push_back(folder);
        std::string file = folder + "\\" + program;
        files_.push_back(file);
        return file;
    }
    std::vector<std::string> files_, folders_;
    std::string path_, currentDir_;
};

// Which of the places hold the program, for the message of a failed start.
std::string DescribePlaces(const char *program)
{
    // One line per place, "present" or "absent" with the error GetFileAttributesA left, so a
    // failed start tells which copies were really in place.
    std::string text;
    for (Place place : { WINDOWS_DIR, REMOTE_DIR, MSMAIL_DIR, DRIVE_C_MSMAIL, SEARCH_PATH }) {
        std::string file = FolderOf(place) + "\\" + program;
        DWORD attributes = GetFileAttributesA(file.c_str());
        text += "\n  " + file + (attributes == INVALID_FILE_ATTRIBUTES
                                    ? ": absent, error " + std::to_string(GetLastError()) : ": present");
    }
    return text;
}

class Launch : public testing::TestWithParam<LaunchCase> {};

TEST_P(Launch, StartsTheFirstCandidateFoundOrSaysItCannot)
{
    const LaunchCase &c = GetParam();
    StartRecorder recorder;
    HICON exclamation = LoadIconA(nullptr, IDI_EXCLAMATION);
    std::vector<HICON> icons;
    {
        Placement placement(c);
        DialogAnswerer answer(IDOK, [&](HWND box) {
            icons.push_back((HICON)SendDlgItemMessageA(box, 1088, STM_GETICON, 0, 0));
        });
        c.launch();
        // One start is awaited when one is expected and none otherwise, up to ten seconds; then
        // the started copies must end, since Placement cannot delete a running program.
        std::vector<StartRecord> starts = recorder.WaitForStarts(c.started ? 1 : 0, 10000);
        StartRecorder::WaitUntilEnded(starts);
        if (c.started) {
            char expected[MAX_PATH];
            // "%s\\REMOTE\\MSMAIL32.EXE" with a Windows directory of C:\WINDOWS gives
            // C:\WINDOWS\REMOTE\MSMAIL32.EXE; lines without %s come out as written.
            snprintf(expected, sizeof expected, c.started, WindowsDir().c_str());
            ASSERT_EQ(1u, starts.size()) << (answer.seen.empty() ? "" : answer.seen[0].text)
                                         << DescribePlaces(c.program);
            EXPECT_EQ(expected, starts[0].commandLine);
            // Compared without case, since the fixed candidate is spelled c:\msmail while FolderOf
            // gives C:\MSMAIL.
            EXPECT_STRCASEEQ((FolderOf(c.startedFrom) + "\\" + c.program).c_str(), starts[0].program.c_str());
            EXPECT_EQ(SW_SHOWNORMAL, starts[0].show);
            EXPECT_TRUE(answer.seen.empty()) << answer.seen[0].text;
        } else {
            // With no start, exactly one box must have been shown, with the given caption and text
            // and the system's exclamation icon.
            EXPECT_TRUE(starts.empty()) << starts[0].program;
            ASSERT_EQ(1u, answer.seen.size());
            EXPECT_EQ("Mailvane", answer.seen[0].caption);
            EXPECT_EQ(c.box, answer.seen[0].text);
            ASSERT_EQ(1u, icons.size());
            EXPECT_EQ(exclamation, icons[0]);
        }
    }
    // Nothing is left behind in the Windows directory.
    for (Place place : { WINDOWS_DIR, REMOTE_DIR, MSMAIL_DIR })
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((FolderOf(place) + "\\" + c.program).c_str()));
}

// Each test is named after its row, as
// Candidates/Launch.StartsTheFirstCandidateFoundOrSaysItCannot/MailClientNowhere.
INSTANTIATE_TEST_SUITE_P(Candidates, Launch, testing::ValuesIn(kLaunchCases),
                         [](const testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.name); });

struct ExecErrorCase {
    UINT code;
    const char *text;
};

// Entry 110 is longer than the 63 characters that are loaded of it.
const ExecErrorCase kExecErrors[] = {
    { 0, "An Error 0 occured executing attachemnt:\r\n          \"System was out of memory, executable file was "
         "corrupt, or reloc\"\r\n      SAVE attachment instead." },
    { 2, "An Error 2 occured executing attachemnt:\r\n          \"File was not found.\"\r\n      SAVE attachment instead." },
    { 7, "Cannot Execute the attachment, an undefined error: 7 occurred. SAVE attachment instead." },
    { 27, "Cannot Execute the attachment, an undefined error: 27 occurred. SAVE attachment instead." },
};

TEST(ShowExecError, NamesTheCodeByTheStringTableOrAsUndefined)
{
    // The test program's own module becomes the instance ShowExecError works with: codes 0 and 2
    // must come out as error texts, 7 and 27 as undefined errors, each in one box with the fixed
    // caption and the exclamation icon.
    g_app.instance = GetModuleHandleA(nullptr);
    HICON exclamation = LoadIconA(nullptr, IDI_EXCLAMATION);
    for (const auto &c : kExecErrors) {
        HICON icon = nullptr;
        DialogAnswerer answer(IDOK, [&](HWND box) { icon = (HICON)SendDlgItemMessageA(box, 1088, STM_GETICON, 0, 0); });
        ShowExecError(c.code);
        ASSERT_EQ(1u, answer.seen.size()) << c.code;
        EXPECT_EQ("Mailvane Cannot Perform Your Request", answer.seen[0].caption);
        EXPECT_EQ(c.text, answer.seen[0].text) << c.code;
        EXPECT_EQ(exclamation, icon) << c.code;
    }
}

// The commands of the running program that start the mail client and the forms browser.
TEST(LaunchCommands, SystemMenuAndMenuCommandsStartThem)
{
    StartRecorder recorder;
    std::string folder = SearchPathDir();
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(StartRecorder::PlaceCopy(folder + "\\MSMAIL32.EXE"));
    ASSERT_TRUE(StartRecorder::PlaceCopy(folder + "\\MEFBROWS.EXE"));
    char path[32768];
    GetEnvironmentVariableA("PATH", path, sizeof path);
    ResetDouble();
    // Runs the real program with the search folder first on PATH, so both launchers find the
    // copies placed there; ResetDouble is called before and after the run.
    Started run = StartProgram(kProgramPath, "", { "PATH=" + folder + ";" + path });
    HWND window = WaitForWindowOf(run.info.dwProcessId, MAIN_CLASS_NAME, nullptr, 20000);
    ASSERT_NE(nullptr, window);
    const struct { UINT message; WPARAM id; const char *program; } kCommands[] = {
        { WM_SYSCOMMAND, 1174, "MSMAIL32.EXE" },
        { WM_COMMAND, 1103, "MSMAIL32.EXE" },
        { WM_SYSCOMMAND, 1171, "MEFBROWS.EXE" },
    };
    size_t count = 0;
    for (const auto &command : kCommands) {
        PostMessageA(window, command.message, command.id, 0);
        // Each posted command must add exactly one start within twenty seconds, of the program
        // named beside it from the search folder; count climbs 1, 2, 3 as the starts accumulate.
        std::vector<StartRecord> starts = recorder.WaitForStarts(++count, 20000);
        ASSERT_EQ(count, starts.size()) << command.id;
        EXPECT_STRCASEEQ((folder + "\\" + command.program).c_str(), starts.back().program.c_str()) << command.id;
    }
    // The posted command 9001 must end the program with exit code 0; the started copies must end
    // too before their files and the folder are deleted.
    PostMessageA(window, WM_COMMAND, 9001, 0);
    EXPECT_EQ(0, WaitForExit(run, 20000));
    StartRecorder::WaitUntilEnded(recorder.Starts());
    DeleteFileA((folder + "\\MSMAIL32.EXE").c_str());
    DeleteFileA((folder + "\\MEFBROWS.EXE").c_str());
    RemoveDirectoryA(folder.c_str());
    ResetDouble();
}

} // namespace
