/* An IMAP account behind the store's mail operations: one connection per session to the
   profile's folder, and a snapshot of its UIDs that a walk of MAPIFindNext answers from. */
#ifndef MVSTORE_IMAP_ACCOUNT_H
#define MVSTORE_IMAP_ACCOUNT_H

#include "store/imap/imap_client.h"
#include "store/mail_folder.h"
#include "store/profiles.h"

#include <memory>
#include <string>

struct ImapAccount;

/* Logs on to the profile's server and opens its folder; the reason in error on failure. */
ImapLogonResult OpenImapAccount(const Profile &profile, const std::string &password,
                                std::shared_ptr<ImapAccount> &account, std::string &error);

extern const MailFolderOps g_imapOps;

#endif
