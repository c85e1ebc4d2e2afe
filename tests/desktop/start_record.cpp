// The stand-in program that desktop tests have Mailvane start, and what it recorded.
#include "tests/desktop/start_record.h"
#include "tests/support/test_support.h"

#include <stdio.h>
#include <string.h>

StartRecorder::StartRecorder() : file_(TempPath("mvstarts-" + std::to_string(GetCurrentProcessId()) + ".log"))
{
    DeleteFileA(file_.c_str());
    SetEnvironmentVariableA("MAILVANE_START_RECORD", file_.c_str());
}

StartRecorder::~StartRecorder()
{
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
        std::string text(line, strcspn(line, "\r\n"));
        size_t first = text.find('|'), last = text.rfind('|');
        if (first == std::string::npos || first == last)
            continue;
        starts.push_back({ text.substr(0, first), text.substr(first + 1, last - first - 1),
                           atoi(text.c_str() + last + 1) });
    }
    fclose(file);
    return starts;
}

std::vector<StartRecord> StartRecorder::WaitForStarts(size_t count, unsigned timeoutMs) const
{
    std::vector<StartRecord> starts;
    PumpUntil([&] { return (starts = Starts()).size() >= count; }, timeoutMs);
    return starts;
}

bool StartRecorder::PlaceCopy(const std::string &path)
{
    return CopyFileA((std::string(kTestBinDir) + "\\mvrec.exe").c_str(), path.c_str(), FALSE) != 0;
}
