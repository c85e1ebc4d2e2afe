/* Signing in through the person's browser: the secrets of one sign-in, the listener the browser
   comes back to, the browser opened on the provider's page, and a small window of the store with
   Cancel while the person signs in there. Never a browser inside the store: the person's own
   browser is the one whose address bar they can trust and whose saved passwords they use. */
#include "store/accounts/accounts_ui.h"
#include "store/accounts/browser_sign_in.h"
#include "store/imap/oauth_tokens.h"
#include "store/platform/platform.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <shellapi.h>

namespace {

const UINT WM_OPEN_BROWSER = WM_APP + 1; /* the window shows: now the browser */
const UINT WM_ANSWERED = WM_APP + 2;     /* the wait for the browser ended */

/* A person who went away from the browser's page has not signed in after this; the tests shorten
   it with MVSTORE_BROWSER_DEADLINE_MS. */
const unsigned long DEADLINE_MS = 10 * 60 * 1000;

struct BrowserRecord {
    LoopbackListener *listener = nullptr;
    std::string url, state, verifier, redirectUri;
    unsigned long deadlineMs = DEADLINE_MS;
    /* The profile whose tokens the code is traded for, on the same thread; null: the caller trades. */
    Profile *trade = nullptr;
    AccountJob job;
    bool browserFailed = false;
    /* Written by the wait, read once its message has come. */
    BrowserSignIn outcome = BROWSER_FAILED;
    std::string code, error;
};

void OnBrowserInit(HWND box, BrowserRecord &record)
{
    SetWindowLongPtrA(box, DWLP_USER, (LONG_PTR)&record);
    BrowserRecord *shared = &record;
    bool started = StartAccountJob(record.job, box, WM_ANSWERED, [shared](const std::atomic<bool> &cancel) {
        shared->outcome =
            WaitForRedirect(shared->listener, shared->state, shared->deadlineMs, cancel, shared->code, shared->error);
        if (shared->outcome != BROWSER_DONE || !shared->trade)
            return;
        TokenResult traded =
            ExchangeCode(*shared->trade, shared->code, shared->verifier, shared->redirectUri, shared->error);
        shared->outcome = traded == TOKEN_OK ? BROWSER_DONE : traded == TOKEN_REFUSED ? BROWSER_REFUSED : BROWSER_FAILED;
    });
    if (started)
        PostMessageA(box, WM_OPEN_BROWSER, 0, 0);
    else
        EndDialog(box, IDABORT);
}

/* The browser comes after the window, so that the person sees what the store waits for even if
   the browser is slow to start. */
void OnOpenBrowser(HWND box, BrowserRecord &record)
{
    INT_PTR opened = (INT_PTR)ShellExecuteA(box, "open", record.url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (opened > 32)
        return;
    record.browserFailed = true;
    CloseAfterAccountJob(box, record.job);
}

void OnAnswered(HWND box, BrowserRecord &record)
{
    if (!EndAccountJob(box, record.job))
        EndDialog(box, IDOK);
}

INT_PTR CALLBACK BrowserWaitProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    BrowserRecord *record = (BrowserRecord *)GetWindowLongPtrA(box, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        OnBrowserInit(box, *(BrowserRecord *)lParam);
        return TRUE;
    case WM_OPEN_BROWSER:
        OnOpenBrowser(box, *record);
        return TRUE;
    case WM_ANSWERED:
        OnAnswered(box, *record);
        return TRUE;
    case WM_COMMAND:
        /* The listener sees Cancel within a slice of its wait; the window ends when it has gone. */
        if (LOWORD(wParam) == IDCANCEL && record) {
            CloseAfterAccountJob(box, record->job);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

static BrowserSignIn RunSignIn(HWND parent, const Profile &profile, Profile *trade, std::string &code,
                               std::string &verifier, std::string &redirectUri, std::string &error)
{
    code.clear();
    verifier.clear();
    redirectUri.clear();
    error.clear();
    BrowserRecord record;
    record.trade = trade;
    std::string secret = RandomUrlSafe(32);
    record.state = RandomUrlSafe(16);
    std::string challenge = CodeChallengeOf(secret);
    if (secret.empty() || record.state.empty() || challenge.empty()) {
        error = StoreText(IDS_BROWSER_NOT_OPENED);
        return BROWSER_FAILED;
    }
    record.listener = OpenLoopbackListener(error);
    if (!record.listener)
        return BROWSER_FAILED;
    std::string uri = RedirectUriOf(record.listener);
    record.url = AuthorizationUrl(profile, uri, record.state, challenge);
    record.verifier = secret;
    record.redirectUri = uri;
    TimeFromEnvironment("MVSTORE_BROWSER_DEADLINE_MS", record.deadlineMs);

    INT_PTR ended = StoreDialogBox(parent, "STOREBROWSERWAIT", BrowserWaitProc, (LPARAM)&record);
    if (record.job.thread) {
        /* The window went without the wait's last word (it could not be made): stop the wait. */
        record.job.cancel = true;
        WaitForSingleObject(record.job.thread, INFINITE);
        CloseHandle(record.job.thread);
        record.job.thread = nullptr;
    }
    CloseLoopbackListener(record.listener);
    if (record.browserFailed || (ended != IDOK && !record.job.closing)) {
        error = StoreText(IDS_BROWSER_NOT_OPENED);
        return BROWSER_FAILED;
    }
    /* Cancel, even one pressed as the answer came: the person's word stands. */
    if (record.job.closing) {
        error.clear();
        return BROWSER_CANCELLED;
    }
    error = record.error;
    if (record.outcome != BROWSER_DONE)
        return record.outcome;
    code = record.code;
    verifier = secret;
    redirectUri = uri;
    return BROWSER_DONE;
}

BrowserSignIn SignInThroughBrowser(HWND parent, const Profile &profile, std::string &code, std::string &verifier,
                                   std::string &redirectUri, std::string &error)
{
    return RunSignIn(parent, profile, nullptr, code, verifier, redirectUri, error);
}

BrowserSignIn SignInForTokens(HWND parent, Profile &profile, std::string &error)
{
    std::string code, verifier, redirectUri;
    return RunSignIn(parent, profile, &profile, code, verifier, redirectUri, error);
}
