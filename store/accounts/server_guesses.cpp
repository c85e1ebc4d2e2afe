/* The last resort: the names most providers give their servers, each probed with a short connect,
   TLS or STARTTLS and the capabilities (no password is sent). A server that offers no
   encryption is never taken. What a guess finds is shown to the person before it is used. */
#include "store/accounts/discovery_steps.h"
#include "store/imap/imap_client.h"
#include "store/imap/smtp_client.h"

#include <memory>

namespace {

const unsigned long PROBE_MS = 3000;
/* The probe keeps its own deadline; the wait for it allows a little more for the name lookup. */
const unsigned long PROBE_WAIT_MS = PROBE_MS + 1000;

struct Guess {
    const char *hostPrefix;
    unsigned short port;
    Security security;
};

const Guess kImapGuesses[] = { { "imap.", 993, SECURITY_TLS },   { "imap.", 143, SECURITY_STARTTLS },
                               { "mail.", 993, SECURITY_TLS },   { "mail.", 143, SECURITY_STARTTLS } };
const Guess kSmtpGuesses[] = { { "smtp.", 465, SECURITY_TLS },   { "smtp.", 587, SECURITY_STARTTLS },
                               { "mail.", 465, SECURITY_TLS },   { "mail.", 587, SECURITY_STARTTLS } };

/* The first guess whose server answers securely; false when none does or the wait was cancelled. */
bool FirstAnswering(const Guess (&guesses)[4], bool smtp, const AddressParts &address, const std::atomic<bool> &cancel,
                    ServerSettings &server)
{
    for (const auto &guess : guesses) {
        ServerSettings candidate;
        candidate.host = guess.hostPrefix + address.domain;
        candidate.port = guess.port;
        candidate.security = guess.security;
        candidate.user = address.whole;
        auto answered = std::make_shared<std::atomic<bool>>(false);
        WorkEnd end = RunWithin(
            [answered, candidate, smtp](const std::atomic<bool> &stop) {
                if (smtp) {
                    std::string error;
                    *answered = SmtpProbe(candidate, PROBE_MS, error);
                } else {
                    ImapConnection connection;
                    connection.cancel = &stop;
                    *answered = ImapProbe(connection, candidate, PROBE_MS);
                }
            },
            PROBE_WAIT_MS, cancel);
        if (end == WORK_CANCELLED)
            return false;
        if (end == WORK_DONE && *answered) {
            server = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

DiscoveryOutcome FindByGuesses(const AddressParts &address, const std::atomic<bool> &cancel, FoundServers &found)
{
    FoundServers candidate;
    if (!FirstAnswering(kImapGuesses, false, address, cancel, candidate.imap))
        return cancel ? DISCOVERY_CANCELLED : DISCOVERY_NOTHING_FOUND;
    if (!FirstAnswering(kSmtpGuesses, true, address, cancel, candidate.smtp) && cancel)
        return DISCOVERY_CANCELLED;
    candidate.step = STEP_GUESSES;
    candidate.confirm = true;
    found = candidate;
    return DISCOVERY_FOUND;
}
