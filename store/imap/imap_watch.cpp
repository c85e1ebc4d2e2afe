/* The IDLE thread of an IMAP session. */
#include "store/imap/imap_watch.h"
#include "store/imap/account_logon.h"
#include "store/imap/imap_arrivals.h"
#include "store/imap/imap_client.h"
#include "store/platform/platform.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct WatchTimes {
    /* RFC 2177: a server may end an IDLE after 30 minutes, so it is begun again before. */
    unsigned long renew = 29 * 60 * 1000;
    /* Some servers never say they are still there: after this long without a word the
       connection is asked (DONE), and is dead only when that gets no answer in time. */
    unsigned long silence = 5 * 60 * 1000;
    unsigned long answer = 15 * 1000;
    /* Some servers tell an idling client of new mail only when they look at the folder on their
       own timer, a minute or more apart, but look at once when an IDLE begins. Until a server has
       told of a change in the middle of an IDLE, its IDLE is begun again this often: new mail is
       known within this time, for two lines of the client's. */
    unsigned long lazyRenew = 20 * 1000;
};

} // namespace

struct ImapWatch {
    Profile profile;
    std::string password;
    WatchTimes times;
    HANDLE thread = nullptr;
    HANDLE stopEvent = nullptr;
    HANDLE wakeEvent = nullptr; /* a check asks a watch that cannot idle to read the folder */
    std::atomic<bool> stopping{ false };
    std::mutex lock; /* guards what follows */
    std::condition_variable refreshed;
    NetStream *connection = nullptr; /* which the stopping thread interrupts */
    bool live = false;               /* the folder examined on a connection that is up */
    bool polling = false;            /* the server cannot idle: the folder is read when a check asks */
    bool pushes = false;             /* the server has told of a change in the middle of an IDLE */
    bool pollAsked = false;          /* a check asked, and no reading has begun since */
    unsigned long generation = 0;
    unsigned long refreshes = 0;
    unsigned long connects = 0;
    bool syncWanted = false; /* a change of the session's own is made since the last refresh */
    bool wantAll = false;    /* the list of all messages was asked for: refreshes read it too */
    bool haveView = false, haveAll = false;
    unsigned long viewValidity = 0, viewGeneration = 0, viewRefresh = 0;
    std::vector<unsigned long> all, unread;
    std::vector<long long> allTimes, unreadTimes; /* when each of them arrived */
    /* The arrival times of the messages of the views, of the folder under arrivalsValidity: the
       thread's own, asked for only for new messages. */
    ImapArrivals arrivals;
    unsigned long arrivalsValidity = 0;
    /* StopWatch could not wait for the thread, which then frees the record itself. */
    bool finished = false, abandoned = false;
};

namespace {

/* A session's end waits this long for the thread; only a name look-up is beyond interrupting. */
const DWORD STOP_WAIT_MS = 5000;
const DWORD FIRST_BACKOFF_MS = 2000;
const DWORD LAST_BACKOFF_MS = 5 * 60 * 1000;

bool IsChange(const ImapResponse &response)
{
    return response.kind == "EXISTS" || response.kind == "EXPUNGE" || response.kind == "FETCH" ||
           response.kind == "VANISHED";
}

/* Counts a change the server tells of, a new UIDVALIDITY among them (kept in validity); true
   for one. */
bool Heard(ImapWatch &watch, const ImapResponse &response, unsigned long &validity)
{
    const ImapValue *value = response.code.After("UIDVALIDITY");
    unsigned long told;
    bool renumbered = response.kind == "OK" && value && ImapNumber(value->text, told) && told != validity;
    if (renumbered)
        validity = told;
    if (!renumbered && !IsChange(response))
        return false;
    std::lock_guard<std::mutex> guard(watch.lock);
    watch.generation++;
    return true;
}

bool Stale(ImapWatch &watch, unsigned long validity)
{
    std::lock_guard<std::mutex> guard(watch.lock);
    return !watch.haveView || watch.viewGeneration != watch.generation || watch.viewValidity != validity;
}

/* Reads the folder's UIDs, and the arrival times of those new to the watch. A search sees the
   folder as the server last told the connection of it, with every change heard so far, and the
   view counts those; a change heard later makes it stale, and the next refresh follows at once.
   A change of the session's own may not have been told yet: then a NOOP has it told first. */
bool Refresh(ImapWatch &watch, ImapConnection &connection, unsigned long &validity)
{
    unsigned long number;
    bool sync, withAll;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        number = ++watch.refreshes;
        /* A server that cannot idle tells of new mail only when asked. */
        sync = watch.syncWanted || watch.polling;
        watch.syncWanted = false;
        watch.pollAsked = false;
        withAll = watch.wantAll;
    }
    auto heard = [&](const ImapResponse &response) { Heard(watch, response, validity); };
    if (sync && ImapCommand(connection, "NOOP", heard) != IMAP_OK)
        return false;
    unsigned long generation;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        generation = watch.generation;
    }
    std::vector<unsigned long> unread, all;
    auto search = [&](const char *command, std::vector<unsigned long> &uids) {
        bool done = ImapCommand(connection, command, [&](const ImapResponse &response) {
                        heard(response);
                        ImapTakeUids(response, uids);
                    }) == IMAP_OK;
        ImapSortUids(uids);
        return done;
    };
    if (!search("UID SEARCH UNSEEN UNDELETED", unread) || (withAll && !search("UID SEARCH UNDELETED", all)))
        return false;
    if (watch.arrivalsValidity != validity) {
        watch.arrivals.clear();
        watch.arrivalsValidity = validity;
    }
    /* A server that will not say leaves the times unknown, not the view unread. */
    if (ImapLearnArrivals(connection, ImapUidUnion(unread, all), watch.arrivals, heard) == IMAP_BROKEN)
        return false;
    std::vector<long long> unreadTimes = ImapArrivalTimes(unread, watch.arrivals);
    std::vector<long long> allTimes = ImapArrivalTimes(all, watch.arrivals);
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.unread.swap(unread);
        watch.all.swap(all);
        watch.unreadTimes.swap(unreadTimes);
        watch.allTimes.swap(allTimes);
        watch.haveView = true;
        watch.haveAll = withAll;
        watch.viewValidity = validity;
        watch.viewGeneration = generation;
        watch.viewRefresh = number;
    }
    watch.refreshed.notify_all();
    return true;
}

/* Refreshes until the view is the folder as it is: a change heard during a refresh (another
   client's, or the server's word on the refresh's own FETCH) leaves it stale, and an IDLE would
   not hear of that change again. A server that tells of a change at every command is not followed
   forever: the IDLE comes after a few. */
bool BringUpToDate(ImapWatch &watch, ImapConnection &connection, unsigned long &validity)
{
    for (int i = 0; i < 3 && Stale(watch, validity); i++)
        if (!Refresh(watch, connection, validity))
            return false;
    return true;
}

/* Idles until the server tells of a change (true), or until it is time to renew the IDLE or to
   ask a silent server whether it is still there (true after its answer); false when the
   connection is gone or the server will not idle. entered is set once the server agreed. */
bool IdleOnce(ImapWatch &watch, ImapConnection &connection, unsigned long &validity, bool &entered)
{
    auto heard = [&](const ImapResponse &response) { Heard(watch, response, validity); };
    if (!ImapStartIdle(connection, watch.times.answer, heard))
        return false;
    entered = true;
    unsigned long renew = watch.times.renew;
    if (!watch.pushes && watch.times.lazyRenew < renew)
        renew = watch.times.lazyRenew;
    ULONGLONG renewAt = GetTickCount64() + renew;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        if (now >= renewAt)
            break;
        unsigned long wait = (unsigned long)(renewAt - now);
        if (wait > watch.times.silence)
            wait = watch.times.silence;
        ImapResponse response;
        ImapWait got = ImapWaitInIdle(connection, wait, response);
        if (got == IDLE_BROKEN)
            return false;
        if (got == IDLE_ENDED)
            return response.kind == "OK";
        if (got == IDLE_QUIET)
            break;
        if (Heard(watch, response, validity)) {
            watch.pushes = true;
            break;
        }
    }
    return ImapEndIdle(connection, watch.times.answer, heard);
}

enum WatchEnd { WATCH_FAILED, WATCH_IDLED /* the next attempt need not wait long */ };

/* The life of a connection to a server that cannot idle: the folder is read whenever a check
   asks (each asking counts as a change), and the server is asked whether it is still there
   when nothing has been asked for a while. */
bool PollOnce(ImapWatch &watch, ImapConnection &connection, unsigned long &validity)
{
    if (Stale(watch, validity))
        return Refresh(watch, connection, validity);
    HANDLE events[2] = { watch.stopEvent, watch.wakeEvent };
    if (WaitForMultipleObjects(2, events, FALSE, watch.times.silence) != WAIT_TIMEOUT)
        return !watch.stopping; /* a check asked, or the watch ends */
    return ImapCommand(connection, "NOOP", [&](const ImapResponse &response) { Heard(watch, response, validity); }) ==
           IMAP_OK;
}

/* One connection's life: log on, examine the folder, refresh and idle until it ends. */
WatchEnd WatchOnce(ImapWatch &watch)
{
    ImapConnection connection;
    connection.cancel = &watch.stopping;
    /* Reachable from StopWatch from the first byte, the log-on included. */
    connection.onStream = [&](NetStream *stream) {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.connection = stream;
        if (stream && watch.stopping)
            InterruptConnection(stream);
    };
    if (watch.stopping ||
        LogOnToAccount(connection, watch.profile, watch.password) != LOGON_DONE)
        return WATCH_FAILED;
    /* Without IDLE the watch hears of nothing by itself: it reads the folder when a check asks,
       on its own thread, so that a check never waits on the server. */
    bool polling = !connection.Has("IDLE");
    unsigned long validity = 0;
    bool entered = false;
    bool examined = !watch.stopping &&
                    ImapCommand(connection, "EXAMINE " + ImapAstring(watch.profile.folder),
                                [&](const ImapResponse &response) { Heard(watch, response, validity); }) == IMAP_OK;
    if (examined) {
        {
            std::lock_guard<std::mutex> guard(watch.lock);
            watch.live = true;
            watch.polling = polling;
            watch.connects++;
        }
        if (polling) {
            entered = true; /* logged on and examined: the server answers */
            while (!watch.stopping && PollOnce(watch, connection, validity)) {
            }
        }
        while (!polling && !watch.stopping && BringUpToDate(watch, connection, validity) &&
               IdleOnce(watch, connection, validity, entered)) {
        }
    }
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.live = false;
        watch.polling = false;
        watch.generation++; /* what happens while it is not idling is unknown */
    }
    watch.refreshed.notify_all();
    ImapClose(connection);
    return entered ? WATCH_IDLED : WATCH_FAILED;
}

DWORD WatchThread(void *parameter)
{
    ImapWatch &watch = *(ImapWatch *)parameter;
    DWORD backoff = 0;
    while (!watch.stopping) {
        WatchEnd end = WatchOnce(watch);
        backoff = end == WATCH_IDLED ? 0 : backoff ? backoff * 2 : FIRST_BACKOFF_MS;
        if (backoff > LAST_BACKOFF_MS)
            backoff = LAST_BACKOFF_MS;
        if (WaitForSingleObject(watch.stopEvent, backoff) == WAIT_OBJECT_0)
            break;
    }
    bool abandoned;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.finished = true;
        abandoned = watch.abandoned;
    }
    if (abandoned) {
        CloseHandle(watch.stopEvent);
        CloseHandle(watch.wakeEvent);
        delete &watch;
    }
    return 0;
}

} // namespace

ImapWatch *StartWatch(const Profile &profile, const std::string &password)
{
    ImapWatch *watch = new ImapWatch;
    watch->profile = profile;
    watch->password = password;
    TimeFromEnvironment("MVSTORE_IDLE_RENEW_MS", watch->times.renew);
    TimeFromEnvironment("MVSTORE_IDLE_SILENCE_MS", watch->times.silence);
    TimeFromEnvironment("MVSTORE_IDLE_ANSWER_MS", watch->times.answer);
    TimeFromEnvironment("MVSTORE_IDLE_LAZY_MS", watch->times.lazyRenew);
    watch->stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    watch->wakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    watch->thread = watch->stopEvent && watch->wakeEvent ? StartStoreThread(WatchThread, watch, 0) : nullptr;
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
    std::lock_guard<std::mutex> guard(watch->lock);
    generation = watch->generation;
    /* A watch that polls hears of nothing between readings: no snapshot stays the folder as it is. */
    return watch->live && !watch->polling;
}

bool WatchLive(ImapWatch *watch)
{
    if (!watch)
        return false;
    std::lock_guard<std::mutex> guard(watch->lock);
    return watch->live;
}

unsigned long WatchConnects(ImapWatch *watch)
{
    if (!watch)
        return 0;
    std::lock_guard<std::mutex> guard(watch->lock);
    return watch->connects;
}

unsigned long WatchOwnChange(ImapWatch *watch)
{
    if (!watch)
        return 0;
    std::lock_guard<std::mutex> guard(watch->lock);
    watch->syncWanted = true;
    return watch->refreshes;
}

bool WatchFreshView(ImapWatch *watch, bool unreadOnly, unsigned long after, unsigned long wait, WatchView &view)
{
    if (!watch)
        return false;
    std::unique_lock<std::mutex> guard(watch->lock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    if (watch->live && watch->polling && !watch->pollAsked) {
        /* The folder may have changed since the last reading: read it again. */
        watch->pollAsked = true;
        watch->generation++;
        SetEvent(watch->wakeEvent);
    }
    /* From the next refresh on, the first after a log-on still under way among them: else a
       walk of all mail made before then would answer from its own reading until the next change. */
    if (!unreadOnly)
        watch->wantAll = true;
    for (;;) {
        if (!watch->live)
            return false;
        if (!unreadOnly && !watch->haveAll) {
            if (watch->polling)
                SetEvent(watch->wakeEvent);
            return false;
        }
        if (watch->haveView && watch->viewGeneration == watch->generation) {
            if (watch->viewRefresh <= after)
                return false; /* older than what the caller knows: nothing newer is coming */
            view.validity = watch->viewValidity;
            view.generation = watch->viewGeneration;
            view.uids = unreadOnly ? watch->unread : watch->all;
            view.times = unreadOnly ? watch->unreadTimes : watch->allTimes;
            return true;
        }
        /* A change heard and its refresh under way. */
        if (watch->refreshed.wait_until(guard, deadline) == std::cv_status::timeout)
            return false;
    }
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
            bool handedOver = false;
            {
                std::lock_guard<std::mutex> guard(watch->lock);
                if (!watch->finished)
                    handedOver = watch->abandoned = true;
            }
            if (handedOver) {
                CloseHandle(watch->thread);
                return;
            }
            WaitForSingleObject(watch->thread, INFINITE); /* it has just finished */
        }
        CloseHandle(watch->thread);
    }
    if (watch->stopEvent)
        CloseHandle(watch->stopEvent);
    if (watch->wakeEvent)
        CloseHandle(watch->wakeEvent);
    delete watch;
}
