// Unix commands run from a Wine program, and whole files read, for the store's tests and benches.
#ifndef MAILVANE_RUN_UNIX_H
#define MAILVANE_RUN_UNIX_H

#include <string>

// Runs a shell command on the Unix side and returns its exit code (-1 on time-out), with its
// output. Wine starts Unix programs but cannot wait for them, so the command leaves its code in
// a file of the scratch directory (given in both forms).
int RunUnix(const std::string &command, const std::string &scratchUnixDir, const std::string &scratchWindowsDir,
            std::string *output = nullptr);

std::string ReadTextFile(const std::string &path);

#endif
