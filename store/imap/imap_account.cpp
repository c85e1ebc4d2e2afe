/* The mail operations on an IMAP folder. IDs are "UIDVALIDITY.UID": stable while the folder's
   UIDVALIDITY stays, in arrival order, and far under 64 characters. */
#include "store/imap/imap_account.h"
#include "store/imap/imap_watch.h"
#include "store/message_parser.h"
#include "store/session.h"
#include "store/imap/smtp_client.h"

#include <mapi.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

namespace {

/* Calls that continue a walk within this time answer from the walk's snapshot, as a Maildir
   does: a count of the inbox then costs one request, not one per message. */
const ULONGLONG CONTINUATION_MS = 1000;
/* A server that is away is tried again after these waits, doubling: calls meanwhile fail at
   once (a check answers from its snapshot) instead of each waiting for the network. */
const ULONGLONG FIRST_BACKOFF_MS = 2000;
const ULONGLONG LAST_BACKOFF_MS = 5 * 60 * 1000;
/* A check that comes while the watch reads the folder after a change waits this long for it
   before asking the server itself. */
const unsigned long WATCH_WAIT_MS = 1000;

struct Snapshot {
    std::vector<unsigned long> uids; /* ascending */
    ULONGLONG taken = 0;
    bool valid = false;
    bool watched = false;         /* taken while the watch was idling */
    unsigned long generation = 0; /* the watch's count of changes then */
};

} // namespace

struct ImapAccount {
    Profile profile;
    std::string password;
    ImapConnection connection;
    unsigned long uidValidity = 0;
    Snapshot all, unread;
    ImapWatch *watch = nullptr;
    /* After a failed log-on the server is left alone until retryAt. */
    ULONGLONG retryAt = 0;
    ULONGLONG backoff = 0;
    /* The folders of deleted, draft and sent mail, once known. */
    std::string trash, drafts, sent;

    ~ImapAccount()
    {
        StopWatch(watch);
        ImapClose(connection);
    }
    /* A snapshot of the watch's may name mail this connection has not been told of yet. */
    bool behind = false;
    /* The watch's refreshes up to this one may have missed our own last change. */
    unsigned long ownChange = 0;

    /* After a change of our own (called once it is made) the watch's word may come later than
       the next check. */
    void Changed()
    {
        all.valid = unread.valid = false;
        ownChange = WatchOwnChange(watch);
    }
};

namespace {

ImapAccount &AccountOf(Session &session)
{
    return *session.imap;
}

bool SplitId(std::string_view id, unsigned long &validity, unsigned long &uid)
{
    size_t dot = id.find('.');
    return dot != std::string::npos && DecimalNumber(id.substr(0, dot), validity) &&
           DecimalNumber(id.substr(dot + 1), uid) && uid != 0;
}

std::string IdOf(unsigned long validity, unsigned long uid)
{
    char id[32];
    snprintf(id, sizeof id, "%lu.%lu", validity, uid);
    return id;
}

/* Selects a folder on the connection as it is (never logging on again, which would select the
   watched one); its UIDVALIDITY in validity. */
ImapResult Select(ImapAccount &account, const std::string &folder, unsigned long &validity)
{
    validity = 0;
    return ImapCommand(account.connection, "SELECT " + ImapAstring(folder), [&](const ImapResponse &response) {
        const ImapValue *value = response.code.After("UIDVALIDITY");
        if (response.kind == "OK" && value)
            ImapNumber(value->text, validity);
    });
}

ImapLogonResult Connect(ImapAccount &account)
{
    ImapLogonResult result = ImapLogOn(account.connection, account.profile.imap, account.password,
                                       account.profile.plainLogin);
    if (result != LOGON_DONE)
        return result;
    unsigned long validity = 0;
    ImapResult selected = Select(account, account.profile.folder, validity);
    if (selected != IMAP_OK) {
        account.connection.error = "The folder " + account.profile.folder + " cannot be opened. " +
                                   account.connection.error;
        ImapClose(account.connection);
        return LOGON_FAILED;
    }
    account.behind = false;
    if (validity != account.uidValidity) {
        /* Another folder behind the same name: what was known of the old one means nothing. */
        account.all = Snapshot();
        account.unread = Snapshot();
        account.uidValidity = validity;
    }
    return LOGON_DONE;
}

/* Logs on again unless the last attempt was too recent. */
bool Reconnect(ImapAccount &account)
{
    if (GetTickCount64() < account.retryAt)
        return false;
    if (Connect(account) == LOGON_DONE) {
        account.backoff = 0;
        return true;
    }
    OutputDebugStringA(("MVSTORE: " + account.profile.name + ": " + account.connection.error + "\n").c_str());
    account.backoff = account.backoff ? account.backoff * 2 : FIRST_BACKOFF_MS;
    if (account.backoff > LAST_BACKOFF_MS)
        account.backoff = LAST_BACKOFF_MS;
    account.retryAt = GetTickCount64() + account.backoff;
    return false;
}

/* Runs a command, logging on again once when the connection had gone (a restarted server, a
   machine waking up). Only commands that may safely run twice are retried. */
ImapResult Run(ImapAccount &account, const std::string &command,
               const std::function<void(const ImapResponse &)> &onData, bool retry = true,
               ImapResponse *done = nullptr, const std::string *literal = nullptr)
{
    for (int attempt = 0;; attempt++) {
        if (!account.connection.stream && !Reconnect(account))
            return IMAP_BROKEN;
        ImapResult result = ImapCommand(account.connection, command, onData, done, literal);
        if (result != IMAP_BROKEN || !retry || attempt > 0)
            return result;
    }
}

ULONG ResultOf(ImapResult result)
{
    return result == IMAP_OK ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

ImapResult Search(ImapAccount &account, const char *criteria, std::vector<unsigned long> &uids)
{
    uids.clear();
    ImapResult result = Run(account, std::string("UID SEARCH ") + criteria,
                            [&](const ImapResponse &response) { ImapTakeUids(response, uids); });
    ImapSortUids(uids);
    return result;
}


/* A server that renumbered the folder says so with a new UIDVALIDITY: what the snapshots hold
   names other messages now, and the folder is read from scratch. */
void NoteValidity(ImapAccount &account, const ImapResponse &response)
{
    const ImapValue *value = response.code.After("UIDVALIDITY");
    unsigned long validity;
    if (response.kind == "OK" && value && ImapNumber(value->text, validity) && validity != account.uidValidity) {
        account.uidValidity = validity;
        account.Changed();
    }
}

/* A server tells a connection of new mail at a NOOP (or an IDLE), and a search or a UID command
   sees only what it has told of. */
ImapResult TellOfChanges(ImapAccount &account, bool reconnect)
{
    auto noteValidity = [&](const ImapResponse &response) { NoteValidity(account, response); };
    ImapResult result = reconnect ? Run(account, "NOOP", noteValidity)
                                  : ImapCommand(account.connection, "NOOP", noteValidity);
    if (result == IMAP_OK)
        account.behind = false;
    return result;
}

/* The snapshot becomes the folder as the UIDs give it now (they are taken). */
void Retake(Snapshot &snapshot, std::vector<unsigned long> &uids, bool watched, unsigned long generation)
{
    snapshot.uids.swap(uids);
    snapshot.valid = true;
    snapshot.taken = GetTickCount64();
    snapshot.watched = watched;
    snapshot.generation = generation;
}

ULONG ImapFindNext(Session &session, std::string_view seed, bool unreadOnly, std::string &id)
{
    ImapAccount &account = AccountOf(session);
    unsigned long seedValidity = 0, seedUid = 0;
    if (!seed.empty() && !SplitId(seed, seedValidity, seedUid))
        return MAPI_E_INVALID_MESSAGE;
    Snapshot &snapshot = unreadOnly ? account.unread : account.all;
    ULONGLONG now = GetTickCount64();
    bool continuing = !seed.empty() && snapshot.valid && now - snapshot.taken < CONTINUATION_MS;
    unsigned long generation = 0;
    bool watched = WatchState(account.watch, generation);
    /* Nothing the server told the watch of since the snapshot: it is the folder as it is. */
    bool unchanged = watched && snapshot.valid && snapshot.watched && snapshot.generation == generation;
    if (!continuing && !unchanged) {
        WatchView view;
        std::vector<unsigned long> uids;
        if (snapshot.valid && WatchFreshView(account.watch, unreadOnly, account.ownChange, WATCH_WAIT_MS, view) &&
            view.validity == account.uidValidity) {
            /* The watch has read the folder since the change: no request at all. */
            Retake(snapshot, view.uids, true, view.generation);
            account.behind = true;
        } else if (TellOfChanges(account, true) == IMAP_OK &&
                   Search(account, unreadOnly ? "UNSEEN UNDELETED" : "UNDELETED", uids) == IMAP_OK) {
            Retake(snapshot, uids, watched, generation);
        } else if (!snapshot.valid) {
            return MAPI_E_FAILURE;
        }
        /* Else the server is away: the last snapshot answers until it is back. */
    }
    if (!seed.empty() && seedValidity != account.uidValidity)
        return MAPI_E_INVALID_MESSAGE;
    auto next = std::upper_bound(snapshot.uids.begin(), snapshot.uids.end(), seedUid);
    if (next == snapshot.uids.end())
        return MAPI_E_NO_MESSAGES;
    id = IdOf(account.uidValidity, *next);
    return SUCCESS_SUCCESS;
}

/* The commands that name a message by UID run on the connection as it is: after a new log-on
   the UID might be of another folder, or of the same one under a new UIDVALIDITY. */
ImapResult OnSelected(ImapAccount &account, const std::string &command,
                      const std::function<void(const ImapResponse &)> &onData = nullptr)
{
    if (account.behind) {
        ImapResult told = TellOfChanges(account, false);
        if (told != IMAP_OK)
            return told;
    }
    return ImapCommand(account.connection, command, onData);
}

std::string Number(unsigned long value)
{
    char text[16];
    snprintf(text, sizeof text, "%lu", value);
    return text;
}

ULONG Fetch(ImapAccount &account, unsigned long uid, StoredMessage &message)
{
    bool found = false;
    ImapResult result = OnSelected(account, "UID FETCH " + Number(uid) + " (UID FLAGS INTERNALDATE BODY.PEEK[])",
                                   [&](const ImapResponse &response) {
        if (response.kind != "FETCH" || response.values.empty())
            return;
        const ImapValue &items = response.values[0];
        const ImapValue *fetchedUid = items.After("UID");
        const ImapValue *body = items.After("BODY[]");
        unsigned long number;
        if (!fetchedUid || !ImapNumber(fetchedUid->text, number) || number != uid || !body)
            return;
        /* Marked deleted (by this store on a server without UIDPLUS, or by another client), a message
           stays until someone expunges it: to Simple MAPI it is gone already, as for a walk. */
        const ImapValue *flags = items.After("FLAGS");
        bool deleted = false;
        message.unread = true;
        if (flags)
            for (const auto &flag : flags->items) {
                deleted = deleted || flag.Is("\\Deleted");
                if (flag.Is("\\Seen"))
                    message.unread = false;
            }
        if (deleted)
            return;
        found = true;
        if (!CopyBytes(body->text, message.data))
            return;
        const ImapValue *date = items.After("INTERNALDATE");
        if (!date || !ParseImapDate(date->text, message.time))
            message.time = 0;
    });
    if (result != IMAP_OK)
        return MAPI_E_FAILURE;
    if (found && !message.data.bytes)
        return MAPI_E_INSUFFICIENT_MEMORY;
    return found ? SUCCESS_SUCCESS : MAPI_E_INVALID_MESSAGE;
}

ULONG StoreFlag(ImapAccount &account, unsigned long uid, const char *flag)
{
    ImapResult result = OnSelected(account, "UID STORE " + Number(uid) + " +FLAGS.SILENT (" + flag + ")");
    account.Changed();
    return ResultOf(result);
}



/* Where the user's own folders are made (the personal namespace of RFC 2342): "" where the server
   does not say. A server that keeps every folder under "INBOX." refuses to make one elsewhere. */
std::string PersonalPrefix(ImapAccount &account)
{
    std::string prefix;
    if (!account.connection.Has("NAMESPACE") && !account.connection.Has("IMAP4REV2"))
        return prefix;
    Run(account, "NAMESPACE", [&](const ImapResponse &response) {
        if (response.kind != "NAMESPACE" || response.values.empty())
            return;
        const ImapValue &personal = response.values[0];
        if (personal.kind == ImapValue::LIST && !personal.items.empty() && personal.items[0].kind == ImapValue::LIST &&
            !personal.items[0].items.empty() && personal.items[0].items[0].kind == ImapValue::STRING)
            prefix = personal.items[0].items[0].text;
    });
    return prefix;
}

/* The folder marked with the special use (RFC 6154), else the one of that name (case aside, at
   the top or under INBOX, as servers that keep every folder there have it), made when missing
   (under the server's prefix for the user's folders); kept in known. */
ImapResult FindSpecial(ImapAccount &account, const char *use, const char *name, std::string &known)
{
    if (!known.empty())
        return IMAP_OK;
    std::string marked, named, underInbox;
    const char *list = account.connection.Has("SPECIAL-USE") && account.connection.Has("LIST-EXTENDED")
                           ? "LIST \"\" \"*\" RETURN (SPECIAL-USE)"
                           : "LIST \"\" \"*\"";
    ImapResult result = Run(account, list, [&](const ImapResponse &response) {
        if (response.kind != "LIST" || response.values.size() < 3)
            return;
        const std::string &folder = response.values[2].text;
        for (const auto &attribute : response.values[0].items)
            if (attribute.Is(use) && marked.empty())
                marked = folder;
        const ImapValue &delimiter = response.values[1];
        if (lstrcmpiA(folder.c_str(), name) == 0 && named.empty())
            named = folder;
        else if (delimiter.kind == ImapValue::STRING && delimiter.text.size() == 1 && underInbox.empty() &&
                 lstrcmpiA(folder.c_str(), ("INBOX" + delimiter.text + name).c_str()) == 0)
            underInbox = folder;
    });
    if (result != IMAP_OK)
        return result;
    known = !marked.empty() ? marked : !named.empty() ? named : underInbox;
    if (known.empty()) {
        known = PersonalPrefix(account) + name;
        Run(account, "CREATE " + ImapAstring(known), nullptr); /* refused, the use of the folder fails */
    }
    return IMAP_OK;
}

/* Appends a message to a folder with the flags; its UID when the server says (UIDPLUS), else 0. */
ULONG Append(ImapAccount &account, const std::string &folder, const char *flags, const std::string &data,
             unsigned long &validity, unsigned long &uid)
{
    ImapResponse done;
    /* Not retried: whether the server stored it before the connection went is unknown, and a
       second copy is worse than an error the caller sees. */
    ImapResult result = Run(account, "APPEND " + ImapAstring(folder) + " (" + flags + ")", nullptr, false, &done,
                            &data);
    if (result != IMAP_OK) {
        bool full = !done.code.items.empty() && done.code.items[0].Is("OVERQUOTA");
        return full ? MAPI_E_DISK_FULL : MAPI_E_FAILURE;
    }
    validity = uid = 0;
    /* Only a server that offers UIDPLUS is held to what it says there. */
    const ImapValue *appended = account.connection.Has("UIDPLUS") ? done.code.After("APPENDUID") : nullptr;
    if (appended && appended + 1 < done.code.items.data() + done.code.items.size()) {
        ImapNumber(appended->text, validity);
        ImapNumber(appended[1].text, uid);
    }
    return SUCCESS_SUCCESS;
}

/* Takes the message out of the selected folder: marked deleted and expunged by its UID. Without
   UIDPLUS an EXPUNGE would take every message marked deleted by anyone: the message stays marked
   instead, which every client shows as deleted. */
ULONG RemoveSelected(ImapAccount &account, unsigned long uid)
{
    ULONG result = StoreFlag(account, uid, "\\Deleted");
    if (result == SUCCESS_SUCCESS && account.connection.Has("UIDPLUS"))
        result = ResultOf(OnSelected(account, "UID EXPUNGE " + Number(uid)));
    return result;
}

/* Moves the message of the selected folder to the trash. */
ULONG MoveSelected(ImapAccount &account, unsigned long uid)
{
    std::vector<unsigned long> present;
    ImapResult found = OnSelected(account, "UID SEARCH UID " + Number(uid) + " UNDELETED",
                                  [&](const ImapResponse &response) {
                                      if (response.kind == "SEARCH" && !response.values.empty())
                                          present.push_back(uid);
                                  });
    if (found != IMAP_OK)
        return MAPI_E_FAILURE;
    if (present.empty())
        return MAPI_E_INVALID_MESSAGE;
    std::string trash = ImapAstring(account.trash);
    if (account.connection.Has("MOVE")) {
        ImapResult moved = OnSelected(account, "UID MOVE " + Number(uid) + " " + trash);
        account.Changed();
        return ResultOf(moved);
    }
    /* Copied first, so that a failure half way leaves the message in one place or both. */
    if (OnSelected(account, "UID COPY " + Number(uid) + " " + trash) != IMAP_OK)
        return MAPI_E_FAILURE;
    return RemoveSelected(account, uid);
}

/* Runs work with the drafts folder selected, given its UIDVALIDITY, then selects the watched
   folder again (or drops the connection, so that the next call logs on and selects it). */
template <class Work> ULONG InDraftsFolder(ImapAccount &account, Work work)
{
    if (FindSpecial(account, "\\Drafts", "Drafts", account.drafts) != IMAP_OK)
        return MAPI_E_FAILURE;
    unsigned long draftsValidity = 0, watchedValidity = 0;
    ULONG result = MAPI_E_FAILURE;
    if (Select(account, account.drafts, draftsValidity) == IMAP_OK)
        result = work(draftsValidity);
    if (!account.connection.stream || Select(account, account.profile.folder, watchedValidity) != IMAP_OK ||
        watchedValidity != account.uidValidity)
        ImapClose(account.connection);
    return result;
}

/* The same when the drafts folder's UIDVALIDITY is still the one given. */
template <class Work> ULONG InDrafts(ImapAccount &account, unsigned long validity, Work work)
{
    return InDraftsFolder(account, [&](unsigned long draftsValidity) {
        return draftsValidity == validity ? work() : MAPI_E_INVALID_MESSAGE;
    });
}

/* The UID of a draft just appended to a server that did not say it (without UIDPLUS): the
   newest one there with its Message-ID, which the store makes new for every draft. */
ULONG FindAppendedDraft(ImapAccount &account, const std::string &data, unsigned long &validity, unsigned long &uid)
{
    std::string messageId = ParseMessage(data, PARSE_ENVELOPE).messageId;
    if (messageId.empty())
        return MAPI_E_FAILURE;
    return InDraftsFolder(account, [&](unsigned long draftsValidity) {
        validity = draftsValidity;
        std::vector<unsigned long> found;
        if (OnSelected(account, "UID SEARCH HEADER Message-ID " + ImapAstring("<" + messageId + ">"),
                       [&](const ImapResponse &response) { ImapTakeUids(response, found); }) != IMAP_OK ||
            found.empty())
            return MAPI_E_FAILURE;
        uid = *std::max_element(found.begin(), found.end());
        return SUCCESS_SUCCESS;
    });
}

/* The UIDs an ID names, with whether it is a draft's ("d" first), when it names a message of
   this session's folders; the connection is made first when it had gone. */
bool Locate(ImapAccount &account, const std::string &id, bool &draft, unsigned long &validity, unsigned long &uid)
{
    draft = !id.empty() && id[0] == 'd';
    if (!SplitId(draft ? id.substr(1) : id, validity, uid))
        return false;
    if (!account.connection.stream)
        Reconnect(account);
    return account.connection.stream && (draft || validity == account.uidValidity);
}

/* Runs work on the UID of the message an ID names, with the drafts folder selected for a
   draft's; the Simple MAPI result. */
template <class Work> ULONG OnMessage(ImapAccount &account, const std::string &id, Work work)
{
    bool draft;
    unsigned long validity, uid;
    if (!Locate(account, id, draft, validity, uid))
        return account.connection.stream ? MAPI_E_INVALID_MESSAGE : MAPI_E_FAILURE;
    if (draft)
        return InDrafts(account, validity, [&] { return work(uid); });
    return work(uid);
}

ULONG ImapRead(Session &session, const std::string &id, StoredMessage &message)
{
    ImapAccount &account = AccountOf(session);
    return OnMessage(account, id, [&](unsigned long uid) { return Fetch(account, uid, message); });
}

ULONG ImapMarkSeen(Session &session, const std::string &id)
{
    ImapAccount &account = AccountOf(session);
    return OnMessage(account, id, [&](unsigned long uid) { return StoreFlag(account, uid, "\\Seen"); });
}

ULONG ImapMoveToTrash(Session &session, const std::string &id)
{
    ImapAccount &account = AccountOf(session);
    if (FindSpecial(account, "\\Trash", "Trash", account.trash) != IMAP_OK)
        return MAPI_E_FAILURE;
    return OnMessage(account, id, [&](unsigned long uid) { return MoveSelected(account, uid); });
}

/* A draft goes to the drafts folder; its ID ("d" and the UIDs) is not one of the inbox. A draft
   given by ID is replaced: the new one is kept first, then the old one taken out. */
ULONG ImapSaveDraft(Session &session, const std::string &data, std::string &id)
{
    ImapAccount &account = AccountOf(session);
    bool draft = false;
    unsigned long oldValidity = 0, oldUid = 0;
    if (!id.empty() && (!Locate(account, id, draft, oldValidity, oldUid) || !draft))
        return account.connection.stream ? MAPI_E_INVALID_MESSAGE : MAPI_E_FAILURE;
    if (FindSpecial(account, "\\Drafts", "Drafts", account.drafts) != IMAP_OK)
        return MAPI_E_FAILURE;
    unsigned long validity, uid;
    ULONG result = Append(account, account.drafts, "\\Draft \\Seen", data, validity, uid);
    /* Kept but not found again, the draft has no ID to give: the caller hears of a failure. */
    if (result == SUCCESS_SUCCESS && uid == 0)
        result = FindAppendedDraft(account, data, validity, uid);
    if (result != SUCCESS_SUCCESS)
        return result;
    /* The new one is kept: an old one that cannot be taken out stays beside it, not lost. */
    if (draft)
        InDrafts(account, oldValidity, [&] { return RemoveSelected(account, oldUid); });
    id = "d" + IdOf(validity, uid);
    return SUCCESS_SUCCESS;
}

/* Submits through the profile's SMTP server (the IMAP user and password unless it names its own
   user), then keeps the copy with its blind copies in the sent folder. */
ULONG ImapSend(Session &session, const std::string &withBcc, const std::string &withoutBcc,
               const std::vector<std::string> &recipients, bool)
{
    ImapAccount &account = AccountOf(session);
    const Profile &profile = account.profile;
    if (profile.smtp.host.empty()) {
        OutputDebugStringA(("MVSTORE: " + profile.name + " has no SMTP server to send through\n").c_str());
        return MAPI_E_FAILURE;
    }
    ServerSettings smtp = profile.smtp;
    if (smtp.user.empty())
        smtp.user = profile.imap.user;
    std::string error;
    SmtpResult sent = SmtpSubmit(smtp, account.password, profile.plainLogin, profile.address, recipients, withoutBcc,
                                 error);
    if (sent != SMTP_SENT) {
        OutputDebugStringA(("MVSTORE: " + profile.name + ": " + error + "\n").c_str());
        return sent == SMTP_LOGIN_REFUSED       ? MAPI_E_LOGIN_FAILURE
               : sent == SMTP_RECIPIENT_REFUSED ? MAPI_E_UNKNOWN_RECIPIENT
                                                : MAPI_E_FAILURE;
    }
    /* The message has gone: a copy that cannot be kept is no reason to send it again. */
    unsigned long validity, uid;
    if (FindSpecial(account, "\\Sent", "Sent", account.sent) != IMAP_OK ||
        Append(account, account.sent, "\\Seen", withBcc, validity, uid) != SUCCESS_SUCCESS)
        OutputDebugStringA(("MVSTORE: " + profile.name + ": the sent copy was not kept\n").c_str());
    return SUCCESS_SUCCESS;
}

} // namespace

ImapLogonResult OpenImapAccount(const Profile &profile, const std::string &password,
                                std::shared_ptr<ImapAccount> &account, std::string &error)
{
    account = std::make_shared<ImapAccount>();
    account->profile = profile;
    account->password = password;
    ImapLogonResult result = Connect(*account);
    if (result != LOGON_DONE) {
        error = account->connection.error;
        account.reset();
        return result;
    }
    account->watch = StartWatch(profile, password);
    return result;
}

const MailFolderOps g_imapOps = { ImapFindNext,    ImapRead,      ImapMarkSeen,
                                  ImapMoveToTrash, ImapSaveDraft, ImapSend };
