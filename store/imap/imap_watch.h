/* A watch on an IMAP folder: a thread with a connection of its own in IDLE, counting the changes
   the server reports, so that a check with nothing changed needs no request at all. */
#ifndef MVSTORE_IMAP_WATCH_H
#define MVSTORE_IMAP_WATCH_H

#include "store/profiles.h"

#include <string>

struct ImapWatch;

ImapWatch *StartWatch(const Profile &profile, const std::string &password);
/* True while the watch is in IDLE, with the count of changes (and of times it was not) so far;
   a snapshot taken at the same count is still the folder as it is. */
bool WatchState(ImapWatch *watch, unsigned long &generation);
void StopWatch(ImapWatch *watch);

#endif
