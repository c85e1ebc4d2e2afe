// The tests' Dovecot and Exim (tests/store/mail_servers.sh), started and stopped from a test.
#ifndef MAILVANE_MAIL_SERVERS_H
#define MAILVANE_MAIL_SERVERS_H

#include <string>
#include <vector>

// Starts them in a scratch folder named after the prefix (given back in both forms), on free
// loopback ports: IMAP, IMAPS, SMTP, SMTPS, and when ports holds six, also the Dovecot without
// optional capabilities and the one that keeps folders under "INBOX." (see the script). False,
// having said why, when they did not start.
bool StartMailServers(const char *prefix, std::string &dirUnix, std::string &dirWindows,
                      std::vector<unsigned short> &ports);
void StopMailServers(const std::string &dirUnix, const std::string &dirWindows);

#endif
