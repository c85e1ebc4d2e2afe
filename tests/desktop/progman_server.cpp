// The test's own "PROGMAN" DDE server, on a thread of its own.
#include "tests/desktop/progman_server.h"

#include <ddeml.h>

#include <mutex>

// Shared by the test's thread and the server thread; the lock guards the recorded executes and
// counts, which the callback writes and the accessors read.
struct ProgmanServer::State {
    HDESK desktop;
    HANDLE ready;
    DWORD threadId = 0;
    DWORD instance = 0;
    HSZ progman = nullptr;
    std::mutex lock;
    std::vector<Bytes> executes;
    int connections = 0;
    int disconnections = 0;
};

namespace {

// The server's callback has no context of its own; one server runs at a time.
ProgmanServer::State *g_state;

// Runs on the server thread, inside its message loop, and holds the lock throughout.
HDDEDATA CALLBACK ServerCallback(UINT type, UINT format, HCONV conversation, HSZ name1, HSZ name2, HDDEDATA data,
                                 ULONG_PTR, ULONG_PTR)
{
    ProgmanServer::State &state = *g_state;
    std::lock_guard<std::mutex> guard(state.lock);
    switch (type) {
    case XTYP_CONNECT:
        // Agrees to a conversation only when the topic asked for is PROGMAN; any other topic gets
        // zero and is refused.
        return (HDDEDATA)(ULONG_PTR)(DdeCmpStringHandles(name1, state.progman) == 0);
    case XTYP_CONNECT_CONFIRM:
        state.connections++;
        return nullptr;
    case XTYP_DISCONNECT:
        state.disconnections++;
        return nullptr;
    case XTYP_EXECUTE: {
        // The first call with no buffer gives the size, the second copies that many bytes; each
        // execute is kept whole and answered with a positive acknowledgement.
        Bytes bytes(DdeGetData(data, nullptr, 0, 0));
        DdeGetData(data, bytes.data(), (DWORD)bytes.size(), 0);
        state.executes.push_back(bytes);
        return (HDDEDATA)DDE_FACK;
    }
    }
    return nullptr;
}

DWORD WINAPI Serve(void *param)
{
    ProgmanServer::State &state = *(ProgmanServer::State *)param;
    // The server thread moves to the desktop of the thread that made it, so DDE clients there can
    // reach it.
    SetThreadDesktop(state.desktop);
    DdeInitializeA(&state.instance, ServerCallback, APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS, 0);
    state.progman = DdeCreateStringHandleA(state.instance, "PROGMAN", CP_WINANSI);
    DdeNameService(state.instance, state.progman, nullptr, DNS_REGISTER);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue, for the messages to come
    // Set only once the name is registered and the queue exists, so the constructor returns to a
    // server ready to connect and a WM_QUIT posted later is not lost.
    SetEvent(state.ready);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    DdeNameService(state.instance, nullptr, nullptr, DNS_UNREGISTER);
    DdeFreeStringHandle(state.instance, state.progman);
    DdeUninitialize(state.instance);
    return 0;
}

} // namespace

ProgmanServer::ProgmanServer() : state_(new State)
{
    state_->desktop = GetThreadDesktop(GetCurrentThreadId());
    state_->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Set before the thread starts, since the callback finds the state only through this pointer.
    g_state = state_;
    thread_ = CreateThread(nullptr, 0, Serve, state_, 0, &state_->threadId);
    WaitForSingleObject(state_->ready, INFINITE);
}

ProgmanServer::~ProgmanServer()
{
    // WM_QUIT ends the loop, and the server thread itself unregisters the name and frees the DDE
    // instance before it ends; only then is the state freed.
    PostThreadMessageA(state_->threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(state_->ready);
    g_state = nullptr;
    delete state_;
}

// A copy taken under the lock, so the caller can read it while the server thread may still append.
std::vector<Bytes> ProgmanServer::Executes()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->executes;
}

int ProgmanServer::Connections()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->connections;
}

int ProgmanServer::Disconnections()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->disconnections;
}
