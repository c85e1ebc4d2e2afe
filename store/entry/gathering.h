/* A session of a profile that watches several accounts together: each account has a session of
   its own inside it, and the gathering answers Simple MAPI from all of them as from one inbox.
   Its IDs are "<ACCOUNT>OWN-ID": the account's name and that account's own ID, or "#" and a hash
   of it when the whole would not fit 63 characters. */
#ifndef MVSTORE_GATHERING_H
#define MVSTORE_GATHERING_H

#include "store/entry/session.h"

#include <windows.h>
#include <mapi.h>

#include <functional>
#include <memory>
#include <string>

struct Gathering;

extern const MailFolderOps g_gatheringOps;

/* Signs in to the profile's accounts, all at once; succeeds when at least one signs in (the
   others are tried again later, with growing pauses). A refused password is asked for once, per
   account, when the flags allow a window. The Simple MAPI result. */
ULONG OpenGathering(HWND parent, const Profile &profile, FLAGS flags, std::shared_ptr<Gathering> &gathering);

/* The session of the account an ID of the gathering names, and that account's own ID; null when
   the ID names none, or that account is not signed in (result says which). */
Session *AccountOfId(Gathering &gathering, const std::string &id, std::string &ownId, ULONG &result);
/* The ID of the gathering for an account's own ID. */
std::string GatheredId(Gathering &gathering, const Session &account, const std::string &ownId);

/* A message read from an account, remembered so that a reply or forward made from it (which
   carries its conversation and date) goes out through the account that received it. */
void NoteReadFrom(Gathering &gathering, const Session &account, const MapiMessage &message);
/* The account a message goes out through: the one that received what it answers, else the one
   the profile sends from; null when that one is not signed in. */
Session *SendingAccount(Gathering &gathering, const MapiMessage *message);

/* Calls work with the session of every account signed in to. */
void ForEachAccountSession(Gathering &gathering, const std::function<void(Session &)> &work);

/* Shows what the accounts' servers have sent as [ALERT]s, when parent is a window. */
void ShowGatheredAlerts(Gathering &gathering, HWND parent);

#endif
