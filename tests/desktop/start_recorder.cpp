// Stands in for a program that Mailvane starts: appends "its process id|its path|its command
// line|its show command" to the file named by MAILVANE_START_RECORD and ends at once.
#include <windows.h>

#include <stdio.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char record[MAX_PATH];
    if (!GetEnvironmentVariableA("MAILVANE_START_RECORD", record, sizeof record))
        return 1;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    STARTUPINFOA startup = { sizeof startup };
    GetStartupInfoA(&startup);
    int show = startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : -1;
    char line[2 * MAX_PATH + 1024];
    int length = snprintf(line, sizeof line, "%lu|%s|%s|%d\n", (unsigned long)GetCurrentProcessId(), self,
                          GetCommandLineA(), show);
    HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written;
    WriteFile(file, line, (DWORD)length, &written, nullptr);
    CloseHandle(file);
    return 0;
}
