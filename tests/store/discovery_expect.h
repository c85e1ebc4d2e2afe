// What the tests of finding servers share: what they expect of the servers found, and where the
// DNS and servers of their own are.
#ifndef MAILVANE_DISCOVERY_EXPECT_H
#define MAILVANE_DISCOVERY_EXPECT_H

#include "store/accounts/discovery.h"

#include <string>

// The IMAP server as given; the SMTP server's host, and its port, security and user when it has one.
void ExpectServers(const FoundServers &found, const ServerSettings &imap, const ServerSettings &smtp,
                   const std::string &what);

// The folder of tests/store/discovery_net.sh in Windows form, its test CA trusted (done once, and
// before the process's first TLS connection: it reads the trusted roots once); empty when the
// tests run without that script.
std::string DiscoveryNetDir();

#endif
