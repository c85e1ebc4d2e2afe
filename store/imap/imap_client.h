/* An IMAP connection: commands sent with their tags, responses framed and parsed, and the log-on
   (greeting, STARTTLS, LOGIN or a token, capabilities). */
#ifndef MVSTORE_IMAP_CLIENT_H
#define MVSTORE_IMAP_CLIENT_H

#include "store/imap/imap_response.h"
#include "store/imap/net_stream.h"
#include "store/accounts/profiles.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

enum ImapResult {
    IMAP_OK,
    IMAP_NO,     /* the server refused the command */
    IMAP_BAD,    /* the server did not understand it */
    IMAP_BROKEN  /* the connection is gone or the server spoke nonsense: log on again */
};

enum ImapLogonResult { LOGON_DONE, LOGON_REFUSED /* user, password or token refused */, LOGON_FAILED };

struct ImapConnection {
    NetStream *stream = nullptr;
    ImapFramer framer;
    unsigned tagCounter = 0;
    std::vector<std::string> capabilities; /* upper case */
    std::string error;                     /* why the last command or log-on failed */
    /* The texts of [ALERT]s the server sent (RFC 3501: the person must see them), until taken. */
    std::vector<std::string> alerts;
    /* Told of each new stream (null when it goes) before the old one is closed, for a thread that
       may have to interrupt it; and a flag that makes a connect under way give up. */
    std::function<void(NetStream *)> onStream;
    const std::atomic<bool> *cancel = nullptr;
    /* Set while a log-on or a goodbye runs under a deadline of its own, which its commands keep
       rather than each starting one. */
    bool deadlineHeld = false;

    ImapConnection() = default;
    ImapConnection(const ImapConnection &) = delete; /* one owner closes the stream */
    ImapConnection &operator=(const ImapConnection &) = delete;
    ~ImapConnection();
    bool Has(const char *capability) const;
};

/* Runs the commands of one longer exchange (a log-on, a goodbye, the first look at a folder)
   under one deadline, rather than each command under its own. */
struct ImapHeldDeadline {
    ImapConnection &connection;
    ImapHeldDeadline(ImapConnection &held, unsigned long milliseconds);
    ~ImapHeldDeadline();
    ImapHeldDeadline(const ImapHeldDeadline &) = delete;
    ImapHeldDeadline &operator=(const ImapHeldDeadline &) = delete;
};

/* Connects and logs on as the settings say; plain-text log-in on an unencrypted connection only
   when allowPlain. */
ImapLogonResult ImapLogOn(ImapConnection &connection, const ServerSettings &server, const std::string &password,
                          bool allowPlain);
/* The same with an OAuth 2.0 access token (SASL OAUTHBEARER, else XOAUTH2, as the server
   offers): LOGON_REFUSED when the server refused the token (its status, such as invalid_token,
   in the error), which a renewed one may pass; LOGON_FAILED when the server offers neither. */
ImapLogonResult ImapLogOnWithToken(ImapConnection &connection, const ServerSettings &server, const std::string &token,
                                   bool allowPlain);
void ImapClose(ImapConnection &connection);
/* Connects and secures the connection (TLS, or STARTTLS which the server must offer), reads the
   capabilities and says goodbye, within allowedMs, without a log-in: whether a server that
   offers encryption answers there. */
bool ImapProbe(ImapConnection &connection, const ServerSettings &server, unsigned long allowedMs);
/* Exchanges two connections of the session (neither watched from another thread). */
void ImapSwap(ImapConnection &one, ImapConnection &other);

/* Runs one command (without its tag); untagged responses go to onData. A literal, when given,
   follows the command line, which then ends with its count. */
ImapResult ImapCommand(ImapConnection &connection, const std::string &command,
                       const std::function<void(const ImapResponse &)> &onData, ImapResponse *done = nullptr,
                       const std::string *literal = nullptr);

/* IDLE (RFC 2177) in three steps; each wait for the server's answer lasts at most answerMs, after
   which the connection counts as dead. ImapStartIdle is true once the server has agreed. */
bool ImapStartIdle(ImapConnection &connection, unsigned long answerMs,
                   const std::function<void(const ImapResponse &)> &onData);
enum ImapWait { IDLE_DATA /* an untagged response */, IDLE_ENDED /* by the server */, IDLE_QUIET, IDLE_BROKEN };
/* Waits at most wait milliseconds in IDLE for the server's next response. */
ImapWait ImapWaitInIdle(ImapConnection &connection, unsigned long wait, ImapResponse &response);
/* Ends IDLE (DONE); untagged responses until the server's answer go to onData. */
bool ImapEndIdle(ImapConnection &connection, unsigned long answerMs,
                 const std::function<void(const ImapResponse &)> &onData);

/* A number of up to 32 bits, as UIDs and counts are written. */
bool ImapNumber(const std::string &text, unsigned long &number);
/* Adds the UIDs of a SEARCH response to uids (any other response adds nothing). */
void ImapTakeUids(const ImapResponse &response, std::vector<unsigned long> &uids);
/* Sorts them ascending, each once. */
void ImapSortUids(std::vector<unsigned long> &uids);

/* A mailbox name as a command argument (quoted, or a literal-free refusal when it cannot be). */
std::string ImapAstring(const std::string &text);

#endif
