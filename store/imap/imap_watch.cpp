/* The IDLE thread of an IMAP session. */
#include "store/imap/imap_watch.h"
#include "store/imap/imap_client.h"

#include <windows.h>

#include <atomic>
#include <mutex>

struct ImapWatch {
    Profile profile;
    std::string password;
    HANDLE thread = nullptr;
    HANDLE stopEvent = nullptr;
    std::atomic<bool> stopping{ false };
    std::atomic<bool> idling{ false };
    std::atomic<unsigned long> generation{ 0 };
    std::mutex lock; /* guards connection, which the stopping thread interrupts */
    NetStream *connection = nullptr;
};

namespace {

/* Servers say they are still there every few minutes during IDLE (Dovecot every two); a
   connection silent for longer has gone without a word, as after a machine slept. */
const int IDLE_SILENCE_SECONDS = 5 * 60;
/* A log-on under way cannot be interrupted: a session's end waits this long for it. */
const DWORD STOP_WAIT_MS = 5000;
const DWORD FIRST_BACKOFF_MS = 2000;
const DWORD LAST_BACKOFF_MS = 5 * 60 * 1000;

bool IsChange(const ImapResponse &response)
{
    return response.kind == "EXISTS" || response.kind == "EXPUNGE" || response.kind == "FETCH" ||
           response.kind == "VANISHED";
}

/* One connection's life: log on, examine the folder, idle until it ends. True when it got as
   far as IDLE (so that the next attempt need not wait long). */
bool WatchOnce(ImapWatch &watch)
{
    ImapConnection connection;
    if (ImapLogOn(connection, watch.profile.imap, watch.password, watch.profile.plainLogin) != LOGON_DONE)
        return false;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.connection = connection.stream;
    }
    bool idled = false;
    if (!watch.stopping &&
        ImapCommand(connection, "EXAMINE " + ImapAstring(watch.profile.folder), nullptr) == IMAP_OK) {
        ImapIdle(
            connection,
            [&] {
                idled = true;
                SetReceiveTimeout(connection.stream, IDLE_SILENCE_SECONDS);
                watch.idling = true;
            },
            [&](const ImapResponse &response) {
                if (IsChange(response))
                    watch.generation++;
            });
    }
    watch.idling = false;
    watch.generation++; /* what happened while it was not idling is unknown */
    std::lock_guard<std::mutex> guard(watch.lock);
    watch.connection = nullptr;
    return idled;
}

DWORD WINAPI WatchThread(LPVOID parameter)
{
    ImapWatch &watch = *(ImapWatch *)parameter;
    DWORD backoff = 0;
    while (!watch.stopping) {
        backoff = WatchOnce(watch) ? 0 : backoff ? backoff * 2 : FIRST_BACKOFF_MS;
        if (backoff > LAST_BACKOFF_MS)
            backoff = LAST_BACKOFF_MS;
        if (WaitForSingleObject(watch.stopEvent, backoff) == WAIT_OBJECT_0)
            break;
    }
    return 0;
}

} // namespace

ImapWatch *StartWatch(const Profile &profile, const std::string &password)
{
    ImapWatch *watch = new ImapWatch;
    watch->profile = profile;
    watch->password = password;
    watch->stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    watch->thread = watch->stopEvent ? CreateThread(nullptr, 0, WatchThread, watch, 0, nullptr) : nullptr;
    if (!watch->thread) {
        StopWatch(watch);
        return nullptr;
    }
    return watch;
}

bool WatchState(ImapWatch *watch, unsigned long &generation)
{
    if (!watch)
        return false;
    /* The count first: a change between the two reads then shows at the next check. */
    generation = watch->generation;
    return watch->idling;
}

void StopWatch(ImapWatch *watch)
{
    if (!watch)
        return;
    watch->stopping = true;
    if (watch->stopEvent)
        SetEvent(watch->stopEvent);
    {
        std::lock_guard<std::mutex> guard(watch->lock);
        InterruptConnection(watch->connection);
    }
    if (watch->thread) {
        if (WaitForSingleObject(watch->thread, STOP_WAIT_MS) != WAIT_OBJECT_0) {
            /* Still logging on: it ends on its own once that is done, and the record stays
               for it. */
            CloseHandle(watch->thread);
            return;
        }
        CloseHandle(watch->thread);
    }
    if (watch->stopEvent)
        CloseHandle(watch->stopEvent);
    delete watch;
}
