// The stand-in program that desktop tests have Mailvane start, and what it recorded.
#ifndef MAILVANE_START_RECORD_H
#define MAILVANE_START_RECORD_H

#include <string>
#include <vector>

struct StartRecord {
    unsigned long processId;
    std::string program;     // the started file's full path
    std::string commandLine; // as the starter passed it
    int show;                // the show command it was given, -1 for none
};

// While alive, every start of the stand-in (and of its copies) by this process or by the
// programs it starts is recorded into a file of its own.
class StartRecorder {
public:
    StartRecorder();
    ~StartRecorder();
    std::vector<StartRecord> Starts() const;
    // Waits up to the time given until at least count starts are recorded.
    std::vector<StartRecord> WaitForStarts(size_t count, unsigned timeoutMs) const;
    // Waits until the started copies have ended: Wine will not delete or replace the file of
    // a program that still runs, so a test removes its copies only after this.
    static void WaitUntilEnded(const std::vector<StartRecord> &starts);
    // Places a copy of the stand-in under the name given; false when it cannot.
    static bool PlaceCopy(const std::string &path);
private:
    std::string file_;
};

#endif
