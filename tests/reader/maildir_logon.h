// The reader's programs beside the tests (benchmark, screenshots): the mail store registered as
// the mail client, a profile over a Maildir logged on to, and the read box's options.
#ifndef MAILVANE_MAILDIR_LOGON_H
#define MAILVANE_MAILDIR_LOGON_H

#include "reader/read_box.h"

#include <string>

// Writes the profile, binds Simple MAPI to the store and logs on, with a stand-in main window;
// false (after saying why on stderr) when any of it fails.
bool LogOnToMaildir(const std::string &storeDll, const std::string &maildir, const char *profile,
                    ReaderOptions &options);

#endif
