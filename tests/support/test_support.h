// Shared helpers of the tests: the scripted Simple MAPI double, INI files, dialogs and message
// boxes to answer, and programs to start and watch.
#ifndef MAILVANE_TEST_SUPPORT_H
#define MAILVANE_TEST_SUPPORT_H

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Paths the build gives the tests (Windows form).
extern const char *const kProgramPath;        // MAILVN32.EXE of this edition
extern const char *const kDoublePath;         // the scripted Simple MAPI library
extern const char *const kIncompleteDoublePath; // the same without MAPIResolveName
extern const char *const kProbePath;          // loadmapi_probe.exe
extern const char *const kTestBinDir;
extern const char *const kBuildDir;           // MAILVN32.EXE, MVSTORE.DLL and MVSETUP.EXE

// --- The scripted Simple MAPI double ----------------------------------------------------
// Forgets the script and the recorded calls.
void ResetDouble();
// Forgets the recorded calls only.
void ClearDoubleCalls();
void ScriptDouble(const char *section, const char *key, const std::string &value);
// Every recorded call, one line each, in order.
std::vector<std::string> DoubleCalls();
// The recorded calls whose line starts with the function name given.
std::vector<std::string> DoubleCallsOf(const char *function);
std::string HexHandle(const void *handle);

// --- INI files -----------------------------------------------------------------------------
using Keys = std::vector<std::pair<std::string, std::string>>;
// Writes keys of one section; an empty value list removes the section first.
void WriteIni(const std::string &file, const char *section, const Keys &keys);
void RemoveIniSection(const std::string &file, const char *section);
std::string ReadIni(const std::string &file, const char *section, const char *key);
void DeleteIniFile(const std::string &file);
std::string TempPath(const std::string &name);
// A name for this test run's scratch folder in the machine's /tmp, which other runs (in other
// Wine prefixes, whose process IDs repeat ours) share: the ID and the moment the run began.
std::string RunScratchName(const char *prefix);

// --- Dialogs and message boxes opened by the test's own thread ------------------------------
struct SeenDialog {
    std::string caption;
    std::string text;      // a message box's text (control 0xFFFF)
    UINT iconId;           // 0 when the box has no icon
    std::vector<std::string> controlTexts;
};

// While alive, answers the dialogs and message boxes that the current thread opens, in turn:
// once a dialog runs its own loop (its initialisation done), records what it shows, lets the
// answer's inspect() look at it or act on it, then presses the answer's button (none when 0).
// The last answer serves every further dialog.
struct DialogAnswer {
    int button;
    std::function<void(HWND)> inspect;
};

class DialogAnswerer {
public:
    explicit DialogAnswerer(int button, std::function<void(HWND)> inspect = nullptr);
    explicit DialogAnswerer(std::vector<DialogAnswer> answers);
    ~DialogAnswerer();
    std::vector<SeenDialog> seen;
    std::vector<DialogAnswer> answers;
    std::vector<HWND> pending;
private:
    HHOOK hook_;
};

SeenDialog DescribeDialog(HWND dialog);

// A control's text, and text typed into a control (of any thread's or process's dialog).
std::string ItemText(HWND dialog, int id);
void TypeText(HWND dialog, int id, const std::string &text);

// --- Other processes --------------------------------------------------------------------------
struct Started {
    PROCESS_INFORMATION info{};
    bool ok = false;
};
// Starts a program with the current environment plus the given NAME=VALUE entries.
Started StartProgram(const std::string &path, const std::string &arguments,
                     const std::vector<std::string> &extraEnvironment = {}, const char *workingDir = nullptr);
// While alive, Wine's loader treats the library as the value says ("" disabled, "native") for
// programs of that file name started meanwhile.
class ScopedDllOverride {
public:
    ScopedDllOverride(const char *programName, const char *library, const char *value);
    ~ScopedDllOverride();
private:
    std::string key_;
};

// Waits for the end and returns the exit code; kills the process and returns -1 on time-out.
long WaitForExit(Started &process, DWORD timeoutMs);
// The first visible top-level window of the process with the class (or any when null) and caption.
HWND WaitForWindowOf(DWORD processId, const char *className, const char *caption, DWORD timeoutMs);
// What the screen shows of a window (of any process), empty when it has no size: a minimised
// window's picture shows its icon.
std::string WindowPicture(HWND window);
// The window's picture once it is drawn and still: two looks alike, not a single colour; empty
// when it never settles. On a loaded machine a first look may come before the repaint.
std::string SettledWindowPicture(HWND window);
// Lets the current thread's windows have their messages until the condition holds or time runs out.
bool PumpUntil(const std::function<bool()> &condition, DWORD timeoutMs);
// Runs the thread's messages as the program's loop would; true when the quit message came.
bool PumpUntilQuit(DWORD timeoutMs);

// --- Shortcuts ----------------------------------------------------------------------------
// A shell folder (CSIDL_PROGRAMS, CSIDL_STARTUP, ...) of this prefix.
std::string FolderPath(int folder);
struct Shortcut {
    bool loaded = false;
    std::string target, arguments, workingDir, description;
};
// What a .lnk file points at and how it starts it; loaded is false when it is missing or unreadable. Needs COM.
Shortcut ReadShortcut(const std::string &file);

// --- Tables of cases -----------------------------------------------------------------------
// A fixture run once for each case of a table, each time set up afresh.
template <class Fixture, class Case>
class WithCases : public Fixture, public testing::WithParamInterface<Case> {
};

#endif
