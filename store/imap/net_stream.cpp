/* Connections to mail servers: Winsock for TCP, Schannel for TLS. */
#define SECURITY_WIN32
/* Winsock's header must come before the one of windows.h that platform.h brings. */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "store/imap/net_stream.h"
#include "store/format/mime_text.h"
#include "store/platform/platform.h"
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <limits.h>

#include <atomic>
#include <mutex>

struct NetStream {
    SOCKET socket = INVALID_SOCKET;
    bool tls = false;
    CredHandle credentials{};
    bool haveCredentials = false;
    CtxtHandle context{};
    bool haveContext = false;
    SecPkgContext_StreamSizes sizes{};
    std::string incoming; /* received and not yet decrypted */
    std::string plain;    /* decrypted and not yet handed out */
    size_t plainStart = 0;
    unsigned long timeoutMs = 0; /* the longest wait for a read */
    std::atomic<bool> interrupted{ false };
    /* The end of the exchange under way (GetTickCount64, 0 for none), how long it was given at its
       start (for the reason given), and what each byte received adds to it, in 1/1024 ms. */
    ULONGLONG deadline = 0;
    unsigned long deadlineMs = 0;
    ULONGLONG creditPerByte = 0;
    ULONGLONG credit = 0;
};

namespace {

#define CERTIFICATE_REFUSED "The server's certificate"

const ULONG TLS_REQUEST = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                          ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

bool StartWinsock()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

std::string SystemText(const char *what, DWORD code)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message = what;
    char number[32];
    wsprintfA(number, " (0x%08lX)", (unsigned long)code);
    std::string trimmed = Trim(text);
    return message + (trimmed.empty() ? std::string() : ": " + trimmed) + number;
}

/* The time a wait may take: the connection's time-out, less when the deadline is nearer; 0 once it
   has passed. */
unsigned long WaitAllowed(const NetStream *stream)
{
    unsigned long left = DeadlineLeft(stream);
    return left < stream->timeoutMs ? left : stream->timeoutMs;
}

std::string DeadlineMissed(const NetStream *stream)
{
    return "The server did not answer within " + std::to_string((stream->deadlineMs + 999) / 1000) + " s.";
}


/* 1 once the socket has something to read (or, for a send, can take more), 0 when the time ran
   out, -1 on failure or once the stream is interrupted or the thread's work cancelled. Under Wine
   a wait on a socket goes on when another thread shuts it down, so the wait is cut in slices
   that look at the flags. A server that does not read would otherwise hold a send for the
   system's own time-out. */
int SocketReady(NetStream *stream, unsigned long milliseconds, bool forSending = false)
{
    const unsigned long SLICE_MS = 200;
    for (;;) {
        if (stream->interrupted || ThreadCancelled()) {
            WSASetLastError(WSAEINTR);
            return -1;
        }
        unsigned long slice = milliseconds < SLICE_MS ? milliseconds : SLICE_MS;
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(stream->socket, &ready);
        timeval wait = { 0, (long)slice * 1000 };
        int count = select(0, forSending ? nullptr : &ready, forSending ? &ready : nullptr, nullptr, &wait);
        if (count != 0)
            return count > 0 ? 1 : -1;
        milliseconds -= slice;
        if (milliseconds == 0)
            return 0;
    }
}

bool SendRaw(NetStream *stream, const char *data, size_t size, std::string &error)
{
    while (size > 0) {
        int ready = SocketReady(stream, WaitAllowed(stream), true);
        if (ready <= 0) {
            error = ready == 0 && DeadlineLeft(stream) == 0
                        ? DeadlineMissed(stream)
                        : SystemText("The connection to the server broke", ready == 0 ? WSAETIMEDOUT : WSAGetLastError());
            return false;
        }
        int chunk = size > 65536 ? 65536 : (int)size;
        int sent = send(stream->socket, data, chunk, 0);
        if (sent <= 0) {
            error = SystemText("The connection to the server broke", WSAGetLastError());
            return false;
        }
        data += sent;
        size -= (size_t)sent;
    }
    return true;
}

/* A read within the connection's time-out, waiting in select rather than in recv, which
   nothing interrupts. */
int ReceiveWithin(NetStream *stream, char *buffer, int size, std::string &error)
{
    int ready = SocketReady(stream, WaitAllowed(stream));
    if (ready <= 0) {
        error = ready == 0 && DeadlineLeft(stream) == 0
                    ? DeadlineMissed(stream)
                    : SystemText("No answer from the server", ready == 0 ? WSAETIMEDOUT : WSAGetLastError());
        return -1;
    }
    int n = recv(stream->socket, buffer, size, 0);
    if (n < 0)
        error = SystemText("No answer from the server", WSAGetLastError());
    if (n > 0 && stream->deadline) {
        stream->credit += (ULONGLONG)n * stream->creditPerByte;
        stream->deadline += stream->credit / 1024;
        stream->credit %= 1024;
    }
    return n < 0 ? -1 : n;
}

/* Appends what arrives to incoming: false when the server closed (closed set) or the read
   failed. */
bool ReceiveRaw(NetStream *stream, std::string &error, bool *closed = nullptr)
{
    char buffer[16384];
    int n = ReceiveWithin(stream, buffer, sizeof buffer, error);
    if (n > 0) {
        stream->incoming.append(buffer, (size_t)n);
        return true;
    }
    if (closed)
        *closed = n == 0;
    if (n == 0)
        error = "The server closed the connection.";
    return false;
}

bool SendToken(NetStream *stream, SecBuffer &token, std::string &error)
{
    bool ok = true;
    if (token.cbBuffer && token.pvBuffer)
        ok = SendRaw(stream, (const char *)token.pvBuffer, token.cbBuffer, error);
    if (token.pvBuffer)
        FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
    return ok;
}

/* Keeps the bytes the last call did not use (an EXTRA buffer counts them from the end). */
void KeepExtra(NetStream *stream, const SecBuffer &extra)
{
    if (extra.BufferType == SECBUFFER_EXTRA && extra.cbBuffer <= stream->incoming.size())
        stream->incoming.erase(0, stream->incoming.size() - extra.cbBuffer);
    else
        stream->incoming.clear();
}

bool Handshake(NetStream *stream, const std::string &host, std::string &error)
{
    bool first = true;
    for (;;) {
        SecBuffer inBuffers[2] = { { (ULONG)stream->incoming.size(), SECBUFFER_TOKEN, &stream->incoming[0] },
                                   { 0, SECBUFFER_EMPTY, nullptr } };
        SecBufferDesc inDesc = { SECBUFFER_VERSION, 2, inBuffers };
        SecBuffer outBuffer = { 0, SECBUFFER_TOKEN, nullptr };
        SecBufferDesc outDesc = { SECBUFFER_VERSION, 1, &outBuffer };
        ULONG attributes = 0;
        SECURITY_STATUS status = InitializeSecurityContextA(
            &stream->credentials, first ? nullptr : &stream->context, (SEC_CHAR *)host.c_str(), TLS_REQUEST, 0, 0,
            first ? nullptr : &inDesc, 0, first ? &stream->context : nullptr, &outDesc, &attributes, nullptr);
        if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK))
            stream->haveContext = true;
        first = false;
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            if (!ReceiveRaw(stream, error))
                return false;
            continue;
        }
        if (!SendToken(stream, outBuffer, error))
            return false;
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            error = SystemText("The secure connection could not be set up", (DWORD)status);
            return false;
        }
        if (stream->haveContext && inDesc.pBuffers)
            KeepExtra(stream, inBuffers[1]);
        if (status == SEC_E_OK)
            return true;
        if (stream->incoming.empty() && !ReceiveRaw(stream, error))
            return false;
    }
}

/* What the chain itself says is wrong with it. The SSL policy is not enough: Wine's lets a
   chain that ends at no trusted root pass (a partial chain) when the host name matches. */
DWORD ChainVerdict(DWORD trustErrors)
{
    if (trustErrors & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT))
        return (DWORD)CERT_E_UNTRUSTEDROOT;
    if (trustErrors & CERT_TRUST_IS_NOT_TIME_VALID)
        return (DWORD)CERT_E_EXPIRED;
    /* Revocation is not asked for, so its status is unknown by design. */
    if (trustErrors & ~(DWORD)(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION))
        return (DWORD)CERT_E_CHAINING;
    return 0;
}

/* The name a certificate was issued to, as text fit to show: the server chose it, so it is cut
   short and keeps printable characters only. */
std::string IssuedTo(PCCERT_CONTEXT certificate)
{
    char name[256] = "";
    CertGetNameStringA(certificate, CERT_NAME_DNS_TYPE, 0, nullptr, name, sizeof name);
    std::string shown;
    for (const char *c = name; *c && shown.size() < 80; c++)
        if ((unsigned char)*c >= 0x20 && *c != 0x7F)
            shown += *c;
    return shown;
}

/* The server's certificate against the trusted roots and the host name. */
bool CheckCertificate(NetStream *stream, const std::string &host, std::string &error)
{
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesA(&stream->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK ||
        !certificate) {
        error = "The server showed no certificate.";
        return false;
    }
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof chainPara;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    bool ok = CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0, nullptr,
                                      &chain) != FALSE;
    DWORD verdict = ok ? ChainVerdict(chain->TrustStatus.dwErrorStatus) : GetLastError();
    if (ok && verdict) {
        CertFreeCertificateChain(chain);
    } else if (ok) {
        std::wstring wideHost = AnsiToWide(host);
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = &wideHost[0];
        CERT_CHAIN_POLICY_PARA policy = {};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status = {};
        status.cbSize = sizeof status;
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
            verdict = GetLastError();
        else
            verdict = status.dwError;
        CertFreeCertificateChain(chain);
    }
    std::string issuedTo = verdict ? IssuedTo(certificate) : std::string();
    CertFreeCertificateContext(certificate);
    if (verdict == 0)
        return true;
    /* Each reason begins alike, which IsCertificateRefusal looks for; the name the certificate
       was issued to tells the person whose server answered. */
    const char *why = verdict == (DWORD)CERT_E_UNTRUSTEDROOT || verdict == (DWORD)CERT_E_CHAINING
                          ? " is not from a trusted authority"
                      : verdict == (DWORD)CERT_E_CN_NO_MATCH ? " is for another host"
                      : verdict == (DWORD)CERT_E_EXPIRED     ? " has expired"
                                                             : " was refused";
    std::string what = CERTIFICATE_REFUSED + (issuedTo.empty() ? std::string() : " (issued to " + issuedTo + ")") + why;
    error = SystemText(what.c_str(), verdict);
    return false;
}

/* Decrypts what has arrived into plain: false when more bytes are needed first. */
bool DecryptSome(NetStream *stream, bool &closed, std::string &error)
{
    if (stream->incoming.empty())
        return false;
    SecBuffer buffers[4] = { { (ULONG)stream->incoming.size(), SECBUFFER_DATA, &stream->incoming[0] },
                             { 0, SECBUFFER_EMPTY, nullptr },
                             { 0, SECBUFFER_EMPTY, nullptr },
                             { 0, SECBUFFER_EMPTY, nullptr } };
    SecBufferDesc desc = { SECBUFFER_VERSION, 4, buffers };
    SECURITY_STATUS status = DecryptMessage(&stream->context, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE)
        return false;
    if (status == SEC_I_CONTEXT_EXPIRED) {
        closed = true;
        return false;
    }
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
        error = SystemText("The secure connection failed", (DWORD)status);
        closed = true;
        return false;
    }
    SecBuffer extra = { 0, SECBUFFER_EMPTY, nullptr };
    for (const SecBuffer &buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer)
            stream->plain.append((const char *)buffer.pvBuffer, buffer.cbBuffer);
        else if (buffer.BufferType == SECBUFFER_EXTRA)
            extra = buffer;
    }
    KeepExtra(stream, extra);
    /* A renegotiation or a TLS 1.3 ticket asks for the handshake to go on. */
    if (status == SEC_I_RENEGOTIATE && !Handshake(stream, std::string(), error)) {
        closed = true;
        return false;
    }
    return true;
}

/* A connect that gives up after the time-out rather than the system's own, which is long, and
   at once when cancel is set (it is looked at every slice of the wait). */
bool ConnectWithin(SOCKET s, const addrinfo *address, int timeoutSeconds, const std::atomic<bool> *cancel,
                   DWORD &error)
{
    const long SLICE_MS = 200;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    bool ok = connect(s, address->ai_addr, (int)address->ai_addrlen) == 0;
    if (!ok && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        int ready = 0;
        for (long waited = 0; ready == 0 && waited < timeoutSeconds * 1000L && !(cancel && *cancel) && !ThreadCancelled();
             waited += SLICE_MS) {
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval wait = { 0, SLICE_MS * 1000 };
            ready = select(0, nullptr, &writable, &failed, &wait);
        }
        if (ready > 0 && FD_ISSET(s, &writable)) {
            int status = 0, size = sizeof status;
            ok = getsockopt(s, SOL_SOCKET, SO_ERROR, (char *)&status, &size) == 0 && status == 0;
            if (!ok)
                WSASetLastError(status);
        } else if (ready > 0 && FD_ISSET(s, &failed)) {
            int status = 0, size = sizeof status;
            getsockopt(s, SOL_SOCKET, SO_ERROR, (char *)&status, &size);
            WSASetLastError(status);
        } else {
            WSASetLastError(WSAETIMEDOUT);
        }
    }
    if (!ok) {
        error = WSAGetLastError();
        return false;
    }
    nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    return true;
}

} // namespace

bool IsCertificateRefusal(const std::string &error)
{
    return error.compare(0, sizeof CERTIFICATE_REFUSED - 1, CERTIFICATE_REFUSED) == 0;
}

NetStream *OpenConnection(const std::string &host, unsigned short port, int timeoutSeconds, std::string &error,
                          const std::atomic<bool> *cancel)
{
    if (!StartWinsock()) {
        error = "Windows Sockets could not be started.";
        return nullptr;
    }
    char service[16];
    wsprintfA(service, "%u", (unsigned)port);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *addresses = nullptr;
    if (getaddrinfo(host.c_str(), service, &hints, &addresses) != 0 || !addresses) {
        error = "The server " + host + " is not known.";
        return nullptr;
    }
    SOCKET connected = INVALID_SOCKET;
    DWORD lastError = 0;
    for (addrinfo *address = addresses; address && connected == INVALID_SOCKET; address = address->ai_next) {
        SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == INVALID_SOCKET)
            continue;
        DWORD milliseconds = (DWORD)timeoutSeconds * 1000;
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char *)&milliseconds, sizeof milliseconds);
        /* Commands are small and each waits for its answer: nothing is gained by holding
           one back to join it to the next. */
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&noDelay, sizeof noDelay);
        if (ConnectWithin(s, address, timeoutSeconds, cancel, lastError))
            connected = s;
        else
            closesocket(s);
    }
    freeaddrinfo(addresses);
    if (connected == INVALID_SOCKET) {
        error = SystemText(("The server " + host + " cannot be reached").c_str(), lastError);
        return nullptr;
    }
    NetStream *stream = new NetStream;
    stream->socket = connected;
    stream->timeoutMs = (unsigned long)timeoutSeconds * 1000;
    return stream;
}

bool StartTls(NetStream *stream, const std::string &host, std::string &error)
{
    SCHANNEL_CRED credentials = {};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    /* The certificate is checked below, against the host name, rather than left to the package. */
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    if (AcquireCredentialsHandleA(nullptr, (SEC_CHAR *)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, nullptr, &credentials,
                                  nullptr, nullptr, &stream->credentials, nullptr) != SEC_E_OK) {
        error = "The platform's TLS is not available.";
        return false;
    }
    stream->haveCredentials = true;
    if (!Handshake(stream, host, error) || !CheckCertificate(stream, host, error))
        return false;
    if (QueryContextAttributesA(&stream->context, SECPKG_ATTR_STREAM_SIZES, &stream->sizes) != SEC_E_OK) {
        error = "The secure connection gave no record sizes.";
        return false;
    }
    stream->tls = true;
    return true;
}

bool IsEncrypted(const NetStream *stream)
{
    return stream && stream->tls;
}

bool SendBytes(NetStream *stream, const std::string &data, std::string &error)
{
    if (!stream->tls)
        return SendRaw(stream, data.data(), data.size(), error);
    std::string record;
    for (size_t at = 0; at < data.size();) {
        size_t n = data.size() - at;
        if (n > stream->sizes.cbMaximumMessage)
            n = stream->sizes.cbMaximumMessage;
        record.assign(stream->sizes.cbHeader, '\0');
        record.append(data, at, n);
        record.append(stream->sizes.cbTrailer, '\0');
        SecBuffer buffers[4] = { { stream->sizes.cbHeader, SECBUFFER_STREAM_HEADER, &record[0] },
                                 { (ULONG)n, SECBUFFER_DATA, &record[stream->sizes.cbHeader] },
                                 { stream->sizes.cbTrailer, SECBUFFER_STREAM_TRAILER,
                                   &record[stream->sizes.cbHeader + n] },
                                 { 0, SECBUFFER_EMPTY, nullptr } };
        SecBufferDesc desc = { SECBUFFER_VERSION, 4, buffers };
        SECURITY_STATUS status = EncryptMessage(&stream->context, 0, &desc, 0);
        if (status != SEC_E_OK) {
            error = SystemText("The secure connection failed", (DWORD)status);
            return false;
        }
        if (!SendRaw(stream, record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer, error))
            return false;
        at += n;
    }
    return true;
}

int ReceiveBytes(NetStream *stream, char *buffer, int size, std::string &error)
{
    if (!stream->tls)
        return ReceiveWithin(stream, buffer, size, error);
    while (stream->plainStart == stream->plain.size()) {
        stream->plain.clear();
        stream->plainStart = 0;
        bool closed = false;
        if (DecryptSome(stream, closed, error))
            continue;
        if (closed)
            return error.empty() ? 0 : -1;
        if (!ReceiveRaw(stream, error, &closed))
            return closed && stream->incoming.empty() ? 0 : -1;
    }
    size_t n = stream->plain.size() - stream->plainStart;
    if (n > (size_t)size)
        n = (size_t)size;
    memcpy(buffer, stream->plain.data() + stream->plainStart, n);
    stream->plainStart += n;
    return (int)n;
}

int WaitReadable(NetStream *stream, unsigned long milliseconds)
{
    /* Bytes taken from the socket already: a whole response may be among them. */
    if (stream->plainStart < stream->plain.size() || !stream->incoming.empty())
        return 1;
    return SocketReady(stream, milliseconds);
}

NetDeadlines Deadlines()
{
    /* Read at each exchange, not once: a test shortens them for its own servers only. */
    NetDeadlines deadlines;
    TimeFromEnvironment("MVSTORE_LOGON_DEADLINE_MS", deadlines.logOnMs);
    TimeFromEnvironment("MVSTORE_COMMAND_DEADLINE_MS", deadlines.commandMs);
    return deadlines;
}

void SetDeadline(NetStream *stream, unsigned long milliseconds, unsigned long bytesPerSecond)
{
    if (!stream)
        return;
    stream->deadline = milliseconds ? GetTickCount64() + milliseconds : 0;
    stream->deadlineMs = milliseconds;
    stream->creditPerByte = bytesPerSecond ? 1000ull * 1024 / bytesPerSecond : 0;
    stream->credit = 0;
}

unsigned long DeadlineLeft(const NetStream *stream)
{
    if (!stream || !stream->deadline)
        return ULONG_MAX;
    ULONGLONG now = GetTickCount64();
    return now < stream->deadline ? (unsigned long)(stream->deadline - now) : 0;
}

void InterruptConnection(NetStream *stream)
{
    if (!stream)
        return;
    stream->interrupted = true;
    if (stream->socket != INVALID_SOCKET)
        shutdown(stream->socket, SD_BOTH);
}

void CloseConnection(NetStream *stream)
{
    if (!stream)
        return;
    if (stream->haveContext)
        DeleteSecurityContext(&stream->context);
    if (stream->haveCredentials)
        FreeCredentialsHandle(&stream->credentials);
    if (stream->socket != INVALID_SOCKET)
        closesocket(stream->socket);
    delete stream;
}
