// Unix commands run from a Wine program, and whole files read, for the store's tests and benches.
#include "tests/store/run_unix.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

std::string ReadTextFile(const std::string &path)
{
    std::string text;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

int RunUnix(const std::string &command, const std::string &scratchUnixDir, const std::string &scratchWindowsDir,
            std::string *output)
{
    static int counter = 0;
    std::string tag = "run" + std::to_string(++counter);
    std::string script = scratchWindowsDir + "\\" + tag + ".sh";
    std::string codeFile = scratchWindowsDir + "\\" + tag + ".code";
    FILE *file = fopen(script.c_str(), "wb");
    if (!file)
        return -1;
    fprintf(file, "(%s) >%s/%s.out 2>&1\necho $? >%s/%s.tmp\nmv %s/%s.tmp %s/%s.code\n", command.c_str(),
            scratchUnixDir.c_str(), tag.c_str(), scratchUnixDir.c_str(), tag.c_str(), scratchUnixDir.c_str(),
            tag.c_str(), scratchUnixDir.c_str(), tag.c_str());
    fclose(file);
    std::string line = "/bin/sh " + scratchUnixDir + "/" + tag + ".sh";
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = { sizeof startup };
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA("Z:\\bin\\sh", mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return -1;
    /* For a Unix program Wine gives no process, and leaves whatever it likes in hThread: closing
       that closed some other handle of ours (standard output, once). */
    if (info.hProcess) {
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    for (int waited = 0; waited < 600; waited++) {
        std::string code = ReadTextFile(codeFile);
        if (!code.empty()) {
            if (output)
                *output = ReadTextFile(scratchWindowsDir + "\\" + tag + ".out");
            return atoi(code.c_str());
        }
        Sleep(50);
    }
    return -1;
}
