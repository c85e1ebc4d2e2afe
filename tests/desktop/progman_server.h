// A DDE server of the test's own for the service and topic "PROGMAN", recording every
// execute command it is sent. It runs on a thread of its own on the desktop of the thread
// that makes it, as Program Manager would run in a process of its own.
#ifndef MAILVANE_PROGMAN_SERVER_H
#define MAILVANE_PROGMAN_SERVER_H

#include <windows.h>

#include <vector>

using Bytes = std::vector<unsigned char>;

class ProgmanServer {
public:
    ProgmanServer();
    ~ProgmanServer();
    // The data of each command, as received.
    std::vector<Bytes> Executes();
    int Connections();
    int Disconnections(); // conversations the client ended

    struct State;
private:
    State *state_;
    HANDLE thread_;
};

#endif
