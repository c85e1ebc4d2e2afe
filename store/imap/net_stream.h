/* A connection to a mail server: TCP through Winsock, encrypted once TLS is started through the
   platform's own TLS (Schannel, through SSPI). The server's certificate must chain to a trusted
   root and name the host; anything else ends the connection with the reason. */
#ifndef MVSTORE_NET_STREAM_H
#define MVSTORE_NET_STREAM_H

#include <atomic>
#include <string>

struct NetStream;

/* Connects within the time-out (seconds, also the longest wait for any read or write); null
   with the reason on failure, or soon after cancel is set. */
NetStream *OpenConnection(const std::string &host, unsigned short port, int timeoutSeconds, std::string &error,
                          const std::atomic<bool> *cancel = nullptr);
/* Starts TLS on the connection (at once for implicit TLS, after STARTTLS otherwise). */
bool StartTls(NetStream *stream, const std::string &host, std::string &error);
bool IsEncrypted(const NetStream *stream);
bool SendBytes(NetStream *stream, const std::string &data, std::string &error);
/* Some bytes (at most size): their count, 0 once the server closed, -1 on failure. */
int ReceiveBytes(NetStream *stream, char *buffer, int size, std::string &error);
void CloseConnection(NetStream *stream);
/* Waits at most the time for something to read: 1 when there is, 0 when the time ran out, -1 on
   failure. A read after 1 may still wait for the rest of what began to arrive. */
int WaitReadable(NetStream *stream, unsigned long milliseconds);
/* True when the reason a connection failed is that the server's certificate was refused. */
bool IsCertificateRefusal(const std::string &error);
/* Makes a read that waits on the connection in another thread return; the owner closes it. */
void InterruptConnection(NetStream *stream);

/* The exchange that starts now (a log-on, a command and its whole answer, an SMTP step) must be
   over within milliseconds, whatever the server trickles: every read and write after it fails
   once the time is out, and the connection is then of no more use. Each byte that arrives gives
   1000 / bytesPerSecond ms more, so that a large answer coming at a slow but real rate is not cut
   off; a server that drips gains nothing. 0 milliseconds lifts the deadline. */
void SetDeadline(NetStream *stream, unsigned long milliseconds, unsigned long bytesPerSecond = 0);
/* The time left before the deadline (ULONG_MAX without one). */
unsigned long DeadlineLeft(const NetStream *stream);

/* How long each kind of exchange with a server may take, the same for IMAP and SMTP: a log-on
   (connecting, TLS, greeting, capabilities, the password), a command with its whole answer (an
   SMTP step), a goodbye; and the slow but real rate that lets a large message take longer. The
   tests shorten them (MVSTORE_LOGON_DEADLINE_MS, MVSTORE_COMMAND_DEADLINE_MS). */
struct NetDeadlines {
    unsigned long logOnMs = 15 * 1000;
    unsigned long commandMs = 30 * 1000;
    unsigned long goodbyeMs = 2 * 1000;
    unsigned long bytesPerSecond = 32 * 1024;
};
NetDeadlines Deadlines();

#endif
