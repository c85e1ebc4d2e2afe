/* Saving a profile with its password, the one way that MVSETUP profile and the accounts dialog
   both write one; and the gatherings, written, kept up and taken apart by the same rules for both. */
#ifndef MVSTORE_SAVE_ACCOUNT_H
#define MVSTORE_SAVE_ACCOUNT_H

#include "store/accounts/profiles.h"

#include <string>
#include <vector>

enum SaveOutcome { SAVED, SAVE_NOT_ENCRYPTED, SAVE_NO_HASH, SAVE_NO_MAILDIR, SAVE_NOT_WRITTEN, SAVE_NOT_GATHERED };

/* An IMAP account's password is encrypted for this Windows user, since it must be given to the
   server; a Maildir's (the store's own) is kept as a hash, since it is only ever compared. An
   empty password leaves the stored one as it is. A Maildir is made where it is missing. An
   account that is new joins every gathering of every account (Profile::everyAccount). */
SaveOutcome SaveAccount(Profile &profile, const std::string &password, bool makeDefault);

/* What keeps a gathering from being written: what CheckGathering finds, with the name at fault,
   or, as GATHERING_CHAIN with gathered set, that the gathering named is one that names this
   profile (a chain from the other side). A gathering of no account is GATHERING_MISSING. */
struct GatheringCheck {
    GatheringProblem problem = GATHERING_OK;
    std::string name;
    bool gathered = false;
};
GatheringCheck CheckGatheringToWrite(const Profile &gathering);
/* Writes the gathering when the check finds nothing (SAVE_NOT_GATHERED, nothing written, else);
   a profile of that name that was an account loses its mailbox and password. */
SaveOutcome SaveGathering(Profile &gathering, bool makeDefault, GatheringCheck &check);

/* The profiles that are accounts, not gatherings. */
std::vector<std::string> AccountNames();
/* The gathering that every account joins, "" when there is none. */
std::string EveryAccountGathering();
/* Makes (or brings up to date) the gathering of every account, named so unless it exists already
   (a number added where an account has that name), sending from the default account or else the
   first, and makes it the default; made is its name. */
SaveOutcome GatherEveryAccount(const std::string &name, std::string &made, GatheringCheck &check);

/* A gathering that named the profile removed or renamed; removed when it gathered nothing else. */
struct GatheringChange {
    std::string name;
    bool removed;
};
/* Removes the profile and takes it out of every gathering that names it (and out of SendFrom),
   so that none is left naming a profile that is gone; renamedTo, when given, takes its place. */
bool RemoveAccount(const std::string &name, std::vector<GatheringChange> *changed = nullptr,
                   const std::string &renamedTo = "");

#endif
