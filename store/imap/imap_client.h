/* An IMAP connection: commands sent with their tags, responses framed and parsed, and the log-on
   (greeting, STARTTLS, LOGIN, capabilities). */
#ifndef MVSTORE_IMAP_CLIENT_H
#define MVSTORE_IMAP_CLIENT_H

#include "store/imap/imap_response.h"
#include "store/imap/net_stream.h"
#include "store/profiles.h"

#include <functional>
#include <string>
#include <vector>

enum ImapResult {
    IMAP_OK,
    IMAP_NO,     /* the server refused the command */
    IMAP_BAD,    /* the server did not understand it */
    IMAP_BROKEN  /* the connection is gone or the server spoke nonsense: log on again */
};

enum ImapLogonResult { LOGON_DONE, LOGON_REFUSED /* user or password wrong */, LOGON_FAILED };

struct ImapConnection {
    NetStream *stream = nullptr;
    ImapFramer framer;
    unsigned tagCounter = 0;
    std::vector<std::string> capabilities; /* upper case */
    std::string error;                     /* why the last command or log-on failed */

    ~ImapConnection();
    bool Has(const char *capability) const;
};

/* Connects and logs on as the settings say; plain-text log-in on an unencrypted connection only
   when allowPlain. */
ImapLogonResult ImapLogOn(ImapConnection &connection, const ServerSettings &server, const std::string &password,
                          bool allowPlain);
void ImapClose(ImapConnection &connection);

/* Runs one command (without its tag); untagged responses go to onData. A literal, when given,
   follows the command line, which then ends with its count. */
ImapResult ImapCommand(ImapConnection &connection, const std::string &command,
                       const std::function<void(const ImapResponse &)> &onData, ImapResponse *done = nullptr,
                       const std::string *literal = nullptr);

/* Enters IDLE (RFC 2177) and hands each untagged response to onData, after onEntered once the
   server has agreed, until the connection ends; false at once when the server has no IDLE. */
bool ImapIdle(ImapConnection &connection, const std::function<void()> &onEntered,
              const std::function<void(const ImapResponse &)> &onData);

/* A mailbox name as a command argument (quoted, or a literal-free refusal when it cannot be). */
std::string ImapAstring(const std::string &text);

#endif
