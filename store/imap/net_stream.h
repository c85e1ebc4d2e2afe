/* A connection to a mail server: TCP through Winsock, encrypted once TLS is started through the
   platform's own TLS (Schannel, through SSPI). The server's certificate must chain to a trusted
   root and name the host; anything else ends the connection with the reason. */
#ifndef MVSTORE_NET_STREAM_H
#define MVSTORE_NET_STREAM_H

#include <string>

struct NetStream;

/* Connects within the time-out (seconds, also the longest wait for any read or write); null
   with the reason on failure. */
NetStream *OpenConnection(const std::string &host, unsigned short port, int timeoutSeconds, std::string &error);
/* Starts TLS on the connection (at once for implicit TLS, after STARTTLS otherwise). */
bool StartTls(NetStream *stream, const std::string &host, std::string &error);
bool IsEncrypted(const NetStream *stream);
bool SendBytes(NetStream *stream, const std::string &data, std::string &error);
/* Some bytes (at most size): their count, 0 once the server closed, -1 on failure. */
int ReceiveBytes(NetStream *stream, char *buffer, int size, std::string &error);
void CloseConnection(NetStream *stream);
/* The longest wait for a read from now on. */
void SetReceiveTimeout(NetStream *stream, int timeoutSeconds);
/* Makes a read that waits on the connection in another thread return; the owner closes it. */
void InterruptConnection(NetStream *stream);

#endif
