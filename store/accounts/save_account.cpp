/* Saving a profile with its password, and the gatherings that name profiles. */
#include "store/accounts/save_account.h"
#include "store/maildir/maildir.h"
#include "store/platform/platform.h"

static bool SameName(const std::string &a, const std::string &b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

static bool Names(const std::vector<std::string> &names, const std::string &name)
{
    for (const auto &each : names)
        if (SameName(each, name))
            return true;
    return false;
}

/* Every gathering there is, read. */
static std::vector<Profile> Gatherings()
{
    std::vector<Profile> gatherings;
    for (const auto &name : ProfileNames()) {
        Profile profile;
        if (FindProfile(name, profile) && !profile.accounts.empty())
            gatherings.push_back(profile);
    }
    return gatherings;
}

/* A gathering read again and written back; it has no address of its own, whatever reading it
   filled in. */
static bool WriteBack(Profile gathering)
{
    gathering.address.clear();
    return SaveProfile(gathering, false);
}

/* An account written for the first time joins the gatherings of every account. */
static bool JoinEveryAccountGathering(const std::string &account)
{
    bool ok = true;
    for (auto &gathering : Gatherings())
        if (gathering.everyAccount && !Names(gathering.accounts, account)) {
            gathering.accounts.push_back(account);
            ok = WriteBack(gathering) && ok;
        }
    return ok;
}

SaveOutcome SaveAccount(Profile &profile, const std::string &password, bool makeDefault)
{
    bool imap = !profile.imap.host.empty();
    if (imap) {
        profile.maildir.clear();
        profile.passwordHash.clear();
        if (profile.folder.empty())
            profile.folder = "INBOX";
    } else {
        /* A Maildir profile names no server, as MVSETUP profile has it. */
        profile.smtp = ServerSettings();
        profile.protectedPassword.clear();
        profile.plainLogin = false;
    }
    /* An account gathers nothing; a gathering of that name it replaces is gone. */
    profile.accounts.clear();
    profile.sendFrom.clear();
    profile.everyAccount = false;
    /* An account that signs in with a token keeps no password: one given goes nowhere. */
    bool token = imap && !profile.oauth.tokenUrl.empty();
    if (token)
        profile.protectedPassword.clear();
    if (!password.empty() && imap && !token && !ProtectPassword(password, profile.protectedPassword))
        return SAVE_NOT_ENCRYPTED;
    if (!password.empty() && !imap && (profile.passwordHash = HashPassword(password)).empty())
        return SAVE_NO_HASH;
    if (!imap && !EnsureMaildir(AnsiToWide(MaildirFolderOf(profile)), false))
        return SAVE_NO_MAILDIR;
    Profile before;
    bool added = !FindProfile(profile.name, before) || !before.accounts.empty();
    if (!SaveProfile(profile, makeDefault))
        return SAVE_NOT_WRITTEN;
    return !added || JoinEveryAccountGathering(profile.name) ? SAVED : SAVE_NOT_WRITTEN;
}

GatheringCheck CheckGatheringToWrite(const Profile &gathering)
{
    GatheringCheck check;
    if (gathering.accounts.empty()) {
        check.problem = GATHERING_MISSING;
        return check;
    }
    check.problem = CheckGathering(gathering, check.name);
    if (check.problem != GATHERING_OK)
        return check;
    for (const auto &other : Gatherings())
        if (!SameName(other.name, gathering.name) && Names(other.accounts, gathering.name)) {
            check.problem = GATHERING_CHAIN;
            check.name = other.name;
            check.gathered = true;
            break;
        }
    return check;
}

SaveOutcome SaveGathering(Profile &gathering, bool makeDefault, GatheringCheck &check)
{
    check = CheckGatheringToWrite(gathering);
    if (check.problem != GATHERING_OK)
        return SAVE_NOT_GATHERED;
    gathering.imap = gathering.smtp = ServerSettings();
    gathering.maildir.clear();
    gathering.protectedPassword.clear();
    gathering.passwordHash.clear();
    gathering.plainLogin = false;
    gathering.address.clear(); /* its accounts own the addresses */
    if (!SaveProfile(gathering, makeDefault))
        return SAVE_NOT_WRITTEN;
    /* How an account's last sign-in went says nothing of the gathering that replaced it. */
    SaveProfileState(gathering.name, "");
    return SAVED;
}

std::vector<std::string> AccountNames()
{
    std::vector<std::string> names;
    for (const auto &name : ProfileNames()) {
        Profile profile;
        if (FindProfile(name, profile) && profile.accounts.empty())
            names.push_back(name);
    }
    return names;
}

std::string EveryAccountGathering()
{
    for (const auto &gathering : Gatherings())
        if (gathering.everyAccount)
            return gathering.name;
    return std::string();
}

SaveOutcome GatherEveryAccount(const std::string &name, std::string &made, GatheringCheck &check)
{
    Profile gathering, before;
    gathering.name = EveryAccountGathering();
    if (!gathering.name.empty())
        FindProfile(gathering.name, before);
    std::vector<std::string> accounts = AccountNames();
    for (int n = 1; gathering.name.empty(); n++) {
        std::string candidate = n == 1 ? name : name + " " + std::to_string(n);
        if (!Names(accounts, candidate))
            gathering.name = candidate;
    }
    made = gathering.name;
    gathering.displayName = gathering.name;
    gathering.accounts = accounts;
    /* Brought up to date while it is the default, it goes on sending from the account it did. */
    std::string preferred = DefaultProfileName();
    if (!Names(accounts, preferred))
        preferred = before.sendFrom;
    gathering.sendFrom = Names(accounts, preferred) ? preferred : std::string();
    gathering.everyAccount = true;
    return SaveGathering(gathering, true, check);
}

bool RemoveAccount(const std::string &name, std::vector<GatheringChange> *changed, const std::string &renamedTo)
{
    /* The gatherings first: none is left naming it even when its removal fails half-way. */
    Profile gone;
    if (Trim(name).empty() || !FindProfile(name, gone))
        return false;
    bool ok = true;
    for (auto &gathering : Gatherings()) {
        if (!Names(gathering.accounts, name))
            continue;
        std::vector<std::string> kept;
        for (const auto &account : gathering.accounts) {
            const std::string &now = SameName(account, name) ? renamedTo : account;
            if (!now.empty() && !Names(kept, now))
                kept.push_back(now);
        }
        if (SameName(gathering.sendFrom, name))
            gathering.sendFrom = renamedTo;
        gathering.accounts = kept;
        /* A gathering of nothing would be read as a Maildir of its own. */
        ok = (kept.empty() ? RemoveProfile(gathering.name) : WriteBack(gathering)) && ok;
        if (changed)
            changed->push_back({ gathering.name, kept.empty() });
    }
    return RemoveProfile(name) && ok;
}
