// The stand-in program that desktop tests have Mailvane start, and what it recorded.
#include "tests/desktop/start_record.h"
#include "tests/support/test_support.h"

#include <stdio.h>
#include <string.h>

// Naming the record file after this process id keeps two test processes that run at once from
// sharing one log.
StartRecorder::StartRecorder() : file_(TempPath("mvstarts-" + std::to_string(GetCurrentProcessId()) + ".log"))
{
    // Removing any file left by an earlier recorder means Starts reports only the starts made
    // while this one lives.
    DeleteFileA(file_.c_str());
    SetEnvironmentVariableA("MAILVANE_START_RECORD", file_.c_str());
}

StartRecorder::~StartRecorder()
{
    // Passing null removes the variable, so later starts by this process are not recorded.
    SetEnvironmentVariableA("MAILVANE_START_RECORD", nullptr);
    DeleteFileA(file_.c_str());
}

std::vector<StartRecord> StartRecorder::Starts() const
{
    std::vector<StartRecord> starts;
    FILE *file = fopen(file_.c_str(), "rb");
    if (!file)
        return starts;
    char line[4096];
    while (fgets(line, sizeof line, file)) {
        // The path holds no '|', so the command line is all between the second and the last.
        std::string text(line, strcspn(line, "\r\n"));
        size_t first = text.find('|');
        size_t second = first == std::string::npos ? first : text.find('|', first + 1);
        size_t last = text.rfind('|');
        // A line needs at least three '|'. For "12|C:\a.exe|x|5", first is 2, second 11 and last
        // 13, which gives program "C:\a.exe", command line "x" and show 5.
        if (second == std::string::npos || second == last)
            continue;
        starts.push_back({ strtoul(text.c_str(), nullptr, 10), text.substr(first + 1, second - first - 1),
                           text.substr(second + 1, last - second - 1), atoi(text.c_str() + last + 1) });
    }
    fclose(file);
    return starts;
}

std::vector<StartRecord> StartRecorder::WaitForStarts(size_t count, unsigned timeoutMs) const
{
    std::vector<StartRecord> starts;
    // Each check rereads the whole file, and the vector returned holds whatever the last check
    // read, even when fewer than count starts arrived.
    PumpUntil([&] { return (starts = Starts()).size() >= count; }, timeoutMs);
    return starts;
}

void StartRecorder::WaitUntilEnded(const std::vector<StartRecord> &starts)
{
    for (const StartRecord &start : starts) {
        // A process that has already ended cannot be opened and is skipped. Each live one is
        // waited for at most 10 seconds.
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)start.processId);
        if (process) {
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    }
}

bool StartRecorder::PlaceCopy(const std::string &path)
{
    // FALSE lets the copy overwrite a file already at path.
    return CopyFileA((std::string(kTestBinDir) + "\\mvrec.exe").c_str(), path.c_str(), FALSE) != 0;
}
