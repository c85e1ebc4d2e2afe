/* The Mail Accounts dialog and its pages (adding an account from its address, the settings of
   one), and what they share: the work they run away from the window's thread, and the words
   they say about a sign-in. */
#ifndef MVSTORE_ACCOUNTS_UI_H
#define MVSTORE_ACCOUNTS_UI_H

#include "store/accounts/discovery.h"
#include "store/accounts/save_account.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>

/* Runs the Mail Accounts dialog; true when the profiles changed. */
bool RunAccountsDialog(HWND parent);
/* Adds an account from its address (or by its settings); true with the profile saved. */
bool RunAddAccount(HWND parent, Profile &made);
/* The settings of a profile, filled from it and written back into it when the person presses OK
   with every field valid; the password typed is given apart (empty: keep the one stored). A
   fresh profile's name must not be taken; a profile changed may keep its own. */
bool RunAccountSettings(HWND parent, Profile &profile, std::string &password, bool fresh);
/* Saves the profile through SaveAccount; false (having said why) when it cannot be kept. */
bool SaveAccountTelling(HWND window, Profile &profile, const std::string &password, bool makeDefault);
/* True when the profile was saved; else says why, with the name a gathering's check found at fault. */
bool SavedOrTold(HWND window, SaveOutcome outcome, const Profile &profile, const std::string &atFault = "");

/* Work of a dialog that talks to servers, on a thread of the store's own: done is posted to the
   window when it is over (its results then readable), and Cancel makes it give up within a second. */
struct AccountJob {
    std::atomic<bool> cancel{ false };
    HANDLE thread = nullptr;
    HWND window = nullptr;
    UINT done = 0;
    std::function<void(const std::atomic<bool> &)> work;
    bool closing = false; /* the dialog was closed while it ran */
};
bool StartAccountJob(AccountJob &job, HWND window, UINT done, std::function<void(const std::atomic<bool> &)> work);
bool AccountJobRunning(const AccountJob &job);
/* Called when done arrives (the thread has ended or is about to): true when the dialog was
   closed meanwhile and now ends. */
bool EndAccountJob(HWND dialog, AccountJob &job);
/* Ends the dialog, or, with work under way, cancels it and ends the dialog once it has given up. */
void CloseAfterAccountJob(HWND dialog, AccountJob &job);

/* The text of a dialog's field, without the spaces around it unless asked. */
std::string FieldText(HWND dialog, int id, bool trim = true);

/* A text of the store's table with %1, %2, %3 replaced by the values given. */
std::string FillText(UINT id, std::initializer_list<std::string> values);
/* What a sign-in's outcome tells the person, exactly: signed in with the unread count, or why not. */
std::string SignInReport(SignInOutcome outcome, unsigned long unread, const std::string &detail);
/* The name State= keeps for the outcome, and the words the accounts list shows for a name. */
const char *SignInStateName(SignInOutcome outcome);
std::string StateWords(const std::string &state);
/* An address of the form local@domain, each part there, no spaces. */
bool LooksLikeAddress(const std::string &address);
/* "TLS", "STARTTLS" or "None". */
std::string SecurityWords(Security security);

#endif
