// What the tests of finding servers expect of the servers found.
#ifndef MAILVANE_DISCOVERY_EXPECT_H
#define MAILVANE_DISCOVERY_EXPECT_H

#include "store/accounts/discovery.h"

#include <string>

// The IMAP server as given; the SMTP server's host, and its port, security and user when it has one.
void ExpectServers(const FoundServers &found, const ServerSettings &imap, const ServerSettings &smtp,
                   const std::string &what);

#endif
