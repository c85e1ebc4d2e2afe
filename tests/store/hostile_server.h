// A mail server of the tests' own on loopback that misbehaves on purpose: a greeting, an answer
// or a message that comes a byte at a time and never ends, a search never answered, an SMTP
// greeting that drips. It speaks just enough IMAP (or SMTP) for the store; the fault is the
// point, not the protocol.
#ifndef MAILVANE_HOSTILE_SERVER_H
#define MAILVANE_HOSTILE_SERVER_H

#include <winsock2.h>

#include "mail/mapi_binding.h"
#include "store/accounts/profiles.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum Fault {
    BEHAVE,
    DRIP_GREETING,     // "* OK " and then a byte at a time, forever
    DRIP_LOGIN_ANSWER, // the answer to LOGIN never ends
    SILENT_SEARCH,     // a search after the session's first is never answered
    DRIP_SEARCH,       // the answer to a search after the session's first never ends
    DRIP_FETCH,        // the message's literal comes a byte at a time
    // The answer to a FETCH of arrival times names ten thousand UIDs not asked for, the first
    // asked for twice (the second time otherwise) and the next with a date written wrong.
    WILD_ARRIVALS,
    DRIP_SMTP_GREETING,
};

// The bytes of a drip come this far apart: a read never waits long enough to time out by itself.
const unsigned long DRIP_MS = 250;

// One listening socket on loopback and a thread for each connection, misbehaving as fault says
// at the moment. The folder holds one unread message, of UIDVALIDITY 7.
class HostileServer {
public:
    explicit HostileServer(bool smtp);
    ~HostileServer();

    unsigned short port = 0;
    std::atomic<int> fault{ BEHAVE };
    std::atomic<int> searches{ 0 };
    std::atomic<int> connections{ 0 };
    std::atomic<unsigned long> unreadUid{ 1 };
    // With IDLE among the capabilities: whether a change is told of in the middle of an IDLE, as
    // it happens, or only when the client ends it; and how many IDLEs were begun.
    std::atomic<bool> pushes{ false };
    std::atomic<int> idles{ 0 };
    // Set before the store connects: capabilities offered beyond the few it needs, and the
    // texts of [ALERT]s sent with the answer to LOGIN and to every FETCH ("" for none).
    std::string moreCapabilities, loginAlert, fetchAlert;
    // The commands received so far, without their tags.
    std::vector<std::string> Commands();

private:
    bool smtp;
    SOCKET listener;
    std::atomic<bool> stopping{ false };
    std::thread acceptor;
    std::mutex lock;
    std::vector<SOCKET> clients;
    std::vector<std::thread> threads;
    std::vector<std::string> commands;

    void AcceptAll();
    bool Send(SOCKET client, const std::string &text);
    void Drip(SOCKET client, const std::string &start);
    int Receive(SOCKET client, char *buffer, int size);
    bool ReadLine(SOCKET client, std::string &pending, std::string &line);
    void ServeImap(SOCKET client);
    bool Idle(SOCKET client, std::string &pending);
    void ServeSmtp(SOCKET client);
};

// A relay on loopback to a server of the tests, that can cut every connection through it and then
// take new ones without a word, as a crashed server whose sockets stay open or a dead NAT mapping
// would; and forward again. What it took while silent stays silent.
class CuttingRelay {
public:
    explicit CuttingRelay(unsigned short target);
    ~CuttingRelay();
    void Cut();
    void Forward();
    int Forwarding() const { return forwarding; } // connections through it now
    std::atomic<long> clientLines{ 0 };          // the lines the clients sent through it

    unsigned short port = 0;

private:
    unsigned short target;
    SOCKET listener;
    std::atomic<bool> stopping{ false }, silent{ false };
    std::atomic<int> forwarding{ 0 };
    std::thread acceptor;
    std::mutex lock;
    std::vector<SOCKET> live, held;
    std::vector<std::thread> threads;

    void AcceptAll();
    void Pump(SOCKET client, SOCKET server);
};

// Saves a profile of tess (password "secret") on an IMAP server at 127.0.0.1:port in plain text,
// and logs on to it; the Simple MAPI result.
// Tess's account on the server at the port, in plain IMAP with the tests' password.
Profile LoopbackProfile(const char *name, unsigned short port);
ULONG LogOnToLoopback(const MapiApi &mapi, const char *name, unsigned short port, LHANDLE &session);

// A socket listening on loopback at a port of the system's choosing.
SOCKET ListenOnLoopback(unsigned short &port);
// The next connection, or INVALID_SOCKET once the listener is closed for stopping.
SOCKET AcceptUnlessStopping(SOCKET listener, const std::atomic<bool> &stopping);
// Some bytes from the client (recv's count), or -1 once stopping is set: under Wine a socket shut
// down by another thread does not end a wait on it, so the wait goes in slices.
int ReceiveUnlessStopping(SOCKET client, char *buffer, int size, const std::atomic<bool> &stopping);
// The next line from the client (without its CRLF), taken from pending and what arrives; false
// once the client has gone or stopping is set.
bool ReadLineUnlessStopping(SOCKET client, std::string &pending, std::string &line, const std::atomic<bool> &stopping);
// Closes the listener and waits for the thread that accepts on it.
void StopListening(SOCKET listener, std::atomic<bool> &stopping, std::thread &acceptor);

#endif
