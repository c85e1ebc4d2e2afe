/* Several accounts behind one session. A walk of the gathering walks each account as that
   account's own check would, and hands out their messages in one order: by when each arrived,
   then by account, then by the account's own ID, an order that a message's going does not
   change, so that a walk goes on after a seed that has just been read or deleted. */
#include "store/entry/gathering.h"
#include "store/entry/store_dialogs.h"
#include "store/accounts/accounts_ui.h"
#include "store/imap/imap_account.h"
#include "store/maildir/maildir_account.h"
#include "store/platform/platform.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

/* Calls within this time of the last look at the accounts continue the walk from it. */
const ULONGLONG CONTINUATION_MS = 1000;
/* A walk's waits for the accounts' servers end together after this. */
const ULONGLONG WALK_WAIT_MS = 750;
/* An account that could not be signed in to is tried again after these pauses, doubling. */
const ULONGLONG FIRST_RETRY_MS = 5000;
const ULONGLONG LAST_RETRY_MS = 5 * 60 * 1000;
/* An account's name as IDs carry it; longer names are cut and given a hash. */
const size_t TAG_LIMIT = 40;
/* Replies are matched to the messages read last. */
const size_t READS_KEPT = 64;

/* A sign-in on a thread of the store; the thread and the gathering share it. */
struct SignInJob {
    Profile profile;
    std::string password;
    std::shared_ptr<ImapAccount> account;
    ImapLogonResult result = LOGON_FAILED;
    std::string error;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~SignInJob()
    {
        if (done)
            CloseHandle(done);
    }
};

/* What a walk of one account found, in the account's own order. */
struct Chain {
    std::vector<char> ids;       /* one after another */
    std::vector<uint32_t> ends;  /* where each ends */
    unsigned long long hash = 0; /* of the whole, to tell a walk that found the same at once */
    bool known = false;
};

struct Entry {
    long long time;
    uint32_t account;
    uint32_t start, length; /* of the account's own ID in its chain */
};

struct Merged {
    std::vector<Entry> entries;
    std::vector<char> ids; /* the gathering's IDs, one after another */
    std::vector<uint32_t> ends;
    std::unordered_map<std::string, uint32_t> positions;
    ULONGLONG looked = 0; /* when the accounts were last walked */
    bool valid = false;
    size_t last = 0; /* the entry handed out last, + 1; 0: none */
    Entry lastEntry = {};
    std::string lastOwnId;
};

} // namespace

struct GatheredAccount {
    Profile profile;
    std::string tag; /* "<NAME>" */
    std::shared_ptr<Session> session;
    std::shared_ptr<SignInJob> signIn;
    std::string password; /* typed at log-on, for the tries that follow */
    ULONGLONG retryAt = 0, retryPause = 0;
    bool refused = false; /* the server refused the password: not tried again */
    Chain chains[2]; /* all, unread */
    /* Messages whose arrival the account does not know, with the time the gathering first met
       them, so that they keep their place. */
    std::unordered_map<std::string, long long> firstSeen;
    /* Hashed IDs given out, to their own IDs. */
    std::unordered_map<std::string, std::string> hashed;
};

struct Gathering {
    Profile profile;
    std::vector<GatheredAccount> accounts;
    Merged merged[2];
    /* The last reads: conversation and date received, and the account. */
    std::deque<std::pair<std::string, size_t>> reads;
};

namespace {

unsigned long long Fnv(const char *text, size_t length, unsigned long long hash = 1469598103934665603ull)
{
    for (size_t i = 0; i < length; i++) {
        hash ^= (unsigned char)text[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hex16(unsigned long long value)
{
    char text[17];
    snprintf(text, sizeof text, "%016llx", value);
    return text;
}

std::string TagOf(const std::string &name)
{
    std::string tag = name;
    for (char &c : tag)
        if (c == '<' || c == '>')
            c = '_';
    if (tag.size() > TAG_LIMIT)
        tag = tag.substr(0, TAG_LIMIT - 9) + "~" + Hex16(Fnv(name.data(), name.size())).substr(0, 8);
    return "<" + tag + ">";
}

std::string IdOf(GatheredAccount &account, const char *own, size_t length)
{
    /* An own ID that begins with "#" is hashed too, so that "#" after the name always means one. */
    if (account.tag.size() + length <= 63 && length > 0 && own[0] != '#')
        return account.tag + std::string(own, length);
    std::string id = account.tag + "#" + Hex16(Fnv(own, length));
    account.hashed[id.substr(account.tag.size())] = std::string(own, length);
    return id;
}

size_t AccountIndex(const Gathering &gathering, const Session &session)
{
    for (size_t i = 0; i < gathering.accounts.size(); i++)
        if (gathering.accounts[i].session.get() == &session)
            return i;
    return gathering.accounts.size();
}

/* The account an ID names and that account's own ID; false when it names none known. */
bool SplitId(Gathering &gathering, std::string_view id, size_t &account, std::string &own)
{
    for (account = 0; account < gathering.accounts.size(); account++) {
        GatheredAccount &candidate = gathering.accounts[account];
        if (id.size() <= candidate.tag.size() || id.compare(0, candidate.tag.size(), candidate.tag) != 0)
            continue;
        std::string_view rest = id.substr(candidate.tag.size());
        if (rest[0] == '#') {
            auto found = candidate.hashed.find(std::string(rest));
            if (found == candidate.hashed.end())
                return false;
            own = found->second;
        } else {
            own.assign(rest.data(), rest.size());
        }
        return true;
    }
    return false;
}

/* Starts signing in to an IMAP account on a thread of the store. */
DWORD SignInThread(void *parameter)
{
    std::unique_ptr<std::shared_ptr<SignInJob>> held((std::shared_ptr<SignInJob> *)parameter);
    SignInJob &job = **held;
    std::vector<std::string> alerts;
    job.result = OpenImapAccount(job.profile, job.password, job.account, job.error, alerts);
    SetEvent(job.done);
    return 0;
}

bool StartSignIn(GatheredAccount &account)
{
    auto job = std::make_shared<SignInJob>();
    job->profile = account.profile;
    job->password = account.password;
    if (job->password.empty() && !account.profile.protectedPassword.empty() &&
        !UnprotectPassword(account.profile.protectedPassword, job->password))
        job->password.clear();
    if (!job->done)
        return false;
    auto *held = new std::shared_ptr<SignInJob>(job);
    HANDLE thread = StartStoreThread(SignInThread, held, 0);
    if (!thread) {
        delete held;
        return false;
    }
    CloseHandle(thread);
    account.signIn = job;
    return true;
}

/* Takes a finished sign-in: the account's session, or the next try's time. */
void TakeSignIn(GatheredAccount &account)
{
    if (!account.signIn || WaitForSingleObject(account.signIn->done, 0) != WAIT_OBJECT_0)
        return;
    std::shared_ptr<SignInJob> job = std::move(account.signIn);
    NoteSignIn(account.profile, job->result, job->error);
    if (job->result == LOGON_DONE) {
        account.session = AccountSession(account.profile, job->account, nullptr);
        account.retryPause = 0;
        return;
    }
    OutputDebugStringA(("MVSTORE: " + account.profile.name + ": " + job->error + "\n").c_str());
    /* A password the server refused stays wrong however often it is tried, and some providers
       lock an account that keeps trying: it waits for the next log-on, where it is asked for. */
    account.refused = job->result == LOGON_REFUSED;
    account.retryPause = account.retryPause ? account.retryPause * 2 : FIRST_RETRY_MS;
    if (account.retryPause > LAST_RETRY_MS)
        account.retryPause = LAST_RETRY_MS;
    account.retryAt = GetTickCount64() + account.retryPause;
}

void RetrySignIns(Gathering &gathering)
{
    for (auto &account : gathering.accounts) {
        if (account.session)
            continue;
        TakeSignIn(account);
        if (!account.session && !account.signIn && !account.refused && GetTickCount64() >= account.retryAt)
            StartSignIn(account);
    }
}

/* Walks one account as its own check would; false when the account could not answer, whose
   last walk then stands for it. */
bool WalkAccount(GatheredAccount &account, bool unreadOnly, Chain &chain, std::string &id)
{
    Session &session = *account.session;
    chain.ids.clear();
    chain.ends.clear();
    chain.hash = 1469598103934665603ull;
    ULONG result = session.mail->findNext(session, std::string_view(), unreadOnly, id);
    while (result == SUCCESS_SUCCESS) {
        chain.ids.insert(chain.ids.end(), id.begin(), id.end());
        chain.ends.push_back((uint32_t)chain.ids.size());
        chain.hash = Fnv(id.data(), id.size() + 1, chain.hash); /* the terminator parts them */
        size_t start = chain.ends.size() > 1 ? chain.ends[chain.ends.size() - 2] : 0;
        result = session.mail->findNext(session, std::string_view(chain.ids.data() + start, id.size()), unreadOnly,
                                        id);
        /* An account that hands back its seed would never end. */
        if (result == SUCCESS_SUCCESS && id.size() == chain.ids.size() - start &&
            memcmp(id.data(), chain.ids.data() + start, id.size()) == 0)
            break;
    }
    chain.known = true;
    return result == SUCCESS_SUCCESS || result == MAPI_E_NO_MESSAGES;
}

long long ArrivalOf(GatheredAccount &account, const std::string &own, long long now)
{
    long long time = account.session ? account.session->mail->arrival(*account.session, own) : 0;
    if (time > 0) {
        account.firstSeen.erase(own);
        return time;
    }
    auto seen = account.firstSeen.emplace(own, now);
    return seen.first->second;
}

/* What neither walk lists any more needs no place kept, so that the maps stay the size of the
   mail; called before an order is made, which names again the hashed IDs it lists. */
void ForgetUnlisted(GatheredAccount &account)
{
    size_t listed = account.chains[0].ends.size() + account.chains[1].ends.size();
    if (account.hashed.size() > 2 * listed + 64)
        account.hashed.clear();
    if (account.firstSeen.size() <= 2 * listed + 64)
        return;
    std::unordered_map<std::string, long long> seen;
    for (const Chain &chain : account.chains)
        for (size_t i = 0; i < chain.ends.size(); i++) {
            uint32_t start = i ? chain.ends[i - 1] : 0;
            auto first = account.firstSeen.find(std::string(chain.ids.data() + start, chain.ends[i] - start));
            if (first != account.firstSeen.end())
                seen.insert(*first);
        }
    account.firstSeen.swap(seen);
}

/* Puts every account's messages into one order again. */
void Merge(Gathering &gathering, bool unreadOnly)
{
    Merged &merged = gathering.merged[unreadOnly];
    int kind = unreadOnly ? 1 : 0;
    long long now = (long long)time(nullptr);
    merged.entries.clear();
    for (uint32_t a = 0; a < gathering.accounts.size(); a++) {
        GatheredAccount &account = gathering.accounts[a];
        const Chain &chain = account.chains[kind];
        ForgetUnlisted(account);
        for (size_t i = 0; i < chain.ends.size(); i++) {
            uint32_t start = i ? chain.ends[i - 1] : 0;
            std::string own(chain.ids.data() + start, chain.ends[i] - start);
            long long time = ArrivalOf(account, own, now);
            merged.entries.push_back(Entry{ time, a, start, chain.ends[i] - start });
        }
    }
    auto ownOf = [&](const Entry &entry) {
        const Chain &chain = gathering.accounts[entry.account].chains[kind];
        return std::string_view(chain.ids.data() + entry.start, entry.length);
    };
    std::sort(merged.entries.begin(), merged.entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.time != b.time)
            return a.time < b.time;
        if (a.account != b.account)
            return a.account < b.account;
        return ownOf(a) < ownOf(b);
    });
    merged.ids.clear();
    merged.ends.clear();
    merged.positions.clear();
    merged.positions.reserve(merged.entries.size());
    for (size_t i = 0; i < merged.entries.size(); i++) {
        std::string_view own = ownOf(merged.entries[i]);
        std::string id = IdOf(gathering.accounts[merged.entries[i].account], own.data(), own.size());
        merged.ids.insert(merged.ids.end(), id.begin(), id.end());
        merged.ends.push_back((uint32_t)merged.ids.size());
        merged.positions.emplace(std::move(id), (uint32_t)i);
    }
    merged.last = 0;
    merged.valid = true;
}

/* Walks every account signed in to, their waits for their servers ending together; the order
   is made again only when some account found something else than last time. */
void LookAtAccounts(Gathering &gathering, bool unreadOnly)
{
    RetrySignIns(gathering);
    int kind = unreadOnly ? 1 : 0;
    ULONGLONG until = GetTickCount64() + WALK_WAIT_MS;
    bool changed = !gathering.merged[kind].valid;
    Chain walked;
    std::string id;
    for (auto &account : gathering.accounts) {
        if (!account.session)
            continue;
        account.session->waitUntil = until;
        bool answered = WalkAccount(account, unreadOnly, walked, id);
        account.session->waitUntil = 0;
        Chain &chain = account.chains[kind];
        if (!answered || (chain.known && walked.hash == chain.hash && walked.ends.size() == chain.ends.size()))
            continue;
        std::swap(chain, walked);
        changed = true;
    }
    if (changed)
        Merge(gathering, unreadOnly);
    gathering.merged[kind].looked = GetTickCount64();
}

std::string_view MergedId(const Merged &merged, size_t i)
{
    uint32_t start = i ? merged.ends[i - 1] : 0;
    return std::string_view(merged.ids.data() + start, merged.ends[i] - start);
}

/* Where a walk goes on after a seed: after it while it is listed, else after where it stood. */
bool PlaceSeed(Gathering &gathering, Merged &merged, int kind, std::string_view seed, size_t &next)
{
    if (merged.last && merged.last <= merged.entries.size() && MergedId(merged, merged.last - 1) == seed) {
        next = merged.last;
        return true;
    }
    auto listed = merged.positions.find(std::string(seed));
    if (listed != merged.positions.end()) {
        next = listed->second + 1;
        return true;
    }
    size_t account;
    std::string own;
    if (!SplitId(gathering, seed, account, own))
        return false;
    Entry key = {};
    key.account = (uint32_t)account;
    if (merged.last && merged.lastEntry.account == account && merged.lastOwnId == own) {
        key.time = merged.lastEntry.time;
    } else {
        GatheredAccount &holder = gathering.accounts[account];
        key.time = holder.session ? holder.session->mail->arrival(*holder.session, own) : 0;
        auto seen = holder.firstSeen.find(own);
        if (key.time <= 0 && seen != holder.firstSeen.end())
            key.time = seen->second;
        if (key.time <= 0)
            return false;
    }
    auto ownOf = [&](const Entry &entry) {
        const Chain &chain = gathering.accounts[entry.account].chains[kind];
        return std::string_view(chain.ids.data() + entry.start, entry.length);
    };
    auto after = std::upper_bound(merged.entries.begin(), merged.entries.end(), key, [&](const Entry &k, const Entry &e) {
        if (k.time != e.time)
            return k.time < e.time;
        if (k.account != e.account)
            return k.account < e.account;
        return std::string_view(own) < ownOf(e);
    });
    next = after - merged.entries.begin();
    return true;
}

ULONG GatheringFindNext(Session &session, std::string_view seed, bool unreadOnly, std::string &id)
{
    Gathering &gathering = *session.gathering;
    int kind = unreadOnly ? 1 : 0;
    Merged &merged = gathering.merged[kind];
    bool continuing = !seed.empty() && merged.valid && GetTickCount64() - merged.looked < CONTINUATION_MS;
    if (!continuing)
        LookAtAccounts(gathering, unreadOnly);
    size_t next = 0;
    if (!seed.empty() && !PlaceSeed(gathering, merged, kind, seed, next))
        return MAPI_E_INVALID_MESSAGE;
    if (next >= merged.entries.size())
        return MAPI_E_NO_MESSAGES;
    std::string_view found = MergedId(merged, next);
    id.assign(found.data(), found.size());
    merged.last = next + 1;
    merged.lastEntry = merged.entries[next];
    const Chain &chain = gathering.accounts[merged.lastEntry.account].chains[kind];
    merged.lastOwnId.assign(chain.ids.data() + merged.lastEntry.start, merged.lastEntry.length);
    return SUCCESS_SUCCESS;
}

/* A change made through the gathering: the next call looks at the accounts again. */
void Changed(Gathering &gathering)
{
    gathering.merged[0].looked = gathering.merged[1].looked = 0;
}

template <class Work>
ULONG OnAccountOf(Session &session, const std::string &id, Work work)
{
    std::string own;
    ULONG result;
    Session *account = AccountOfId(*session.gathering, id, own, result);
    return account ? work(*account, own) : result;
}

ULONG GatheringRead(Session &session, const std::string &id, bool headerOnly, StoredMessage &message)
{
    return OnAccountOf(session, id, [&](Session &account, const std::string &own) {
        return account.mail->read(account, own, headerOnly, message);
    });
}

ULONG GatheringMarkSeen(Session &session, const std::string &id)
{
    Changed(*session.gathering);
    return OnAccountOf(session, id,
                       [&](Session &account, const std::string &own) { return account.mail->markSeen(account, own); });
}

ULONG GatheringMoveToTrash(Session &session, const std::string &id)
{
    Changed(*session.gathering);
    return OnAccountOf(session, id, [&](Session &account, const std::string &own) {
        return account.mail->moveToTrash(account, own);
    });
}

/* Drafts and sending reach the accounts through the entry points, which compose the message as
   the account's owner wrote it; these serve a caller of the table all the same. */
ULONG GatheringSaveDraft(Session &session, const std::string &data, std::string &id)
{
    if (!id.empty())
        return OnAccountOf(session, id, [&](Session &account, const std::string &own) {
            std::string replaced = own;
            return account.mail->saveDraft(account, data, replaced);
        });
    Session *account = SendingAccount(*session.gathering, nullptr);
    if (!account)
        return MAPI_E_LOGIN_FAILURE;
    std::string own;
    ULONG result = account->mail->saveDraft(*account, data, own);
    if (result == SUCCESS_SUCCESS)
        id = GatheredId(*session.gathering, *account, own);
    return result;
}

ULONG GatheringSend(Session &session, const std::string &withBcc, const std::string &withoutBcc,
                    const std::vector<std::string> &recipients, bool toSelf)
{
    Session *account = SendingAccount(*session.gathering, nullptr);
    if (!account)
        return MAPI_E_LOGIN_FAILURE;
    Changed(*session.gathering);
    return account->mail->send(*account, withBcc, withoutBcc, recipients, toSelf);
}

long long GatheringArrival(Session &session, const std::string &id)
{
    std::string own;
    ULONG result;
    Session *account = AccountOfId(*session.gathering, id, own, result);
    return account ? account->mail->arrival(*account, own) : 0;
}

} // namespace

const MailFolderOps g_gatheringOps = { GatheringFindNext,    GatheringRead,      GatheringMarkSeen,
                                       GatheringMoveToTrash, GatheringSaveDraft, GatheringSend,
                                       GatheringArrival };

Session *AccountOfId(Gathering &gathering, const std::string &id, std::string &ownId, ULONG &result)
{
    size_t account;
    if (!SplitId(gathering, id, account, ownId)) {
        result = MAPI_E_INVALID_MESSAGE;
        return nullptr;
    }
    Session *session = gathering.accounts[account].session.get();
    result = session ? SUCCESS_SUCCESS : MAPI_E_FAILURE; /* not signed in yet: later it is */
    return session;
}

std::string GatheredId(Gathering &gathering, const Session &account, const std::string &ownId)
{
    size_t index = AccountIndex(gathering, account);
    if (index >= gathering.accounts.size())
        return ownId;
    Changed(gathering);
    return IdOf(gathering.accounts[index], ownId.data(), ownId.size());
}

static std::string ReadKey(const MapiMessage &message)
{
    std::string key = message.lpszConversationID ? message.lpszConversationID : "";
    key += '\n';
    key += message.lpszDateReceived ? message.lpszDateReceived : "";
    return key;
}

void NoteReadFrom(Gathering &gathering, const Session &account, const MapiMessage &message)
{
    size_t index = AccountIndex(gathering, account);
    if (index >= gathering.accounts.size() || (!message.lpszConversationID && !message.lpszDateReceived))
        return;
    gathering.reads.emplace_back(ReadKey(message), index);
    if (gathering.reads.size() > READS_KEPT)
        gathering.reads.pop_front();
}

Session *SendingAccount(Gathering &gathering, const MapiMessage *message)
{
    /* A new message carries neither a conversation nor a date received; a reply or forward
       carries those of what it answers. The newest read of them wins. */
    if (message && (message->lpszConversationID || message->lpszDateReceived)) {
        std::string key = ReadKey(*message);
        for (auto read = gathering.reads.rbegin(); read != gathering.reads.rend(); ++read)
            if (read->first == key)
                return gathering.accounts[read->second].session.get();
    }
    std::string sender = SendingAccountOf(gathering.profile);
    for (auto &account : gathering.accounts)
        if (lstrcmpiA(account.profile.name.c_str(), sender.c_str()) == 0)
            return account.session.get();
    return nullptr;
}

void ForEachAccountSession(Gathering &gathering, const std::function<void(Session &)> &work)
{
    for (auto &account : gathering.accounts)
        if (account.session)
            work(*account.session);
}

void ShowGatheredAlerts(Gathering &gathering, HWND parent)
{
    ForEachAccountSession(gathering, [&](Session &account) { ShowPendingAlerts(account, parent); });
}

/* Why a gathering cannot be opened, in the person's words. */
static std::string GatheringProblemText(const Profile &profile, GatheringProblem problem, const std::string &name)
{
    UINT text = problem == GATHERING_NAMES_ITSELF  ? IDS_GATHERING_ITSELF
                : problem == GATHERING_MISSING     ? IDS_GATHERING_MISSING
                : problem == GATHERING_CHAIN       ? IDS_GATHERING_CHAIN
                : problem == GATHERING_TWICE       ? IDS_GATHERING_TWICE
                                                   : IDS_GATHERING_SEND_FROM;
    return FillText(text, { profile.name, name });
}

ULONG OpenGathering(HWND parent, const Profile &profile, FLAGS flags, std::shared_ptr<Gathering> &result)
{
    bool allowUi = (flags & (MAPI_LOGON_UI | MAPI_PASSWORD_UI)) != 0;
    std::string problemName;
    GatheringProblem problem = CheckGathering(profile, problemName);
    if (problem != GATHERING_OK) {
        std::string text = GatheringProblemText(profile, problem, problemName);
        OutputDebugStringA(("MVSTORE: " + text + "\n").c_str());
        if (allowUi)
            StoreMessageBox(parent, text, IDS_LOGON_FAILED_CAPTION, MB_OK | MB_ICONEXCLAMATION);
        return MAPI_E_LOGIN_FAILURE;
    }
    auto gathering = std::make_shared<Gathering>();
    gathering->profile = profile;
    gathering->accounts.resize(profile.accounts.size());
    for (size_t i = 0; i < profile.accounts.size(); i++) {
        GatheredAccount &account = gathering->accounts[i];
        FindProfile(profile.accounts[i], account.profile);
        account.tag = TagOf(account.profile.name);
        /* Names that differ only where a tag cannot show them are told apart by their hash. */
        for (size_t j = 0; j < i; j++)
            if (gathering->accounts[j].tag == account.tag)
                account.tag = TagOf(account.profile.name + std::string(TAG_LIMIT, '~'));
        if (account.profile.imap.host.empty()) {
            std::shared_ptr<MaildirAccount> maildir;
            if (OpenMaildirAccount(account.profile, maildir))
                account.session = AccountSession(account.profile, nullptr, maildir);
        } else {
            StartSignIn(account);
        }
    }
    /* Every server at once: one that is away holds up no other. */
    RunAnsweringSentMessages([&] {
        for (auto &account : gathering->accounts)
            if (account.signIn)
                WaitForSingleObject(account.signIn->done, INFINITE);
    });
    for (auto &account : gathering->accounts) {
        std::shared_ptr<SignInJob> job = account.signIn;
        TakeSignIn(account);
        /* A refused password is asked for once; the tries that follow use what was typed. */
        if (job && job->result == LOGON_REFUSED && allowUi) {
            LogonRecord record = PasswordRecord(account.profile, StoreText(IDS_LOGON_REFUSED));
            if (RunLogonBox(parent, record)) {
                account.password = record.password;
                account.retryAt = 0;
                if (StartSignIn(account)) {
                    RunAnsweringSentMessages([&] { WaitForSingleObject(account.signIn->done, INFINITE); });
                    TakeSignIn(account);
                }
            }
        }
        if (account.session && allowUi)
            ShowPendingAlerts(*account.session, parent);
    }
    bool any = false;
    for (auto &account : gathering->accounts)
        any = any || account.session;
    if (!any) {
        if (allowUi)
            StoreMessageBox(parent, FillText(IDS_GATHERING_NONE, { profile.name }), IDS_LOGON_FAILED_CAPTION,
                            MB_OK | MB_ICONEXCLAMATION);
        return MAPI_E_LOGIN_FAILURE;
    }
    result = gathering;
    return SUCCESS_SUCCESS;
}
