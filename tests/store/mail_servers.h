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

// The same with the tests' OAuth 2.0 provider (tests/store/oauth_server.py) at
// http://127.0.0.1:oauthPort (a free port, given back), and the user olga, who signs in to Dovecot
// and Exim with its access tokens only; options go to the provider ("--access-lifetime 5",
// "--rotate-refresh"). Its client is "mailvane-test"; olga's password there is "secret".
bool StartMailServersWithOAuth(const char *prefix, std::string &dirUnix, std::string &dirWindows,
                               std::vector<unsigned short> &ports, unsigned short &oauthPort,
                               const char *options = "");
// An http URL that a program of this prefix opens then goes to the servers' test browser
// (tests/store/test_browser.py), which answers the provider as the mode says: "consent",
// "decline", "wrong-state" or "stay". Its log starts anew.
bool UseTestBrowser(const std::string &dirUnix, const std::string &dirWindows, const char *mode);
// What the test browser did, a line each ("done" ends each opening), and the provider's log.
std::string TestBrowserLog(const std::string &dirWindows);
std::string OAuthProviderLog(const std::string &dirWindows);

#endif
