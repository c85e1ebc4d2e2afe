/* The thread that compares Maildir directories by path with the handles the checks keep. */
#include "store/maildir/path_watch.h"
#include "store/platform/platform.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

/* The last folder's end waits this long for the thread, which may be inside a look at a network
   path that does not answer; it then ends by itself. */
const DWORD STOP_WAIT_MS = 5000;

std::mutex g_watchLock;
std::vector<std::shared_ptr<PathWatch>> g_watched;
HANDLE g_thread = nullptr;
HANDLE g_stopEvent = nullptr; /* the running thread's, which closes it when it ends */
unsigned long g_interval;     /* read when a thread is started, for it */

void LookByPath(PathWatch &watch)
{
    for (int dir = 0; dir < 2; dir++) {
        unsigned long long kept = watch.handleTimes[dir].load();
        if (kept == 0)
            continue;
        WIN32_FILE_ATTRIBUTE_DATA byPath;
        if (!GetFileAttributesExW(watch.paths[dir].c_str(), GetFileExInfoStandard, &byPath) ||
            Ticks(byPath.ftLastWriteTime) != kept)
            watch.differs[dir] = true;
    }
}

DWORD PathWatchThread(void *parameter)
{
    HANDLE stop = (HANDLE)parameter;
    unsigned long interval = g_interval;
    while (WaitForSingleObject(stop, interval) == WAIT_TIMEOUT) {
        std::vector<std::shared_ptr<PathWatch>> folders;
        {
            std::lock_guard<std::mutex> guard(g_watchLock);
            folders = g_watched;
        }
        for (const std::shared_ptr<PathWatch> &folder : folders)
            LookByPath(*folder);
    }
    CloseHandle(stop);
    return 0;
}

} // namespace

std::shared_ptr<PathWatch> WatchPaths(const std::wstring &newPath, const std::wstring &curPath)
{
    auto watch = std::make_shared<PathWatch>();
    watch->paths[0] = newPath;
    watch->paths[1] = curPath;
    std::lock_guard<std::mutex> guard(g_watchLock);
    g_watched.push_back(watch);
    if (!g_thread) {
        g_interval = 60 * 1000;
        TimeFromEnvironment("MVSTORE_PATH_CHECK_MS", g_interval); /* the tests need not wait a minute */
        g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        /* A small stack: the thread only resolves paths. */
        if (g_stopEvent)
            g_thread = StartStoreThread(PathWatchThread, g_stopEvent, 64 * 1024);
        if (g_stopEvent && !g_thread) {
            CloseHandle(g_stopEvent);
            g_stopEvent = nullptr;
        }
    }
    return watch;
}

void UnwatchPaths(const std::shared_ptr<PathWatch> &watch)
{
    HANDLE thread = nullptr, stop = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_watchLock);
        g_watched.erase(std::remove(g_watched.begin(), g_watched.end(), watch), g_watched.end());
        if (g_watched.empty() && g_thread) {
            std::swap(thread, g_thread);
            std::swap(stop, g_stopEvent);
        }
    }
    if (thread) {
        SetEvent(stop);
        WaitForSingleObject(thread, STOP_WAIT_MS);
        CloseHandle(thread);
    }
}
