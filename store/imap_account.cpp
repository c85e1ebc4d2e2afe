/* The mail operations on an IMAP folder. IDs are "UIDVALIDITY.UID": stable while the folder's
   UIDVALIDITY stays, in arrival order, and far under 64 characters. */
#include "store/imap_account.h"
#include "store/imap_watch.h"
#include "store/session.h"
#include "store/smtp_client.h"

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
    /* After a change of our own the watch's word may come later than the next check. */
    void Changed() { all.valid = unread.valid = false; }
};

namespace {

ImapAccount &AccountOf(Session &session)
{
    return *session.imap;
}

bool ParseNumber(const std::string &text, unsigned long &number)
{
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (unsigned long long)(c - '0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    number = (unsigned long)value;
    return true;
}

bool SplitId(const std::string &id, unsigned long &validity, unsigned long &uid)
{
    size_t dot = id.find('.');
    return dot != std::string::npos && ParseNumber(id.substr(0, dot), validity) &&
           ParseNumber(id.substr(dot + 1), uid) && uid != 0;
}

std::string IdOf(unsigned long validity, unsigned long uid)
{
    char id[32];
    snprintf(id, sizeof id, "%lu.%lu", validity, uid);
    return id;
}

ImapLogonResult Connect(ImapAccount &account)
{
    ImapLogonResult result = ImapLogOn(account.connection, account.profile.imap, account.password,
                                       account.profile.plainLogin);
    if (result != LOGON_DONE)
        return result;
    unsigned long validity = 0;
    ImapResult selected = ImapCommand(account.connection, "SELECT " + ImapAstring(account.profile.folder),
                                      [&](const ImapResponse &response) {
                                          const ImapValue *value = response.code.After("UIDVALIDITY");
                                          if (response.kind == "OK" && value)
                                              ParseNumber(value->text, validity);
                                      });
    if (selected != IMAP_OK) {
        account.connection.error = "The folder " + account.profile.folder + " cannot be opened. " +
                                   account.connection.error;
        ImapClose(account.connection);
        return LOGON_FAILED;
    }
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
    ImapResult result = Run(account, std::string("UID SEARCH ") + criteria, [&](const ImapResponse &response) {
        if (response.kind != "SEARCH")
            return;
        for (const auto &value : response.values) {
            unsigned long uid;
            if (value.kind == ImapValue::ATOM && ParseNumber(value.text, uid))
                uids.push_back(uid);
        }
    });
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return result;
}

/* The message's UID when the ID names one of this folder as it is now. */
bool UidOf(ImapAccount &account, const std::string &id, unsigned long &uid)
{
    unsigned long validity;
    if (!SplitId(id, validity, uid))
        return false;
    if (!account.connection.stream)
        Reconnect(account);
    return validity == account.uidValidity;
}

ULONG ImapFindNext(Session &session, const std::string &seed, bool unreadOnly, std::string &id)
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
        /* A server tells of new mail at a NOOP (or an IDLE), and a search sees only what it
           has told of. */
        std::vector<unsigned long> uids;
        if (Run(account, "NOOP", nullptr) == IMAP_OK &&
            Search(account, unreadOnly ? "UNSEEN UNDELETED" : "UNDELETED", uids) == IMAP_OK) {
            snapshot.uids.swap(uids);
            snapshot.valid = true;
            snapshot.taken = GetTickCount64();
            snapshot.watched = watched;
            snapshot.generation = generation;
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

ULONG ImapRead(Session &session, const std::string &id, StoredMessage &message)
{
    ImapAccount &account = AccountOf(session);
    unsigned long uid;
    if (!UidOf(account, id, uid))
        return account.connection.stream ? MAPI_E_INVALID_MESSAGE : MAPI_E_FAILURE;
    bool found = false;
    char command[96];
    snprintf(command, sizeof command, "UID FETCH %lu (UID FLAGS INTERNALDATE BODY.PEEK[])", uid);
    ImapResult result = Run(account, command, [&](const ImapResponse &response) {
        if (response.kind != "FETCH" || response.values.empty())
            return;
        const ImapValue &items = response.values[0];
        const ImapValue *fetchedUid = items.After("UID");
        const ImapValue *body = items.After("BODY[]");
        unsigned long number;
        if (!fetchedUid || !ParseNumber(fetchedUid->text, number) || number != uid || !body)
            return;
        found = true;
        message.data = body->text;
        message.unread = true;
        if (const ImapValue *flags = items.After("FLAGS"))
            for (const auto &flag : flags->items)
                if (flag.Is("\\Seen"))
                    message.unread = false;
        const ImapValue *date = items.After("INTERNALDATE");
        if (!date || !ParseImapDate(date->text, message.time))
            message.time = 0;
    });
    if (result != IMAP_OK)
        return MAPI_E_FAILURE;
    return found ? SUCCESS_SUCCESS : MAPI_E_INVALID_MESSAGE;
}

ULONG ImapMarkSeen(Session &session, const std::string &id)
{
    ImapAccount &account = AccountOf(session);
    unsigned long uid;
    if (!UidOf(account, id, uid))
        return MAPI_E_INVALID_MESSAGE;
    char command[64];
    snprintf(command, sizeof command, "UID STORE %lu +FLAGS.SILENT (\\Seen)", uid);
    account.Changed();
    return ResultOf(Run(account, command, nullptr));
}

/* The folder marked with the special use (RFC 6154), else the one of that name, made when
   missing; kept in known. */
ImapResult FindSpecial(ImapAccount &account, const char *use, const char *name, std::string &known)
{
    if (!known.empty())
        return IMAP_OK;
    std::string marked;
    const char *list = account.connection.Has("SPECIAL-USE") && account.connection.Has("LIST-EXTENDED")
                           ? "LIST \"\" \"*\" RETURN (SPECIAL-USE)"
                           : "LIST \"\" \"*\"";
    ImapResult result = Run(account, list, [&](const ImapResponse &response) {
        if (response.kind != "LIST" || response.values.size() < 3 || !marked.empty())
            return;
        for (const auto &attribute : response.values[0].items)
            if (attribute.Is(use))
                marked = response.values[2].text;
    });
    if (result != IMAP_OK)
        return result;
    if (marked.empty()) {
        marked = name;
        Run(account, "CREATE " + ImapAstring(name), nullptr); /* refused when it exists already: either will do */
    }
    known = marked;
    return IMAP_OK;
}

/* Appends a message to a folder with the flags; its UID when the server says (UIDPLUS). */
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
    const ImapValue *appended = done.code.After("APPENDUID");
    if (appended && appended + 1 < done.code.items.data() + done.code.items.size()) {
        ParseNumber(appended->text, validity);
        ParseNumber(appended[1].text, uid);
    }
    return SUCCESS_SUCCESS;
}

ULONG ImapMoveToTrash(Session &session, const std::string &id)
{
    ImapAccount &account = AccountOf(session);
    unsigned long uid;
    if (!UidOf(account, id, uid))
        return account.connection.stream ? MAPI_E_INVALID_MESSAGE : MAPI_E_FAILURE;
    std::vector<unsigned long> present;
    char criteria[48];
    snprintf(criteria, sizeof criteria, "UID %lu UNDELETED", uid);
    if (Search(account, criteria, present) != IMAP_OK ||
        FindSpecial(account, "\\Trash", "Trash", account.trash) != IMAP_OK)
        return MAPI_E_FAILURE;
    if (present.empty())
        return MAPI_E_INVALID_MESSAGE;
    std::string trash = ImapAstring(account.trash);
    account.Changed();
    char number[16];
    snprintf(number, sizeof number, "%lu", uid);
    if (account.connection.Has("MOVE"))
        return ResultOf(Run(account, std::string("UID MOVE ") + number + " " + trash, nullptr));
    /* Copied first, so that a failure half way leaves the message in one place or both. */
    ImapResult result = Run(account, std::string("UID COPY ") + number + " " + trash, nullptr);
    if (result == IMAP_OK)
        result = Run(account, std::string("UID STORE ") + number + " +FLAGS.SILENT (\\Deleted)", nullptr);
    /* Without UIDPLUS an EXPUNGE would take every message marked deleted by anyone: the
       message stays marked instead, which every client shows as deleted. */
    if (result == IMAP_OK && account.connection.Has("UIDPLUS"))
        result = Run(account, std::string("UID EXPUNGE ") + number, nullptr);
    return ResultOf(result);
}

/* A new draft goes to the drafts folder; its ID ("d" and the UIDs) is not one of the inbox. A
   draft given by ID is not replaced: the new one is kept beside it. */
ULONG ImapSaveDraft(Session &session, const std::string &data, std::string &id)
{
    ImapAccount &account = AccountOf(session);
    if (FindSpecial(account, "\\Drafts", "Drafts", account.drafts) != IMAP_OK)
        return MAPI_E_FAILURE;
    unsigned long validity, uid;
    ULONG result = Append(account, account.drafts, "\\Draft \\Seen", data, validity, uid);
    if (result == SUCCESS_SUCCESS)
        id = "d" + IdOf(validity, uid);
    return result;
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
