/* Finding an account's servers from its address, as a person expects of a mail program: the
   store's table of well-known providers, the provider's published configuration (the
   autoconfiguration document, over HTTPS only), the DNS service records of RFC 6186, and last
   guesses (imap.DOMAIN, mail.DOMAIN, smtp.DOMAIN) probed with a short connect, TLS or STARTTLS and
   CAPABILITY. No step sends the password; every step has a short deadline and gives up within a
   second of cancel being set. Then signing in with the password, which also serves the accounts
   dialog's Test. */
#ifndef MVSTORE_DISCOVERY_H
#define MVSTORE_DISCOVERY_H

#include "store/accounts/profiles.h"

#include <atomic>
#include <functional>
#include <string>

/* The steps, in the order they are tried (each told to the caller as it begins). */
enum DiscoveryStep { STEP_PROVIDERS, STEP_AUTOCONFIG, STEP_SERVICE_RECORDS, STEP_GUESSES };

enum DiscoveryOutcome {
    DISCOVERY_FOUND,
    DISCOVERY_BAD_ADDRESS,    /* not of the form local@domain */
    DISCOVERY_NO_SUCH_DOMAIN, /* the domain does not exist in the DNS */
    DISCOVERY_NOTHING_FOUND,  /* every step tried, no IMAP server that offers TLS */
    DISCOVERY_CANCELLED
};

struct FoundServers {
    ServerSettings imap; /* with the user name filled in as the provider wants it */
    ServerSettings smtp; /* host empty when none was found */
    DiscoveryStep step = STEP_PROVIDERS; /* the step that found them */
    /* Found by a guess, or named by the DNS in another domain than the address's: shown to the
       person, who confirms before the password goes to it. */
    bool confirm = false;
    /* A provider of the table that accepts no passwords from mail programs (it wants a
       sign-in in the browser): the password would only fail. */
    bool refusesPasswords = false;
    /* A provider's advice, such as that it wants an app password rather than the usual one: in
       the person's language, or an administrator's own words from the store's INI file. */
    std::string hint;
    /* A provider that wants OAuth 2.0 (tokenUrl set): its endpoints, the scopes, and the client
       to sign in as where one is known (the table's, the provider section's, or the
       administrator's [OAuth] Client=); clientId empty: the person gives one. No refresh token. */
    decltype(Profile::oauth) oauth;
};

/* Tries the steps in turn until one gives an IMAP server; onStep is called (on the calling
   thread) as each begins. Runs for some seconds at most: call it away from a window's thread. */
DiscoveryOutcome DiscoverServers(const std::string &address, const std::atomic<bool> &cancel,
                                 const std::function<void(DiscoveryStep)> &onStep, FoundServers &found);

enum SignInOutcome {
    SIGNED_IN,
    SIGN_IN_WRONG_PASSWORD,
    SIGN_IN_NOT_REACHED,       /* no connection, or no answer in time */
    SIGN_IN_UNTRUSTED,         /* the certificate was refused; detail names whom it was issued to */
    SIGN_IN_NO_FOLDER,         /* signed in, but the folder watched is not there (a Maildir's neither) */
    SIGN_IN_CANCELLED
};

/* Signs in to the profile's account (an IMAP server with the password given; a Maildir is
   looked at) and counts the unread messages of the folder it watches. detail holds the server's
   or the system's own words when it went wrong. */
SignInOutcome SignIn(const Profile &profile, const std::string &password, const std::atomic<bool> &cancel,
                     unsigned long &unread, std::string &detail);

#endif
