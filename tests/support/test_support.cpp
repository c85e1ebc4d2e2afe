// Shared helpers of the tests.
#include "tests/support/test_support.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Returns the variable only when it is set, not empty, and fits the buffer.
// GetEnvironmentVariableA returns 0 for an unset or empty variable, and for a value too long it
// returns the size it would need, at least MAX_PATH. So a 300-character path gives n = 301 and
// falls back, as an unset one does.
static std::string EnvOr(const char *name, const std::string &fallback)
{
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value) : fallback;
}

// GetTempPathA's result ends in a backslash, so the name is appended as it stands.
std::string TempPath(const std::string &name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + name;
}

// The counter is read only on the first call and kept for the process, so every name this run
// makes carries the same stamp, and a repeated prefix gives the same name. Prefix "mv", process
// 1234 and counter 0x1a2b give "mv-1234-1a2b".
std::string RunScratchName(const char *prefix)
{
    static LARGE_INTEGER began;
    if (began.QuadPart == 0)
        QueryPerformanceCounter(&began);
    char name[96];
    snprintf(name, sizeof name, "%s-%lu-%llx", prefix, GetCurrentProcessId(), (unsigned long long)began.QuadPart);
    return name;
}

// --- The double -----------------------------------------------------------------------------

static std::string ScriptFile() { return EnvOr("MVDOUBLE_SCRIPT", TempPath("mvdouble-script.ini")); }
// Both paths are looked up again on every call, so a test that changes MVDOUBLE_SCRIPT or
// MVDOUBLE_LOG moves the files for the helpers below at once.
static std::string LogFile() { return EnvOr("MVDOUBLE_LOG", TempPath("mvdouble-calls.log")); }

void ResetDouble()
{
    // The script is an INI file and goes through DeleteIniFile, which drops the cached profile
    // before deleting. The log is a plain file and is just deleted.
    DeleteIniFile(ScriptFile());
    DeleteFileA(LogFile().c_str());
}

void ClearDoubleCalls()
{
    DeleteFileA(LogFile().c_str());
}

// Each call adds or overwrites one key of the script. Keys stay until ResetDouble deletes the
// whole file.
void ScriptDouble(const char *section, const char *key, const std::string &value)
{
    WritePrivateProfileStringA(section, key, value.c_str(), ScriptFile().c_str());
}

// A log that does not exist, because nothing was recorded or the calls were cleared, gives an
// empty list.
std::vector<std::string> DoubleCalls()
{
    std::vector<std::string> lines;
    FILE *file = fopen(LogFile().c_str(), "rb");
    if (!file)
        return lines;
    char line[4096];
    // fgets stops at 4095 characters, so a longer recorded line comes back as several entries.
    while (fgets(line, sizeof line, file)) {
        size_t n = strlen(line);
        // Strips any run of CR and LF at the end, so lines compare the same whichever ending the
        // writer used.
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        lines.push_back(line);
    }
    fclose(file);
    return lines;
}

std::vector<std::string> DoubleCallsOf(const char *function)
{
    std::vector<std::string> matching;
    // The trailing blank means a longer name that merely begins with the function's name does not
    // match. A line holding the bare name with nothing after it matches through the second test.
    std::string prefix = std::string(function) + " ";
    for (const auto &line : DoubleCalls())
        if (line.compare(0, prefix.size(), prefix) == 0 || line == function)
            matching.push_back(line);
    return matching;
}

std::string HexHandle(const void *handle)
{
    char text[32];
    // Lower-case hex with no prefix or padding. Going through ULONG_PTR gives an integer of
    // pointer width, so 0x1f0 becomes "1f0".
    snprintf(text, sizeof text, "%llx", (unsigned long long)(ULONG_PTR)handle);
    return text;
}

// --- INI files ------------------------------------------------------------------------------

void WriteIni(const std::string &file, const char *section, const Keys &keys)
{
    // Keys are written one at a time in list order. A key already in the section is overwritten,
    // and keys not in the list stay.
    for (const auto &kv : keys)
        WritePrivateProfileStringA(section, kv.first.c_str(), kv.second.c_str(), file.c_str());
}

void RemoveIniSection(const std::string &file, const char *section)
{
    // A null key makes WritePrivateProfileStringA delete the whole section with all its keys.
    WritePrivateProfileStringA(section, nullptr, nullptr, file.c_str());
}

std::string ReadIni(const std::string &file, const char *section, const char *key)
{
    char value[1024];
    // An absent section or key reads as "<missing>", which lets a test tell it from an empty
    // value. Values longer than 1023 characters come back cut.
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, file.c_str());
    return value;
}

void DeleteIniFile(const std::string &file)
{
    // Flush the profile cache first, so the next read sees the file gone.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
    char full[MAX_PATH];
    // The profile functions look up a name without a folder in the Windows directory, so only such
    // a name gets that folder prepended. Any name with a separator is deleted as given.
    if (file.find('\\') == std::string::npos && file.find('/') == std::string::npos) {
        GetWindowsDirectoryA(full, sizeof full);
        DeleteFileA((std::string(full) + "\\" + file).c_str());
    } else {
        DeleteFileA(file.c_str());
    }
}

// --- Dialogs --------------------------------------------------------------------------------

static DialogAnswerer *g_answerer;

std::string ItemText(HWND dialog, int id)
{
    /* Asked of the control itself, which a window of another process answers too. */
    HWND item = GetDlgItem(dialog, id);
    /* Text that another thread changes between the length and the reading would come back cut to
       the old length: read until the length holds still. */
    std::string text;
    // After ten reads whose length kept changing, the last text read is returned as it stands.
    for (int reads = 0; reads < 10; reads++) {
        size_t length = (size_t)SendMessageA(item, WM_GETTEXTLENGTH, 0, 0);
        text.assign(length + 1, '\0');
        // The buffer holds length + 1 characters for the terminator. WM_GETTEXT returns how many
        // it copied, and resizing to that drops the terminator and any shortfall. For a length of
        // 5, the buffer has 6 characters, 5 are copied, and 5 are kept.
        text.resize((size_t)SendMessageA(item, WM_GETTEXT, text.size(), (LPARAM)&text[0]));
        if ((size_t)SendMessageA(item, WM_GETTEXTLENGTH, 0, 0) == length)
            break;
    }
    return text;
}

void TypeText(HWND dialog, int id, const std::string &text) { SetDlgItemTextA(dialog, id, text.c_str()); }

SeenDialog DescribeDialog(HWND dialog)
{
    SeenDialog seen;
    char text[2048];
    GetWindowTextA(dialog, text, sizeof text);
    seen.caption = text;
    // Cleared first so that, when the dialog has no control 0xFFFF, the caption still in the
    // buffer is not taken for its text.
    text[0] = '\0';
    GetDlgItemTextA(dialog, 0xFFFF, text, sizeof text);
    seen.text = text;
    HWND icon = GetDlgItem(dialog, 1088);
    // iconId is 1088 only when a control of that ID exists and holds an icon. Otherwise it is 0.
    seen.iconId = icon && SendMessageA(icon, STM_GETICON, 0, 0) ? 1088 : 0;
    // Children are walked in window order, and every child adds an entry, even one with empty
    // text, so indexes into controlTexts follow that order.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        GetWindowTextA(child, text, sizeof text);
        seen.controlTexts.push_back(text);
    }
    return seen;
}

// Runs from the dialog's own loop, after its initialisation, so what it shows is complete.
static void CALLBACK AnswerPending(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer made without a window gets its ID from SetTimer and is killed here by that ID, so
    // each queued activation's timer fires once.
    KillTimer(nullptr, timer);
    if (!g_answerer)
        return;
    std::vector<HWND> pending;
    // The list is swapped out before any answer runs. A dialog that inspect() or a click opens
    // then lands in a fresh pending list and gets its own timer. A later timer may find the list
    // empty.
    pending.swap(g_answerer->pending);
    for (HWND window : pending) {
        // A dialog closed before the timer fired is skipped, and it uses up neither an answer nor
        // an entry in seen.
        if (!IsWindow(window))
            continue;
        // The answer is picked by how many dialogs were already seen. With answers {A, B}, the
        // first dialog gets A, and the second and every later one get B.
        size_t index = g_answerer->seen.size();
        const DialogAnswer answer =
            g_answerer->answers[index < g_answerer->answers.size() ? index : g_answerer->answers.size() - 1];
        g_answerer->seen.push_back(DescribeDialog(window));
        if (answer.inspect)
            answer.inspect(window);
        // The click is posted, not sent, so the dialog's own loop handles it after this callback
        // returns. Button 0 leaves the dialog open, and a dialog that inspect() closed gets
        // nothing.
        if (answer.button && IsWindow(window))
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(answer.button, BN_CLICKED),
                         (LPARAM)GetDlgItem(window, answer.button));
    }
}

static LRESULT CALLBACK AnswerHook(int code, WPARAM wParam, LPARAM lParam)
{
    // The CBT hook sees every activation on this thread. Only windows of the standard dialog class
    // "#32770", message boxes among them, are queued, and a dialog activated again while still
    // pending is not queued twice.
    if (code == HCBT_ACTIVATE && g_answerer) {
        HWND window = (HWND)wParam;
        char className[32];
        GetClassNameA(window, className, sizeof className);
        bool known = false;
        for (HWND p : g_answerer->pending)
            known = known || p == window;
        if (strcmp(className, "#32770") == 0 && !known) {
            g_answerer->pending.push_back(window);
            // One 10 ms timer is set for each queued dialog. Its callback drains the whole pending
            // list.
            SetTimer(nullptr, 0, 10, AnswerPending);
        }
    }
    // The hook only watches: it never blocks an activation and returns the next hook's result.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A single answer, which then serves every dialog.
DialogAnswerer::DialogAnswerer(int button, std::function<void(HWND)> inspect)
    : DialogAnswerer(std::vector<DialogAnswer>{ { button, std::move(inspect) } })
{
}

DialogAnswerer::DialogAnswerer(std::vector<DialogAnswer> answers) : answers(std::move(answers))
{
    // The file-wide pointer is set to the newest answerer, so a newer one takes over from an older
    // one. Destroying either sets the pointer to null. The hook covers only the constructing
    // thread.
    g_answerer = this;
    hook_ = SetWindowsHookExA(WH_CBT, AnswerHook, nullptr, GetCurrentThreadId());
}

DialogAnswerer::~DialogAnswerer()
{
    // Unhooking first means no activation can queue into an answerer being destroyed. A timer
    // already set still fires, finds the pointer null and only kills itself.
    UnhookWindowsHookEx(hook_);
    g_answerer = nullptr;
}

// --- Processes ------------------------------------------------------------------------------

Started StartProgram(const std::string &path, const std::string &arguments,
                     const std::vector<std::string> &extraEnvironment, const char *workingDir)
{
    // The environment block: ours, with the extra entries replacing any of the same name.
    std::vector<std::string> entries;
    // Each entry is compared with each extra, case-insensitively, up to and including its '='. An
    // extra "Path=x" replaces "PATH=..." but keeps "PATHEXT=...".
    char *block = GetEnvironmentStringsA();
    for (const char *p = block; *p; p += strlen(p) + 1) {
        std::string entry = p;
        bool replaced = false;
        for (const auto &extra : extraEnvironment) {
            size_t eq = extra.find('=');
            if (_strnicmp(entry.c_str(), extra.c_str(), eq + 1) == 0)
                replaced = true;
        }
        if (!replaced)
            entries.push_back(entry);
    }
    FreeEnvironmentStringsA(block);
    // The extras follow the kept entries, in the order given.
    for (const auto &extra : extraEnvironment)
        entries.push_back(extra);
    std::string environment;
    for (const auto &entry : entries)
        environment += entry + '\0';
    // Every entry ends with its own NUL, and one more NUL ends the block. It stays ANSI because no
    // Unicode-environment flag is passed.
    environment += '\0';

    // The path is quoted so that one containing blanks stays a single first argument. The
    // arguments are appended as given.
    std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
    // CreateProcessA may write into the command line, so it gets a writable copy.
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = { sizeof startup };
    Started started;
    // Handles are not inherited. The process and thread handles in info stay open until
    // WaitForExit closes them.
    started.ok = CreateProcessA(path.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0,
                                (void *)environment.data(), workingDir, &startup, &started.info) != 0;
    return started;
}

ScopedDllOverride::ScopedDllOverride(const char *programName, const char *library, const char *value)
    : key_(std::string("Software\\Wine\\AppDefaults\\") + programName)
{
    HKEY key;
    // When the key cannot be created or opened, the constructor does nothing and the destructor's
    // deletes find nothing.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, library, 0, REG_SZ, (const BYTE *)value, (DWORD)strlen(value) + 1);
        RegCloseKey(key);
    }
}

ScopedDllOverride::~ScopedDllOverride()
{
    // RegDeleteKeyA removes only a key without subkeys, so DllOverrides goes before the program's
    // key.
    RegDeleteKeyA(HKEY_CURRENT_USER, (key_ + "\\DllOverrides").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
}

long WaitForExit(Started &process, DWORD timeoutMs)
{
    // -2 when the start failed or this was already called, since every path that gets past this
    // point closes the handles and clears ok.
    if (!process.ok)
        return -2;
    long code = -1;
    if (WaitForSingleObject(process.info.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(process.info.hProcess, &exitCode);
        // A DWORD exit code above 0x7FFFFFFF turns negative in a 32-bit long.
        code = (long)exitCode;
    } else {
        // On time-out the process is killed with exit code 99, and the wait for it to go is capped
        // at 5 seconds. The caller still gets -1.
        TerminateProcess(process.info.hProcess, 99);
        WaitForSingleObject(process.info.hProcess, 5000);
    }
    CloseHandle(process.info.hProcess);
    CloseHandle(process.info.hThread);
    process.ok = false;
    return code;
}

// One pass of EnumWindows: the criteria go in, and found stays null until a window matches.
struct WindowSearch {
    DWORD processId;
    const char *className;
    const char *caption;
    HWND found;
};

// Class and caption compare exactly and case-sensitively, and a null one is not tested. Texts are
// read cut to 255 characters. Returning FALSE stops the enumeration, so the first match in
// enumeration order wins.
static BOOL CALLBACK MatchWindow(HWND window, LPARAM param)
{
    WindowSearch *search = (WindowSearch *)param;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Visible only: a window still being created has not got its texts yet.
    if (owner != search->processId || !IsWindowVisible(window))
        return TRUE;
    char text[256];
    if (search->className) {
        GetClassNameA(window, text, sizeof text);
        if (strcmp(text, search->className) != 0)
            return TRUE;
    }
    if (search->caption) {
        GetWindowTextA(window, text, sizeof text);
        if (strcmp(text, search->caption) != 0)
            return TRUE;
    }
    search->found = window;
    return FALSE;
}

// Another process cannot read the window's class icon; what the screen shows of it can.
std::string WindowPicture(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // A window with no width or height gives an empty picture.
    if (width <= 0 || height <= 0)
        return "";
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down bitmap, so rows start at the window's top. With 32
    // bits a pixel, rows need no padding, and the size is exactly width * height * 4 bytes.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Copies from the screen, so anything lying over the window appears in the picture too.
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // Makes sure the copy has been written into the bitmap before its bits are read.
    GdiFlush();
    std::string picture((const char *)bits, (size_t)width * height * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

std::string SettledWindowPicture(HWND window)
{
    std::string last;
    // Up to 40 looks 250 ms apart, about ten seconds in all. Between looks, this thread's messages
    // are pumped so its own windows can paint.
    for (int look = 0; look < 40; look++) {
        std::string now = WindowPicture(window);
        // Counts as drawn when some byte falls outside the four bytes of the first pixel. A
        // one-colour picture never settles.
        bool drawn = now.size() >= 4 && now.find_first_not_of(now.substr(0, 4)) != std::string::npos;
        if (drawn && now == last)
            return now;
        last = now;
        PumpUntil([] { return false; }, 250);
    }
    return "";
}

// Polls every 50 ms without pumping messages. Subtracting DWORD tick counts keeps the time-out
// right across the counter's wrap.
HWND WaitForWindowOf(DWORD processId, const char *className, const char *caption, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search = { processId, className, caption, nullptr };
        EnumWindows(MatchWindow, (LPARAM)&search);
        if (search.found)
            return search.found;
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(50);
    }
}

bool PumpUntil(const std::function<bool()> &condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    // The condition is checked before any pumping, so one already true returns at once. A
    // condition that never holds makes this a wait that keeps the windows running, and it returns
    // false.
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps up to 20 ms, or until input arrives, before checking again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

bool PumpUntilQuit(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start <= timeoutMs) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is taken off the queue but not dispatched. It ends the wait as soon as it is
            // reached.
            if (msg.message == WM_QUIT)
                return true;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

// --- Shortcuts ----------------------------------------------------------------------------

std::string FolderPath(int folder)
{
    // Initialised empty, so a failed lookup gives "".
    char path[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

Shortcut ReadShortcut(const std::string &file)
{
    Shortcut shortcut;
    IShellLinkA *link = nullptr;
    // Without a shell link object, for instance on a thread with no COM, the result has loaded
    // false and all its fields empty.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&link)))
        return shortcut;
    IPersistFile *persist = nullptr;
    WCHAR wide[MAX_PATH];
    // IPersistFile::Load takes a wide path, so the name is converted with the ANSI code page.
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&persist)) &&
        SUCCEEDED(persist->Load(wide, STGM_READ))) {
        char text[MAX_PATH] = "";
        link->GetPath(text, MAX_PATH, nullptr, 0);
        shortcut.target = text;
        // Emptied before each getter so that a getter which fails leaves its field empty instead
        // of repeating the previous one.
        text[0] = '\0';
        link->GetArguments(text, MAX_PATH);
        shortcut.arguments = text;
        text[0] = '\0';
        link->GetWorkingDirectory(text, MAX_PATH);
        shortcut.workingDir = text;
        text[0] = '\0';
        link->GetDescription(text, MAX_PATH);
        shortcut.description = text;
        shortcut.loaded = true;
    }
    if (persist)
        persist->Release();
    link->Release();
    return shortcut;
}
