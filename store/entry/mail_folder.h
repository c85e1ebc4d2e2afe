/* What the Simple MAPI calls ask of a session's mail, whatever kind of account holds it: a
   table of operations that each kind of account fills in (a Maildir, an IMAP server). */
#ifndef MVSTORE_MAIL_FOLDER_H
#define MVSTORE_MAIL_FOLDER_H

#include "store/platform/platform.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

struct Session;

/* A message as the read path needs it: its bytes, when it arrived and whether it was unread. */
struct StoredMessage {
    FileBytes data;
    long long time = 0; /* arrival, seconds since 1970 */
    bool unread = false;
};

/* Each returns the Simple MAPI result. IDs are the account's own, under 64 characters. */
struct MailFolderOps {
    /* The next message of the inbox after the seed (empty: the first), in arrival order. A
       check makes a call for every unread message, so the seed is the caller's text and id
       a string whose storage serves again. */
    ULONG (*findNext)(Session &session, std::string_view seed, bool unreadOnly, std::string &id);
    /* The message without changing its state; drafts saved by the store are found too. With
       headerOnly, what comes after the header may be left out. */
    ULONG (*read)(Session &session, const std::string &id, bool headerOnly, StoredMessage &message);
    ULONG (*markSeen)(Session &session, const std::string &id);
    /* Moves the message to the account's trash, so that nothing is lost. */
    ULONG (*moveToTrash)(Session &session, const std::string &id);
    /* Keeps a draft: a new one when id is empty (and id is set), else replaces that one. */
    ULONG (*saveDraft)(Session &session, const std::string &data, std::string &id);
    /* Hands a composed message to its recipients (addresses only) and keeps a copy among the
       sent mail. withoutBcc is the copy the recipients see; toSelf says the owner is one. */
    ULONG (*send)(Session &session, const std::string &withBcc, const std::string &withoutBcc,
                  const std::vector<std::string> &recipients, bool toSelf);
    /* When a message the last walk handed out arrived, in seconds since 1970, from what the
       account already knows (never a request to a server); 0 when it does not know. Several
       accounts' mail is put in one order by it. */
    long long (*arrival)(Session &session, const std::string &id);
};

#endif
