/* Signing in to a provider that takes no password from mail programs: the person signs in on the
   provider's own page in their own browser, and the provider sends the browser back to a listener
   of the store on loopback with a one-time code (OAuth 2.0 for native programs, with PKCE). The
   code is of no use without the verifier that never left the store; the token client trades the
   two for tokens. */
#ifndef MVSTORE_BROWSER_SIGN_IN_H
#define MVSTORE_BROWSER_SIGN_IN_H

#include "store/accounts/profiles.h"
#include "store/format/mime_text.h"

#include <windows.h>

#include <atomic>
#include <string>

enum BrowserSignIn {
    BROWSER_DONE,      /* code, verifier and redirectUri are there to be traded for tokens */
    BROWSER_CANCELLED, /* the person pressed Cancel */
    BROWSER_REFUSED,   /* the provider said no, or the answer did not belong to this sign-in */
    BROWSER_FAILED,    /* no browser, no listener, or no answer in time */
};

/* Opens the provider's sign-in page (profile.oauth.authorizeUrl, with the profile's address as
   the hint) in the person's browser and waits, with a small window of the store and Cancel, for
   the browser to come back; the caller's windows keep answering meanwhile. On BROWSER_DONE the
   code, the verifier and the redirect URI that the token request must repeat; otherwise error says
   why, in the person's language (for BROWSER_REFUSED the provider's own words where it gave any).
   It shows a window and waits minutes for a person: only a caller that may show windows (Simple
   MAPI's MAPI_LOGON_UI, a dialog of the store) calls it. */
BrowserSignIn SignInThroughBrowser(HWND parent, const Profile &profile, std::string &code, std::string &verifier,
                                   std::string &redirectUri, std::string &error);

/* The same, and then the code traded for tokens on the same thread while the window still shows:
   on BROWSER_DONE the refresh token is in the profile (encrypted), which is saved. */
BrowserSignIn SignInForTokens(HWND parent, Profile &profile, std::string &error);

/* --- its parts, which the tests meet one by one --------------------------------------------- */

/* A secret of that many random bytes (from BCryptGenRandom) in base64url without padding: 32
   bytes make a verifier of 43 characters, all unreserved. Empty when the platform gives none. */
std::string RandomUrlSafe(size_t bytes);
/* base64url(SHA-256(verifier)) without padding: the S256 code challenge. Empty on failure. */
std::string CodeChallengeOf(const std::string &verifier);
/* The provider's page to send the browser to, every value percent-encoded. */
std::string AuthorizationUrl(const Profile &profile, const std::string &redirectUri, const std::string &state,
                             const std::string &challenge);

/* The listener the browser comes back to: bound to 127.0.0.1 alone, on a port the system picks,
   so that no other machine can reach it. */
struct LoopbackListener;
/* Null, with the reason, when no socket could be made. */
LoopbackListener *OpenLoopbackListener(std::string &error);
/* "http://127.0.0.1:PORT/". */
std::string RedirectUriOf(const LoopbackListener *listener);
/* Waits, at most deadlineMs and until cancel is set, for the browser's request that carries the
   provider's answer, and answers the browser with a page in the person's language. Requests of
   other shapes get 400 and the wait goes on (for a bounded number of them); the first answer
   with a code or an error ends it, and so does one whose state is not the one given. Each
   connection must bring its request within a few seconds and a few kilobytes; several may be
   open at once, so that one that idles keeps no other waiting. */
BrowserSignIn WaitForRedirect(LoopbackListener *listener, const std::string &state, unsigned long deadlineMs,
                              const std::atomic<bool> &cancel, std::string &code, std::string &error);
/* Closes the socket and the connections still open: the port no longer answers. */
void CloseLoopbackListener(LoopbackListener *listener);

#endif
