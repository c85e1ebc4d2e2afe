/* A watch on an IMAP folder: a thread with a connection of its own in IDLE. When the server tells
   it of a change it reads the folder's UIDs itself and keeps them as its view, so that a check
   asks the server nothing, whether the folder changed or not. */
#ifndef MVSTORE_IMAP_WATCH_H
#define MVSTORE_IMAP_WATCH_H

#include "store/accounts/profiles.h"

#include <string>
#include <vector>

struct ImapWatch;

ImapWatch *StartWatch(const Profile &profile, const std::string &password);
/* True while the watch's connection is up, with the count of changes (and of times it went down)
   so far; a snapshot taken at the same count is still the folder as it is. */
bool WatchState(ImapWatch *watch, unsigned long &generation);
/* True while the watch's connection is up, whether it idles or reads the folder when asked. */
bool WatchLive(ImapWatch *watch);
/* How many times the watch has logged on and examined the folder: a new one after the first
   means its connection was lost and is back. */
unsigned long WatchConnects(ImapWatch *watch);
/* Says that a change of the session's own is made, which the server may tell the watch of later
   than the next check: the watch's refreshes after the one numbered by the answer see it. */
unsigned long WatchOwnChange(ImapWatch *watch);

struct WatchView {
    unsigned long validity = 0;
    unsigned long generation = 0;    /* the count of changes it saw */
    std::vector<unsigned long> uids; /* ascending */
    std::vector<long long> times;    /* when each arrived (seconds since 1970), 0 when unknown */
};
/* The watch's view of the unread (or all undeleted) messages, with their arrival times, when it
   is the folder as it is now, made by a refresh numbered above after; while the watch is
   refreshing, waits for that at most wait milliseconds. False when there is none. */
bool WatchFreshView(ImapWatch *watch, bool unreadOnly, unsigned long after, unsigned long wait, WatchView &view);
void StopWatch(ImapWatch *watch);

#endif
