/* The mail operations on an IMAP folder. IDs are "UIDVALIDITY.UID": stable while the folder's
   UIDVALIDITY stays, in arrival order, and far under 64 characters. */
#include "store/imap/imap_account.h"
#include "store/imap/imap_arrivals.h"
#include "store/imap/imap_watch.h"
#include "store/format/message_parser.h"
#include "store/platform/platform.h"
#include "store/entry/session.h"
#include "store/imap/account_logon.h"

#include <mapi.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

/* Calls that continue a walk within this time answer from the walk's snapshot, as a Maildir
   does: a count of the inbox then costs one request, not one per message. */
const ULONGLONG CONTINUATION_MS = 1000;
/* A server that is away is tried again after these waits, doubling: calls meanwhile fail at
   once (a check answers from its snapshot) instead of each waiting for the network. */
const ULONGLONG FIRST_BACKOFF_MS = 2000;
const ULONGLONG LAST_BACKOFF_MS = 5 * 60 * 1000;
/* A check waits this long for the watch's reading of the folder, and then answers from the
   snapshot it has: a person's program never waits on a slow or stuck server. */
const unsigned long WATCH_WAIT_MS = 750;
/* Selecting the folder and reading its unread mail after a log-on, together. */
const unsigned long FIRST_LOOK_MS = 10 * 1000;

struct Snapshot {
    std::vector<unsigned long> uids; /* ascending */
    ULONGLONG taken = 0;              /* 0 once a change of the session's own has made it old */
    bool valid = false;               /* taken of this folder, and kept up with our own changes */
    bool watched = false;         /* taken while the watch was idling */
    unsigned long generation = 0; /* the watch's count of changes then */
};

/* What a refresh on a thread of the store hands back to the session. The thread and the session
   share it, so that a session that ends meanwhile leaves the thread nothing to touch. */
struct Handoff {
    std::mutex lock; /* guards what follows */
    HANDLE done = CreateEventA(nullptr, TRUE, TRUE, nullptr); /* set while no refresh runs */
    bool ready = false;
    ImapConnection connection; /* logged on with the folder selected, or empty */
    ImapLogonResult logOn = LOGON_DONE;
    unsigned long validity = 0;
    bool searched = false;
    std::vector<unsigned long> unread;
    std::vector<long long> times; /* when each of those arrived, 0 when unknown */
    ~Handoff()
    {
        if (done)
            CloseHandle(done);
    }
};

} // namespace

struct ImapAccount {
    Profile profile;
    std::string password;
    ImapConnection connection;
    unsigned long uidValidity = 0;
    Snapshot all, unread;
    /* When the messages of the snapshots arrived, learnt as each was first found. */
    ImapArrivals arrivals;
    ImapWatch *watch = nullptr;
    /* After a failed log-on the server is left alone until retryAt. */
    ULONGLONG retryAt = 0;
    ULONGLONG backoff = 0;
    /* The provider no longer honours the account's sign-in: only the person can mend it. */
    bool withdrawn = false;
    /* The folders of deleted, draft and sent mail, once known. */
    std::string trash, drafts, sent;
    /* The [ALERT] texts shown to the person so far. */
    std::set<std::string> alertsShown;
    /* The watch's log-ons seen so far. */
    unsigned long watchConnects = 0;
    /* What a refresh on a thread of the store hands back. */
    std::shared_ptr<Handoff> handoff = std::make_shared<Handoff>();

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
       the next check, which looks for it but meanwhile answers from the snapshots, kept up with
       the change by whoever made it. */
    void Changed()
    {
        all.taken = unread.taken = 0;
        all.watched = unread.watched = false;
        ownChange = WatchOwnChange(watch);
    }
    /* What the snapshots hold names other messages (a new UIDVALIDITY). */
    void Forget()
    {
        all = Snapshot();
        unread = Snapshot();
        arrivals.clear();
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
ImapResult Select(ImapConnection &connection, const std::string &folder, unsigned long &validity)
{
    validity = 0;
    return ImapCommand(connection, "SELECT " + ImapAstring(folder), [&](const ImapResponse &response) {
        const ImapValue *value = response.code.After("UIDVALIDITY");
        if (response.kind == "OK" && value)
            ImapNumber(value->text, validity);
    });
}

ImapResult Search(ImapAccount &account, const char *criteria, std::vector<unsigned long> &uids);
void Retake(Snapshot &snapshot, std::vector<unsigned long> &uids, bool watched, unsigned long generation);
void LearnArrivals(ImapAccount &account);

/* Logs on and selects the watched folder; at the session's log-on (firstLook) reads its unread
   mail too, so that a check has a snapshot to answer from whatever the server does later. */
ImapLogonResult Connect(ImapAccount &account, bool firstLook = false)
{
    ImapLogonResult result = LogOnToAccount(account.connection, account.profile, account.password);
    if (result != LOGON_DONE)
        return result;
    ImapHeldDeadline look(account.connection, FIRST_LOOK_MS);
    unsigned long validity = 0;
    ImapResult selected = Select(account.connection, account.profile.folder, validity);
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
        account.arrivals.clear();
        account.uidValidity = validity;
    }
    std::vector<unsigned long> uids;
    if (firstLook) {
        if (ImapCommand(account.connection, "UID SEARCH UNSEEN UNDELETED",
                        [&](const ImapResponse &response) { ImapTakeUids(response, uids); }) != IMAP_OK) {
            ImapClose(account.connection);
            return LOGON_FAILED;
        }
        ImapSortUids(uids);
        Retake(account.unread, uids, false, 0);
        /* So that the first check knows when each arrived; without, they are unknown a while. */
        LearnArrivals(account);
    }
    return LOGON_DONE;
}

/* Logs on again unless the last attempt was too recent. */
void Collect(ImapAccount &account);

bool Reconnect(ImapAccount &account)
{
    /* A refresh may have handed back a connection already. */
    Collect(account);
    if (account.connection.stream)
        return true;
    /* The watch's connection is up: the server answers again, whatever the back-off says. */
    unsigned long generation;
    if (GetTickCount64() < account.retryAt && !WatchState(account.watch, generation))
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
        account.Forget();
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

/* The arrival times kept are those of the messages the snapshots hold. */
std::vector<unsigned long> Held(const ImapAccount &account)
{
    return ImapUidUnion(account.unread.uids, account.all.uids);
}

/* Asks the session's connection, as it is, when the messages of the snapshots arrived that it
   does not know yet. Unanswered, they stay unknown. */
void LearnArrivals(ImapAccount &account)
{
    ImapLearnArrivals(account.connection, Held(account), account.arrivals);
}

/* Takes the times the watch or a refresh learnt of a snapshot just retaken (0: unknown, which
   forgets nothing known), and keeps only those of the snapshots as they are now. */
void TakeArrivals(ImapAccount &account, const std::vector<unsigned long> &uids, const std::vector<long long> &times)
{
    for (size_t i = 0; i < uids.size() && i < times.size(); i++)
        if (times[i] != 0 || !account.arrivals.count(uids[i]))
            account.arrivals[uids[i]] = times[i];
    ImapKeepArrivals(account.arrivals, Held(account));
}

struct RefreshJob {
    std::shared_ptr<Handoff> handoff;
    Profile profile;
    std::string password;
    ImapConnection connection; /* lent by the session, or empty: log on anew */
    unsigned long validity = 0;
    ImapArrivals arrivals; /* what the session knew of them */
};

/* Reads the folder's unread mail on the connection lent, or on a new one, away from the caller:
   however long the server takes, within the deadlines, no check waits for it. */
DWORD RefreshThread(void *parameter)
{
    std::unique_ptr<RefreshJob> job((RefreshJob *)parameter);
    ImapConnection &connection = job->connection;
    ImapLogonResult logOn = LOGON_DONE;
    unsigned long validity = job->validity;
    if (!connection.stream) {
        logOn = LogOnToAccount(connection, job->profile, job->password);
        if (logOn == LOGON_DONE) {
            ImapHeldDeadline look(connection, FIRST_LOOK_MS);
            if (Select(connection, job->profile.folder, validity) != IMAP_OK) {
                ImapClose(connection);
                logOn = LOGON_FAILED;
            }
        }
    }
    std::vector<unsigned long> unread;
    bool searched = logOn == LOGON_DONE &&
                    ImapCommand(connection, "NOOP", [&](const ImapResponse &response) {
                        const ImapValue *value = response.code.After("UIDVALIDITY");
                        if (response.kind == "OK" && value)
                            ImapNumber(value->text, validity);
                    }) == IMAP_OK &&
                    ImapCommand(connection, "UID SEARCH UNSEEN UNDELETED",
                                [&](const ImapResponse &response) { ImapTakeUids(response, unread); }) == IMAP_OK;
    ImapSortUids(unread);
    if (validity != job->validity)
        job->arrivals.clear(); /* the times known were of other messages */
    if (searched)
        ImapLearnArrivals(connection, unread, job->arrivals);
    std::vector<long long> times = ImapArrivalTimes(unread, job->arrivals);
    Handoff &handoff = *job->handoff;
    std::lock_guard<std::mutex> guard(handoff.lock);
    ImapSwap(handoff.connection, connection);
    handoff.logOn = logOn;
    handoff.validity = validity;
    handoff.searched = searched;
    handoff.unread.swap(unread);
    handoff.times.swap(times);
    handoff.ready = true;
    SetEvent(handoff.done);
    return 0;
}

/* Starts a refresh unless one runs (true when it did); the session's connection is lent to it unless anew is set
   (or there is none), when it logs on with one of its own. */
bool StartRefresh(ImapAccount &account, bool anew)
{
    Handoff &handoff = *account.handoff;
    if (WaitForSingleObject(handoff.done, 0) != WAIT_OBJECT_0)
        return false;
    if (!anew && !account.connection.stream && GetTickCount64() < account.retryAt)
        return false; /* the server was away a moment ago: not yet again */
    auto *job = new RefreshJob{ account.handoff, account.profile, account.password, {}, account.uidValidity };
    job->arrivals = account.arrivals;
    if (!anew)
        ImapSwap(job->connection, account.connection);
    ResetEvent(handoff.done);
    HANDLE thread = StartStoreThread(RefreshThread, job, 0);
    if (!thread) {
        ImapSwap(job->connection, account.connection);
        delete job;
        SetEvent(handoff.done);
        return false;
    }
    CloseHandle(thread);
    return true;
}

/* Takes what a refresh handed back: its connection (unless the session made one meanwhile, which
   stays) and the folder's unread mail. */
void Collect(ImapAccount &account)
{
    Handoff &handoff = *account.handoff;
    std::lock_guard<std::mutex> guard(handoff.lock);
    if (!handoff.ready)
        return;
    handoff.ready = false;
    if (handoff.logOn != LOGON_DONE) {
        OutputDebugStringA(("MVSTORE: " + account.profile.name + ": " + handoff.connection.error + "\n").c_str());
        account.withdrawn = handoff.logOn == LOGON_REFUSED && SignsInWithToken(account.profile);
        account.backoff = account.backoff ? account.backoff * 2 : FIRST_BACKOFF_MS;
        if (account.backoff > LAST_BACKOFF_MS)
            account.backoff = LAST_BACKOFF_MS;
        account.retryAt = GetTickCount64() + account.backoff;
        return;
    }
    if (handoff.connection.stream) {
        account.backoff = 0;
        account.retryAt = 0;
        account.withdrawn = false;
        if (!account.connection.stream || handoff.validity != account.uidValidity)
            ImapSwap(account.connection, handoff.connection);
        account.behind = false;
    }
    {
        ImapConnection leftover; /* closes without a word to the server */
        ImapSwap(leftover, handoff.connection);
        for (auto &alert : leftover.alerts)
            account.connection.alerts.push_back(alert);
    }
    if (handoff.validity != account.uidValidity) {
        account.uidValidity = handoff.validity;
        account.Forget();
    }
    if (handoff.searched) {
        Retake(account.unread, handoff.unread, false, 0);
        TakeArrivals(account, account.unread.uids, handoff.times);
    }
}

/* Waits at most wait milliseconds for a refresh under way, and takes what it hands back. */
void AwaitRefresh(ImapAccount &account, unsigned long wait)
{
    WaitForSingleObject(account.handoff->done, wait);
    Collect(account);
}

/* The watch lost its connection and has it back: whatever cut it (a restarted server, a dead
   network path) cut the session's too, which no check would notice, since checks do not use it.
   It is made anew on a thread of the store, so that the next read or delete finds it ready. */
void RenewAfterTheWatch(ImapAccount &account)
{
    unsigned long connects = WatchConnects(account.watch);
    if (connects == account.watchConnects)
        return;
    /* While a refresh runs (on a connection the same cut may hold), the next check tries again. */
    if (account.watchConnects == 0 || StartRefresh(account, true))
        account.watchConnects = connects;
}

/* How long a check may wait for the server: its own bound, or what is left of a walk's that
   several accounts' waits share. */
unsigned long CheckWait(const Session &session)
{
    if (!session.waitUntil)
        return WATCH_WAIT_MS;
    ULONGLONG now = GetTickCount64();
    return now >= session.waitUntil ? 0 : (unsigned long)std::min<ULONGLONG>(session.waitUntil - now, WATCH_WAIT_MS);
}

ULONG ImapFindNext(Session &session, std::string_view seed, bool unreadOnly, std::string &id)
{
    ImapAccount &account = AccountOf(session);
    Collect(account);
    RenewAfterTheWatch(account);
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
        if (WatchFreshView(account.watch, unreadOnly, account.ownChange, CheckWait(session), view) &&
            view.validity == account.uidValidity) {
            /* The watch has read the folder since the change: no request at all. */
            Retake(snapshot, view.uids, true, view.generation);
            TakeArrivals(account, snapshot.uids, view.times);
            account.behind = true;
        } else if (snapshot.valid && account.watch) {
            /* The watch is reading the folder and the server keeps it waiting: the snapshot
               answers now, and a later check has the watch's reading. When the watch is away,
               the session's connection reads the folder on a thread of the store: a quick server
               is heard in this check, a slow or stuck one in a later one. */
            if (unreadOnly && !WatchLive(account.watch)) {
                StartRefresh(account, false);
                AwaitRefresh(account, CheckWait(session));
            }
            /* The rest of this walk goes on from the same snapshot, without waiting again. */
            snapshot.taken = GetTickCount64();
        } else if (TellOfChanges(account, true) == IMAP_OK &&
                   Search(account, unreadOnly ? "UNSEEN UNDELETED" : "UNDELETED", uids) == IMAP_OK) {
            /* Nothing to answer from yet (the first walk of all mail), or no watch at all. */
            Retake(snapshot, uids, watched, generation);
            LearnArrivals(account);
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

/* The message, or its header alone (a whole large attachment is not fetched for an envelope). */
ULONG Fetch(ImapAccount &account, unsigned long uid, bool headerOnly, StoredMessage &message)
{
    bool found = false;
    const char *section = headerOnly ? "HEADER" : "";
    ImapResult result = OnSelected(account, "UID FETCH " + Number(uid) + " (UID FLAGS INTERNALDATE BODY.PEEK[" +
                                                section + "])",
                                   [&](const ImapResponse &response) {
        if (response.kind != "FETCH" || response.values.empty())
            return;
        const ImapValue &items = response.values[0];
        const ImapValue *fetchedUid = items.After("UID");
        const ImapValue *body = items.After((std::string("BODY[") + section + "]").c_str());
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
        /* Made with its use where the server allows (RFC 6154), so that the person's other mail
           programs know it for what it is too. Refused, the use of the folder fails. */
        std::string create = "CREATE " + ImapAstring(known);
        if (!account.connection.Has("CREATE-SPECIAL-USE") ||
            Run(account, create + " (USE (" + use + "))", nullptr) != IMAP_OK) /* [USEATTR]: made plain */
            Run(account, create, nullptr);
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
    if (Select(account.connection, account.drafts, draftsValidity) == IMAP_OK)
        result = work(draftsValidity);
    if (!account.connection.stream || Select(account.connection, account.profile.folder, watchedValidity) != IMAP_OK ||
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

bool IsDraftId(const std::string &id)
{
    return !id.empty() && id[0] == 'd';
}

/* The UIDs an ID names, with whether it is a draft's ("d" first), when it names a message of
   this session's folders; the connection is made first when it had gone. */
bool Locate(ImapAccount &account, const std::string &id, bool &draft, unsigned long &validity, unsigned long &uid)
{
    draft = IsDraftId(id);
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

ULONG ImapRead(Session &session, const std::string &id, bool headerOnly, StoredMessage &message)
{
    ImapAccount &account = AccountOf(session);
    return OnMessage(account, id, [&](unsigned long uid) { return Fetch(account, uid, headerOnly, message); });
}

/* Keeps a snapshot up with a message of the watched folder that a change of ours took out of it. */
void Drop(Snapshot &snapshot, unsigned long uid)
{
    auto at = std::lower_bound(snapshot.uids.begin(), snapshot.uids.end(), uid);
    if (at != snapshot.uids.end() && *at == uid)
        snapshot.uids.erase(at);
}

ULONG ImapMarkSeen(Session &session, const std::string &id)
{
    ImapAccount &account = AccountOf(session);
    return OnMessage(account, id, [&](unsigned long uid) {
        ULONG result = StoreFlag(account, uid, "\\Seen");
        if (result == SUCCESS_SUCCESS && !IsDraftId(id))
            Drop(account.unread, uid);
        return result;
    });
}

ULONG ImapMoveToTrash(Session &session, const std::string &id)
{
    ImapAccount &account = AccountOf(session);
    if (FindSpecial(account, "\\Trash", "Trash", account.trash) != IMAP_OK)
        return MAPI_E_FAILURE;
    return OnMessage(account, id, [&](unsigned long uid) {
        ULONG result = MoveSelected(account, uid);
        if (result == SUCCESS_SUCCESS && !IsDraftId(id)) {
            Drop(account.unread, uid);
            Drop(account.all, uid);
        }
        return result;
    });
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

/* Submits through the profile's SMTP server (the IMAP user and password or token unless it names
   its own user), then keeps the copy with its blind copies in the sent folder. */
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
    SmtpResult sent = SubmitForAccount(profile, smtp, account.password, profile.address, recipients, withoutBcc, error);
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

std::vector<std::string> TakeServerAlerts(ImapAccount &account)
{
    std::vector<std::string> fresh;
    for (auto &alert : account.connection.alerts)
        if (account.alertsShown.insert(alert).second)
            fresh.push_back(alert);
    account.connection.alerts.clear();
    return fresh;
}

ImapLogonResult OpenImapAccount(const Profile &profile, const std::string &password,
                                std::shared_ptr<ImapAccount> &account, std::string &error,
                                std::vector<std::string> &alerts)
{
    account = std::make_shared<ImapAccount>();
    account->profile = profile;
    account->password = password;
    ImapLogonResult result = Connect(*account, true);
    if (result != LOGON_DONE) {
        error = account->connection.error;
        alerts = TakeServerAlerts(*account);
        account.reset();
        return result;
    }
    account->watch = StartWatch(profile, password);
    return result;
}

namespace {

/* Known since the message was first found: the watch or the reading that found it asked. */
long long ImapArrival(Session &session, const std::string &id)
{
    ImapAccount &account = AccountOf(session);
    unsigned long validity, uid;
    if (!SplitId(id, validity, uid) || validity != account.uidValidity)
        return 0;
    auto at = account.arrivals.find(uid);
    return at == account.arrivals.end() ? 0 : at->second;
}

} // namespace

bool SignInWithdrawn(const ImapAccount &account)
{
    return account.withdrawn;
}

void TryAgainSoon(ImapAccount &account)
{
    account.backoff = 0;
    account.retryAt = 0;
}

const MailFolderOps g_imapOps = { ImapFindNext,    ImapRead,      ImapMarkSeen,
                                  ImapMoveToTrash, ImapSaveDraft, ImapSend,
                                  ImapArrival };
