/* A watch on Maildir folders' new/ and cur/ by their paths, on one thread for all of them. A
   check reads the directories' times through handles it keeps open, which is cheap; but a folder
   that another program replaced (renamed away and made anew, as some restores do) leaves those
   handles on its old self, and only a look by path shows the new one. Resolving a path after
   idleness costs a check more than everything else it does, so the watch does it away from the
   checks, once a minute, and tells the next check which directory to open again. */
#ifndef MVSTORE_MAILDIR_PATH_WATCH_H
#define MVSTORE_MAILDIR_PATH_WATCH_H

#include <atomic>
#include <memory>
#include <string>

struct PathWatch {
    std::wstring paths[2];
    /* The time a check last read through its handle of each directory; 0 before the first. */
    std::atomic<unsigned long long> handleTimes[2] = {};
    /* Set by the thread when the path gives another time (or none): open that one again. */
    std::atomic<bool> differs[2] = {};
};

/* Adds a folder to the watch; the thread starts with the first. Without a thread (none could
   be had) nothing ever differs. */
std::shared_ptr<PathWatch> WatchPaths(const std::wstring &newPath, const std::wstring &curPath);
/* Takes it off again; the thread ends with the last. */
void UnwatchPaths(const std::shared_ptr<PathWatch> &watch);

#endif
