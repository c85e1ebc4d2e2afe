/* Saving a profile with its password, the one way that MVSETUP profile and the accounts dialog
   both write one. */
#ifndef MVSTORE_SAVE_ACCOUNT_H
#define MVSTORE_SAVE_ACCOUNT_H

#include "store/accounts/profiles.h"

#include <string>

enum SaveOutcome { SAVED, SAVE_NOT_ENCRYPTED, SAVE_NO_HASH, SAVE_NO_MAILDIR, SAVE_NOT_WRITTEN };

/* An IMAP account's password is encrypted for this Windows user, since it must be given to the
   server; a Maildir's (the store's own) is kept as a hash, since it is only ever compared. An
   empty password leaves the stored one as it is. A Maildir is made where it is missing. */
SaveOutcome SaveAccount(Profile &profile, const std::string &password, bool makeDefault);

#endif
