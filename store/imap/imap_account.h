/* An IMAP account behind the store's mail operations: one connection per session to the
   profile's folder, and a snapshot of its UIDs that a walk of MAPIFindNext answers from. */
#ifndef MVSTORE_IMAP_ACCOUNT_H
#define MVSTORE_IMAP_ACCOUNT_H

#include "store/imap/imap_client.h"
#include "store/entry/mail_folder.h"
#include "store/accounts/profiles.h"

#include <memory>
#include <vector>
#include <string>

struct ImapAccount;

/* Logs on to the profile's server and opens its folder; the reason in error on failure. */
/* Logs on; on failure the reason in error, and in alerts the [ALERT]s the server sent with it. */
ImapLogonResult OpenImapAccount(const Profile &profile, const std::string &password,
                                std::shared_ptr<ImapAccount> &account, std::string &error,
                                std::vector<std::string> &alerts);
/* The [ALERT]s the server has sent that the person has not seen yet, each text once a session. */
std::vector<std::string> TakeServerAlerts(ImapAccount &account);

/* True once the provider refused the account's sign-in (its tokens withdrawn or expired): until
   the person signs in again, a log-on can only fail. */
bool SignInWithdrawn(const ImapAccount &account);
/* The next check tries the server again at once (the person has just signed in again). */
void TryAgainSoon(ImapAccount &account);

extern const MailFolderOps g_imapOps;

#endif
