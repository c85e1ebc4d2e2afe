/* MVSETUP: registers MVSTORE.DLL as the default mail client and writes the store's profiles.
     MVSETUP                  opens the Mail Accounts dialog
     MVSETUP register [DLL]
     MVSETUP profile NAME MAILDIR [DISPLAY-NAME [ADDRESS]] [/default] [/password PASSWORD]
     MVSETUP profile NAME imaps://USER@HOST[:PORT] [DISPLAY-NAME [ADDRESS]] [/default]
             [/password PASSWORD] [/folder FOLDER] [/smtp smtps://USER@HOST[:PORT]] [/plain]
   imaps:// and smtps:// are TLS from the start, imap:// and smtp:// STARTTLS; /plain allows a
   connection without TLS and the password over it.
     MVSETUP profile NAME imaps://USER@HOST[:PORT] [DISPLAY-NAME [ADDRESS]] /oauth CLIENT-ID
             [/oauthsecret SECRET] [/authorize URL /token URL /scope "SCOPES"] [other options]
   an account whose provider takes no password: it signs in with OAuth 2.0 as the client
   registered with the provider, at the endpoints given or else the provider table's for the
   address's domain (the USER's when no ADDRESS is given). No password goes with it.
     MVSETUP signin NAME      signs such a profile in, in the browser, and keeps its tokens
                              (exit code 3 when the person cancelled, 1 when it failed)
     MVSETUP profile NAME /accounts FIRST,SECOND[,...] [/sendfrom ACCOUNT] [/default] [DISPLAY-NAME]
   a gathering: the accounts named, watched together, new messages going from the first unless
   /sendfrom says otherwise. It gathers accounts only, each once: never itself, a profile that does
   not exist or another gathering, nor is it written where a gathering names NAME. One account is
   allowed (removing the others leaves one as well).
     MVSETUP list             the profiles: name, kind (IMAP/OAuth for a token sign-in), where (a gathering: its accounts and the
                              one it sends from), the last state; the default marked with *
     MVSETUP remove NAME      also takes NAME out of the gatherings that name it (a gathering
                              left with none is removed too)
   A program of the GUI subsystem, so that a person who starts it sees no console window; from a
   command prompt it writes to the prompt's console (which does not wait for it: use start /wait
   in a batch file), and to its standard handles when they are redirected. */
#include "store/maildir/maildir.h"
#include "store/platform/platform.h"
#include "store/accounts/profiles.h"
#include "store/accounts/registration.h"
#include "store/accounts/accounts_ui.h"
#include "store/accounts/save_account.h"
#include "store/accounts/browser_sign_in.h"
#include "store/accounts/discovery_steps.h"
#include "store/imap/account_logon.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

static int Usage()
{
    fprintf(stderr, "usage: MVSETUP register [DLL]\n"
                    "       MVSETUP profile NAME MAILDIR [DISPLAY-NAME [ADDRESS]] [/default] [/password PASSWORD]\n"
                    "       MVSETUP profile NAME imaps://USER@HOST[:PORT] [DISPLAY-NAME [ADDRESS]] [/default]\n"
                    "               [/password PASSWORD] [/folder FOLDER] [/smtp smtps://USER@HOST[:PORT]] [/plain]\n"
                    "       MVSETUP profile NAME imaps://USER@HOST[:PORT] [DISPLAY-NAME [ADDRESS]] /oauth CLIENT-ID\n"
                    "               [/oauthsecret SECRET] [/authorize URL /token URL /scope \"SCOPES\"] [/default]\n"
                    "               [/folder FOLDER] [/smtp smtps://USER@HOST[:PORT]]\n"
                    "       MVSETUP signin NAME  (signs an OAuth profile in, in the browser)\n"
                    "       MVSETUP profile NAME /accounts FIRST,SECOND[,...] [/sendfrom ACCOUNT] [/default]\n"
                    "               [DISPLAY-NAME]\n"
                    "       MVSETUP list\n"
                    "       MVSETUP remove NAME\n"
                    "       MVSETUP            (opens the Mail Accounts dialog)\n");
    return 2;
}

static std::string DefaultDllPath()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string self(path, n < sizeof path ? n : 0);
    size_t slash = self.find_last_of('\\');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "MVSTORE.DLL";
}

static int Register(const std::vector<std::string> &args)
{
    std::string dll = args.size() > 2 ? args[2] : DefaultDllPath();
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(dll.c_str(), sizeof full, full, nullptr);
    if (n > 0 && n < sizeof full)
        dll = full;
    if (GetFileAttributesA(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "MVSETUP: %s not found\n", dll.c_str());
        return 1;
    }
    if (!RegisterMailClient(dll)) {
        fprintf(stderr, "MVSETUP: cannot write the registry\n");
        return 1;
    }
    printf("Registered %s as the default mail client.\n", dll.c_str());
    return 0;
}

/* "/name": a slash and a word, which no Maildir path is (a Unix path such as /home/me/Maildir
   has more than one part). */
static bool IsOptionLike(const std::string &arg)
{
    return arg.size() > 1 && arg[0] == '/' && arg.find_first_of("/\\.:", 1) == std::string::npos;
}

/* Says why a profile was not saved; 0 when it was. */
static int Unsaved(SaveOutcome outcome, const Profile &profile, const GatheringCheck &check)
{
    const char *name = profile.name.c_str(), *at = check.name.c_str();
    switch (outcome) {
    case SAVED:
        return 0;
    case SAVE_NOT_ENCRYPTED:
        fprintf(stderr, "MVSETUP: the password cannot be encrypted\n");
        break;
    case SAVE_NO_HASH:
        fprintf(stderr, "MVSETUP: the crypto API gave no hash\n");
        break;
    case SAVE_NO_MAILDIR:
        fprintf(stderr, "MVSETUP: cannot make the Maildir %s\n", profile.maildir.c_str());
        break;
    case SAVE_NOT_WRITTEN:
        fprintf(stderr, "MVSETUP: cannot write %s\n", StoreIniPath().c_str());
        break;
    case SAVE_NOT_GATHERED:
        switch (check.problem) {
        case GATHERING_NAMES_ITSELF:
            fprintf(stderr, "MVSETUP: the gathering \"%s\" cannot name itself\n", name);
            break;
        case GATHERING_MISSING:
            fprintf(stderr, "MVSETUP: there is no profile \"%s\" to gather\n", at);
            break;
        case GATHERING_CHAIN:
            if (check.gathered)
                fprintf(stderr, "MVSETUP: \"%s\" is an account of the gathering \"%s\": a gathering gathers accounts only\n",
                        name, at);
            else
                fprintf(stderr, "MVSETUP: \"%s\" is a gathering itself: a gathering gathers accounts only\n", at);
            break;
        case GATHERING_TWICE:
            fprintf(stderr, "MVSETUP: \"%s\" is named twice\n", at);
            break;
        case GATHERING_SEND_FROM_OTHER:
            fprintf(stderr, "MVSETUP: /sendfrom \"%s\" is not one of the accounts gathered\n", at);
            break;
        case GATHERING_OK:
            break;
        }
        break;
    }
    return 1;
}

static std::string Joined(const std::vector<std::string> &names, const char *between)
{
    std::string joined;
    for (const auto &name : names)
        joined += (joined.empty() ? "" : between) + name;
    return joined;
}

/* NAME [DISPLAY-NAME] with /accounts: a gathering, which has no mailbox or password of its own. */
static int WriteGathering(Profile &profile, const std::vector<std::string> &plain, bool makeDefault)
{
    if (plain.empty() || plain.size() > 2)
        return Usage();
    profile.name = plain[0];
    profile.displayName = plain.size() > 1 ? plain[1] : plain[0];
    if (profile.accounts.empty()) {
        fprintf(stderr, "MVSETUP: /accounts names no account\n");
        return 1;
    }
    GatheringCheck check;
    if (int refused = Unsaved(SaveGathering(profile, makeDefault, check), profile, check))
        return refused;
    printf("Profile \"%s\" watches %s together; new messages go from %s.\n", profile.name.c_str(),
           Joined(profile.accounts, ", ").c_str(), SendingAccountOf(profile).c_str());
    return 0;
}

/* The endpoints /oauth signs in at: those given, else the provider table's (or a [Provider
   DOMAIN] section's) for the address's domain; false, having said why, when neither. */
static bool OAuthEndpoints(Profile &profile)
{
    auto &oauth = profile.oauth;
    if (!oauth.authorizeUrl.empty() && !oauth.tokenUrl.empty())
        return true;
    if (!oauth.authorizeUrl.empty() || !oauth.tokenUrl.empty()) {
        fprintf(stderr, "MVSETUP: /authorize and /token go together\n");
        return false;
    }
    AddressParts parts;
    FoundServers found;
    std::string address = profile.address.empty() ? profile.imap.user : profile.address;
    if (!SplitAddress(address, parts) || FindInProviders(StoreIniPath(), parts, found) != DISCOVERY_FOUND ||
        found.oauth.tokenUrl.empty()) {
        fprintf(stderr, "MVSETUP: no provider known for \"%s\" signs in with OAuth: give /authorize, /token and /scope\n",
                address.c_str());
        return false;
    }
    oauth.authorizeUrl = found.oauth.authorizeUrl;
    oauth.tokenUrl = found.oauth.tokenUrl;
    if (oauth.scope.empty())
        oauth.scope = found.oauth.scope;
    return true;
}

static int WriteProfile(const std::vector<std::string> &args)
{
    Profile profile;
    bool makeDefault = false, noTls = false, gathering = false, sendFrom = false, oauth = false;
    std::string password, smtp;
    std::vector<std::string> plain;
    for (size_t i = 2; i < args.size(); i++) {
        const char *arg = args[i].c_str();
        bool hasValue = i + 1 < args.size();
        if (_stricmp(arg, "/default") == 0)
            makeDefault = true;
        else if (_stricmp(arg, "/plain") == 0)
            noTls = true;
        else if (_stricmp(arg, "/password") == 0 && hasValue)
            password = args[++i];
        else if (_stricmp(arg, "/folder") == 0 && hasValue)
            profile.folder = args[++i];
        else if (_stricmp(arg, "/smtp") == 0 && hasValue)
            smtp = args[++i];
        else if (_stricmp(arg, "/accounts") == 0 && hasValue)
            gathering = true, profile.accounts = SplitAccountList(args[++i]);
        else if (_stricmp(arg, "/sendfrom") == 0 && hasValue)
            sendFrom = true, profile.sendFrom = Trim(args[++i]);
        else if (_stricmp(arg, "/oauth") == 0 && hasValue)
            oauth = true, profile.oauth.clientId = Trim(args[++i]);
        else if (_stricmp(arg, "/oauthsecret") == 0 && hasValue)
            profile.oauth.clientSecret = Trim(args[++i]);
        else if (_stricmp(arg, "/authorize") == 0 && hasValue)
            profile.oauth.authorizeUrl = Trim(args[++i]);
        else if (_stricmp(arg, "/token") == 0 && hasValue)
            profile.oauth.tokenUrl = Trim(args[++i]);
        else if (_stricmp(arg, "/scope") == 0 && hasValue)
            profile.oauth.scope = Trim(args[++i]);
        else if (IsOptionLike(args[i])) {
            fprintf(stderr, "MVSETUP: %s is no option of profile, or lacks its value\n", arg);
            return 1;
        } else
            plain.push_back(args[i]);
    }
    bool oauthParts = !profile.oauth.clientSecret.empty() || !profile.oauth.authorizeUrl.empty() ||
                      !profile.oauth.tokenUrl.empty() || !profile.oauth.scope.empty();
    if (gathering && (noTls || !password.empty() || !profile.folder.empty() || !smtp.empty() || oauth || oauthParts)) {
        fprintf(stderr, "MVSETUP: a gathering takes no /password, /folder, /smtp, /plain or /oauth\n");
        return 1;
    }
    if (oauth && !password.empty()) {
        fprintf(stderr, "MVSETUP: /oauth signs in without a password: give /oauth or /password, not both\n");
        return 1;
    }
    if (oauthParts && !oauth) {
        fprintf(stderr, "MVSETUP: /oauthsecret, /authorize, /token and /scope go with /oauth\n");
        return 1;
    }
    if (gathering)
        return WriteGathering(profile, plain, makeDefault);
    if (sendFrom) {
        fprintf(stderr, "MVSETUP: /sendfrom goes with /accounts\n");
        return 1;
    }
    /* More than a name, a place, a display name and an address: a mistyped option, whose value
       would otherwise have been taken for a name. */
    if (plain.size() < 2 || plain.size() > 4)
        return Usage();
    profile.name = plain[0];
    profile.displayName = plain.size() > 2 ? plain[2] : plain[0];
    profile.address = plain.size() > 3 ? plain[3] : std::string();
    bool imap = ParseServerUrl(plain[1], false, profile.imap);
    if (!imap && plain[1].find("://") != std::string::npos) {
        fprintf(stderr, "MVSETUP: %s is no imaps:// or imap:// address\n", plain[1].c_str());
        return 1;
    }
    if (!smtp.empty() && (!imap || !ParseServerUrl(smtp, true, profile.smtp))) {
        fprintf(stderr, "MVSETUP: /smtp takes an smtps:// or smtp:// address, with an IMAP account\n");
        return 1;
    }
    if (noTls) {
        profile.imap.security = profile.smtp.security = SECURITY_NONE;
        profile.plainLogin = true;
    }
    if (oauth && (!imap || profile.oauth.clientId.empty())) {
        fprintf(stderr, "MVSETUP: /oauth takes a client ID, with an IMAP account\n");
        return 1;
    }
    if (oauth && !OAuthEndpoints(profile))
        return 1;
    if (!imap)
        profile.maildir = plain[1];
    if (int refused = Unsaved(SaveAccount(profile, password, makeDefault), profile, GatheringCheck()))
        return refused;
    if (imap)
        printf("Profile \"%s\" opens %s on %s:%u.\n", profile.name.c_str(), profile.folder.c_str(),
               profile.imap.host.c_str(), (unsigned)profile.imap.port);
    if (oauth)
        printf("It signs in at %s: MVSETUP signin %s (or the first log-on) opens the browser.\n",
               profile.oauth.authorizeUrl.c_str(), profile.name.c_str());
    else
        printf("Profile \"%s\" opens %s.\n", profile.name.c_str(), profile.maildir.c_str());
    return 0;
}

static int ListProfiles()
{
    std::string preferred = DefaultProfileName();
    for (const auto &name : ProfileNames()) {
        Profile profile;
        if (!FindProfile(name, profile))
            continue;
        bool imap = !profile.imap.host.empty(), gathering = !profile.accounts.empty();
        std::string state = ProfileState(name), where;
        if (gathering)
            where = Joined(profile.accounts, ",") + "\tsends from " + SendingAccountOf(profile);
        else
            where = profile.address + "\t" +
                    (imap ? profile.imap.host + ":" + std::to_string(profile.imap.port) : profile.maildir);
        printf("%s%s\t%s\t%s%s%s\n", lstrcmpiA(name.c_str(), preferred.c_str()) == 0 ? "*" : "", name.c_str(),
               gathering                    ? "Gathering"
               : SignsInWithToken(profile) ? (profile.oauth.protectedRefresh.empty() ? "IMAP/OAuth (not signed in)"
                                                                                     : "IMAP/OAuth")
               : imap                       ? "IMAP"
                                            : "Maildir", where.c_str(), state.empty() ? "" : "\t",
               state.c_str());
    }
    return 0;
}

/* The first sign-in of an OAuth profile, in the browser, then a sign-in with its token. */
static int SignInProfile(const std::vector<std::string> &args)
{
    if (args.size() != 3)
        return Usage();
    Profile profile;
    if (!FindProfile(args[2], profile) || lstrcmpiA(profile.name.c_str(), args[2].c_str()) != 0) {
        fprintf(stderr, "MVSETUP: there is no profile \"%s\"\n", args[2].c_str());
        return 1;
    }
    if (!SignsInWithToken(profile)) {
        fprintf(stderr, "MVSETUP: \"%s\" signs in with a password, not in the browser\n", profile.name.c_str());
        return 1;
    }
    std::string error;
    switch (SignInForTokens(nullptr, profile, error)) {
    case BROWSER_DONE:
        break;
    case BROWSER_CANCELLED:
        fprintf(stderr, "MVSETUP: the sign-in was cancelled; the profile is unchanged\n");
        return 3;
    default:
        fprintf(stderr, "MVSETUP: the sign-in failed: %s\n", error.c_str());
        return 1;
    }
    std::atomic<bool> cancel{ false };
    unsigned long unread = 0;
    std::string detail;
    SignInOutcome outcome = SignIn(profile, "", cancel, unread, detail);
    SaveProfileState(profile.name, SignInStateName(outcome));
    if (outcome != SIGNED_IN) {
        fprintf(stderr, "MVSETUP: signed in, but %s says no: %s\n", profile.imap.host.c_str(), detail.c_str());
        return 1;
    }
    printf("Profile \"%s\" is signed in; %lu unread.\n", profile.name.c_str(), unread);
    return 0;
}

static int Remove(const std::vector<std::string> &args)
{
    if (args.size() != 3)
        return Usage();
    std::vector<GatheringChange> changed;
    if (!RemoveAccount(args[2], &changed)) {
        fprintf(stderr, "MVSETUP: there is no profile \"%s\"\n", args[2].c_str());
        return 1;
    }
    printf("Profile \"%s\" removed.\n", args[2].c_str());
    for (const auto &gathering : changed)
        printf(gathering.removed ? "The gathering \"%s\" gathered nothing else and is removed too.\n"
                                 : "The gathering \"%s\" no longer names it.\n",
               gathering.name.c_str());
    return 0;
}

/* A GUI program has no console of its own: it writes to the one of the prompt it was started
   from, unless its output is already going somewhere (a file, a pipe). */
static void UseParentConsole()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    freopen("CONOUT$", "w", stdout);
    freopen("CONOUT$", "w", stderr);
}

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 1) {
        RunAccountsDialog(nullptr);
        return 0;
    }
    UseParentConsole();
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "register") == 0)
        return Register(args);
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "profile") == 0)
        return WriteProfile(args);
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "list") == 0)
        return ListProfiles();
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "signin") == 0)
        return SignInProfile(args);
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "remove") == 0)
        return Remove(args);
    return Usage();
}
