/* A Maildir account behind the store's mail operations: the profile's folder, with the indexes
   of its inbox and .Drafts that the session keeps; .Sent and .Trash beside them. */
#ifndef MVSTORE_MAILDIR_ACCOUNT_H
#define MVSTORE_MAILDIR_ACCOUNT_H

#include "store/entry/mail_folder.h"
#include "store/maildir/maildir.h"
#include "store/accounts/profiles.h"

#include <memory>
#include <string>

struct MaildirAccount {
    std::wstring root;
    MaildirFolder inbox;
    MaildirFolder drafts;

    explicit MaildirAccount(const std::wstring &folderRoot);
    std::wstring Subfolder(const wchar_t *name) const { return root + L"\\" + name; }
};

/* Opens the profile's Maildir, made where it is missing; false when it cannot be. */
bool OpenMaildirAccount(const Profile &profile, std::shared_ptr<MaildirAccount> &account);

extern const MailFolderOps g_maildirOps;

#endif
