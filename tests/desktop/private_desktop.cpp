// A desktop of a window station of its own, for DDE conversations no other program joins.
#include "tests/desktop/private_desktop.h"

#include <windows.h>

#include <algorithm>

namespace {

struct Run {
    const std::function<void()> *body;
    HWINSTA station;
    HDESK desktop;
};

DWORD WINAPI RunBody(void *param)
{
    Run &run = *(Run *)param;
    // A thread takes only a desktop of its process's window station, so the process stands
    // on the new one while the body runs; the test's own thread only waits meanwhile.
    HWINSTA own = GetProcessWindowStation();
    SetProcessWindowStation(run.station);
    if (SetThreadDesktop(run.desktop))
        (*run.body)();
    SetProcessWindowStation(own);
    return 0;
}

} // namespace

void RunOnPrivateDesktop(const std::function<void()> &body)
{
    HWINSTA own = GetProcessWindowStation();
    // Named, so that programs can be started on it too.
    char name[64];
    wsprintfA(name, "mailvane-test-%lu", GetCurrentProcessId());
    Run run = { &body, CreateWindowStationA(name, 0, GENERIC_ALL, nullptr), nullptr };
    SetProcessWindowStation(run.station);
    run.desktop = CreateDesktopA("mailvane-test", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetProcessWindowStation(own);
    HANDLE thread = CreateThread(nullptr, 0, RunBody, &run, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseDesktop(run.desktop);
    CloseWindowStation(run.station);
}

std::vector<std::string> ThreadWindows()
{
    std::vector<std::string> classes;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) {
            char name[64] = "";
            GetClassNameA(window, name, sizeof name);
            ((std::vector<std::string> *)param)->push_back(name);
            return TRUE;
        },
        (LPARAM)&classes);
    std::sort(classes.begin(), classes.end());
    return classes;
}

std::string ThreadDesktopName()
{
    char station[64] = "", desktop[64] = "";
    GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, station, sizeof station, nullptr);
    GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof desktop, nullptr);
    return std::string(station) + "\\" + desktop;
}
