/* Sessions of the store: handles given out by MAPILogon and checked by every other call. */
#ifndef MVSTORE_SESSION_H
#define MVSTORE_SESSION_H

#include "store/entry/mail_folder.h"
#include "store/accounts/profiles.h"
#include "store/entry/store_dialogs.h"

#include <windows.h>
#include <mapi.h>

#include <memory>
#include <mutex>
#include <string>

struct MaildirAccount;
struct ImapAccount;
struct Gathering;

struct Session {
    LHANDLE handle;
    Profile profile;
    const MailFolderOps *mail; /* the operations of the profile's kind of account */
    /* The account they work on: one of the two, as the profile says. */
    std::shared_ptr<MaildirAccount> maildir;
    std::shared_ptr<ImapAccount> imap;
    int shares; /* log-ons without MAPI_NEW_SESSION that joined this one */
    std::string found; /* the ID MAPIFindNext handed out last: its storage serves the next call */
    /* A profile of several accounts: the sessions of its accounts, which have no handle. */
    std::shared_ptr<Gathering> gathering;
    /* When a walk's waits for the servers end, so that the accounts of a gathering wait for
       theirs at the same time rather than one after the other; 0: each wait its own bound. */
    ULONGLONG waitUntil = 0;
    /* The question to sign in again once the provider withdrew the sign-in: asked once. */
    std::shared_ptr<struct SignInAgain> signInAgain;

    Session(LHANDLE handle, const Profile &profile);
};

/* The session of one account (no handle of its own) over the backend opened for it. */
std::shared_ptr<Session> AccountSession(const Profile &profile, const std::shared_ptr<ImapAccount> &imap,
                                        const std::shared_ptr<MaildirAccount> &maildir);
/* Keeps how a sign-in to the profile's server went, for the accounts dialog's list. */
void NoteSignIn(const Profile &profile, int imapLogonResult, const std::string &error);
/* A log-on box for the profile's password alone, with why it is asked (empty: no reason). */
LogonRecord PasswordRecord(const Profile &profile, const std::string &status);

/* Guards the sessions and their indexes. Recursive, because a dialog's message loop can run the
   caller's timer, which calls the store again on the same thread; no call holds it while a
   dialog is open. A critical section: every call of a check takes it, and after idleness the
   system's own lock costs a check less than one of the runtime's. */
struct StoreLock {
    CRITICAL_SECTION section;
    StoreLock() { InitializeCriticalSection(&section); }
    ~StoreLock() { DeleteCriticalSection(&section); }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    void lock() { EnterCriticalSection(&section); }
    void unlock() { LeaveCriticalSection(&section); }
};
extern StoreLock g_storeLock;

ULONG OpenSession(HWND parent, const char *profileName, const char *password, FLAGS flags, LHANDLE *handle);
ULONG CloseSession(LHANDLE handle);
/* Shows what the session's mail server has sent as [ALERT]s since the person last saw a window of
   the store, when parent is a window to show them over. */
void ShowPendingAlerts(Session &session, HWND parent);
/* When the provider of an account of the session has withdrawn its sign-in, asks the person once
   a session, on a thread of the store so that the caller's check goes on, whether to sign in
   again in the browser; only for a caller that gave a window. */
void OfferSignInAgain(Session &session, HWND parent);
std::shared_ptr<Session> FindSession(LHANDLE handle);

/* The session a call that allows a zero handle works in: the one given, the shared one of the
   process, or a temporary log-on (with the log-on box when allowUi) closed by the destructor. */
struct SessionUse {
    std::shared_ptr<Session> session;
    LHANDLE temporary = 0;
    ULONG result = SUCCESS_SUCCESS;

    SessionUse(LHANDLE handle, HWND parent, bool allowUi);
    ~SessionUse();
    SessionUse(const SessionUse &) = delete;
    SessionUse &operator=(const SessionUse &) = delete;
};

#endif
