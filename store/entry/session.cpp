/* Log-on, log-off and the table of open sessions. */
#include "store/entry/session.h"
#include "store/accounts/accounts_ui.h"
#include "store/entry/store_dialogs.h"
#include "store/entry/gathering.h"
#include "store/imap/imap_account.h"
#include "store/imap/account_logon.h"
#include "store/accounts/browser_sign_in.h"
#include "store/imap/net_stream.h"
#include "store/maildir/maildir_account.h"
#include "store/platform/platform.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <atomic>
#include <map>

StoreLock g_storeLock;

static std::map<LHANDLE, std::shared_ptr<Session>> g_sessions;
/* Handles are never reused, so a closed one stays invalid; they start away from the small
   numbers that uninitialised or foreign handles tend to hold. */
static LHANDLE g_nextHandle = 0x4D560001;

Session::Session(LHANDLE sessionHandle, const Profile &sessionProfile)
    : handle(sessionHandle), profile(sessionProfile), mail(nullptr), shares(1)
{
}

std::shared_ptr<Session> FindSession(LHANDLE handle)
{
    std::lock_guard<StoreLock> lock(g_storeLock);
    auto found = g_sessions.find(handle);
    return found == g_sessions.end() ? nullptr : found->second;
}

/* With no profile at all, the person is offered the Mail Accounts dialog rather than an empty
   Maildir under the local application data, which nothing on Windows delivers to; declined, or
   closed with none made, that Maildir is opened as before. */
static void OfferAccounts(HWND parent, const std::string &name, FLAGS flags)
{
    if (!name.empty() || !(flags & MAPI_LOGON_UI) || !ProfileNames().empty())
        return;
    if (StoreMessageBox(parent, StoreText(IDS_NO_PROFILE_ASK), IDS_ACCOUNTS_CAPTION, MB_YESNO | MB_ICONQUESTION) ==
        IDYES)
        RunAccountsDialog(parent);
}

void NoteSignIn(const Profile &profile, int imapLogonResult, const std::string &error)
{
    ImapLogonResult result = (ImapLogonResult)imapLogonResult;
    SignInOutcome outcome = result == LOGON_DONE      ? SIGNED_IN
                            : result == LOGON_REFUSED ? SIGN_IN_WRONG_PASSWORD
                            : IsCertificateRefusal(error) ? SIGN_IN_UNTRUSTED
                                                          : SIGN_IN_NOT_REACHED;
    SaveProfileState(profile.name, SignInStateName(outcome));
}

/* Settles the profile and password, asking the user when allowed; the Simple MAPI result. */
static ULONG SettleProfile(HWND parent, const std::string &name, const std::string &password, FLAGS flags,
                           Profile &profile)
{
    OfferAccounts(parent, name, flags);
    bool found = FindProfile(name, profile);
    if (found && PasswordMatches(profile, password))
        return SUCCESS_SUCCESS;
    if (!(flags & (MAPI_LOGON_UI | MAPI_PASSWORD_UI)))
        return MAPI_E_LOGIN_FAILURE;
    LogonRecord record;
    record.profile = found ? profile.name : name;
    record.profileFixed = found && (flags & MAPI_PASSWORD_UI) && !(flags & MAPI_LOGON_UI);
    record.profileNames = ProfileNames();
    if (!name.empty() && !found)
        record.status = StoreText(IDS_LOGON_NO_PROFILE);
    else if (!password.empty())
        record.status = StoreText(IDS_LOGON_WRONG_PASSWORD);
    for (;;) {
        if (!RunLogonBox(parent, record))
            return MAPI_E_USER_ABORT;
        if (!FindProfile(record.profile, profile))
            record.status = StoreText(IDS_LOGON_NO_PROFILE);
        else if (!PasswordMatches(profile, record.password))
            record.status = StoreText(IDS_LOGON_WRONG_PASSWORD);
        else
            return SUCCESS_SUCCESS;
        record.password.clear();
    }
}

/* Logs on to an IMAP profile's server with its stored password, the one given, or one the user
   types when allowed; a refused password is asked for again, any other failure ends the log-on
   with its reason shown. */
/* One log-on to the profile's server, its state kept; what the server wants the person to read
   comes first (without a window it waits for the next call that may show one). */
static ImapLogonResult LogOnOnce(HWND parent, const Profile &profile, const std::string &password, bool allowUi,
                                 std::shared_ptr<ImapAccount> &account, std::string &error)
{
    std::vector<std::string> alerts;
    ImapLogonResult result = LOGON_FAILED;
    /* A log-on may take as long as its deadline: the caller's windows answer meanwhile. */
    RunAnsweringSentMessages([&] { result = OpenImapAccount(profile, password, account, error, alerts); });
    NoteSignIn(profile, result, error);
    if (allowUi)
        ShowServerAlerts(parent, result == LOGON_DONE ? TakeServerAlerts(*account) : alerts);
    if (result != LOGON_DONE)
        OutputDebugStringA(("MVSTORE: " + profile.name + ": " + error + "\n").c_str());
    return result;
}

static ULONG OpenWithToken(HWND parent, Profile profile, FLAGS flags, std::shared_ptr<ImapAccount> &account);

static ULONG OpenImap(HWND parent, const Profile &profile, const std::string &given, FLAGS flags,
                      std::shared_ptr<ImapAccount> &account)
{
    if (SignsInWithToken(profile))
        return OpenWithToken(parent, profile, flags, account);
    bool allowUi = (flags & (MAPI_LOGON_UI | MAPI_PASSWORD_UI)) != 0;
    std::string password = given;
    if (!profile.protectedPassword.empty() && !UnprotectPassword(profile.protectedPassword, password))
        password.clear(); /* stored by another Windows user: asked for below */
    LogonRecord record = PasswordRecord(profile, "");
    bool ask = password.empty();
    for (;;) {
        if (ask) {
            if (!allowUi)
                return MAPI_E_LOGIN_FAILURE;
            record.password.clear();
            if (!RunLogonBox(parent, record))
                return MAPI_E_USER_ABORT;
            password = record.password;
        }
        std::string error;
        ImapLogonResult result = LogOnOnce(parent, profile, password, allowUi, account, error);
        if (result == LOGON_DONE)
            return SUCCESS_SUCCESS;
        if (!allowUi)
            return MAPI_E_LOGIN_FAILURE;
        record.status = result == LOGON_REFUSED ? StoreText(IDS_LOGON_REFUSED) : error;
        if (result != LOGON_REFUSED) {
            StoreMessageBox(parent, error, IDS_LOGON_FAILED_CAPTION, MB_OK | MB_ICONEXCLAMATION);
            return MAPI_E_LOGIN_FAILURE;
        }
        ask = true;
    }
}

LogonRecord PasswordRecord(const Profile &profile, const std::string &status)
{
    LogonRecord record;
    record.profile = profile.name;
    record.profileFixed = true;
    record.profileNames = ProfileNames();
    record.status = status;
    return record;
}

std::shared_ptr<Session> AccountSession(const Profile &profile, const std::shared_ptr<ImapAccount> &imap,
                                        const std::shared_ptr<MaildirAccount> &maildir)
{
    auto session = std::make_shared<Session>(0, profile);
    session->imap = imap;
    session->maildir = maildir;
    session->mail = imap ? &g_imapOps : &g_maildirOps;
    return session;
}

/* An account whose provider takes no password: signed in with its tokens, or through the person's
   browser when none are kept; when the provider no longer honours them (withdrawn, expired) the
   person is asked once whether to sign in again. */
static ULONG OpenWithToken(HWND parent, Profile profile, FLAGS flags, std::shared_ptr<ImapAccount> &account)
{
    bool allowUi = (flags & (MAPI_LOGON_UI | MAPI_PASSWORD_UI)) != 0;
    bool signedIn = false;
    for (;;) {
        if (profile.oauth.protectedRefresh.empty()) {
            if (!allowUi || signedIn)
                return MAPI_E_LOGIN_FAILURE;
            std::string error;
            BrowserSignIn got = SignInForTokens(parent, profile, error);
            signedIn = true;
            if (got == BROWSER_CANCELLED)
                return MAPI_E_USER_ABORT;
            if (got != BROWSER_DONE) {
                StoreMessageBox(parent, error, IDS_LOGON_FAILED_CAPTION, MB_OK | MB_ICONEXCLAMATION);
                return MAPI_E_LOGIN_FAILURE;
            }
        }
        std::string error;
        ImapLogonResult result = LogOnOnce(parent, profile, "", allowUi, account, error);
        if (result == LOGON_DONE)
            return SUCCESS_SUCCESS;
        if (!allowUi)
            return MAPI_E_LOGIN_FAILURE;
        /* A refusal leaves no refresh token kept: the next round signs in, once. */
        Profile stored;
        if (result == LOGON_REFUSED && !signedIn && FindProfile(profile.name, stored) &&
            stored.oauth.protectedRefresh.empty()) {
            if (StoreMessageBox(parent, FillText(IDS_OAUTH_SIGN_IN_AGAIN, { profile.name }), IDS_LOGON_FAILED_CAPTION,
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
                return MAPI_E_LOGIN_FAILURE;
            profile = stored;
            continue;
        }
        StoreMessageBox(parent, error, IDS_LOGON_FAILED_CAPTION, MB_OK | MB_ICONEXCLAMATION);
        return MAPI_E_LOGIN_FAILURE;
    }
}

ULONG OpenSession(HWND parent, const char *profileName, const char *password, FLAGS flags, LHANDLE *handle)
{
    if (!handle)
        return MAPI_E_FAILURE;
    std::string name = profileName ? profileName : "";
    {
        std::lock_guard<StoreLock> lock(g_storeLock);
        if (!(flags & MAPI_NEW_SESSION)) {
            /* Without a new session the caller shares one already open for that profile. */
            for (auto &open : g_sessions) {
                if (name.empty() || lstrcmpiA(open.second->profile.name.c_str(), name.c_str()) == 0) {
                    Profile joined = open.second->profile;
                    if (!PasswordMatches(joined, password ? password : "") && !name.empty())
                        continue;
                    open.second->shares++;
                    *handle = open.first;
                    return SUCCESS_SUCCESS;
                }
            }
        }
    }
    Profile profile;
    ULONG result = SettleProfile(parent, name, password ? password : "", flags, profile);
    if (result != SUCCESS_SUCCESS)
        return result;
    std::shared_ptr<ImapAccount> imap;
    std::shared_ptr<MaildirAccount> maildir;
    std::shared_ptr<Gathering> gathering;
    if (!profile.accounts.empty()) {
        result = OpenGathering(parent, profile, flags, gathering);
        if (result != SUCCESS_SUCCESS)
            return result;
    } else if (!profile.imap.host.empty()) {
        result = OpenImap(parent, profile, password ? password : "", flags, imap);
        if (result != SUCCESS_SUCCESS)
            return result;
    } else if (!OpenMaildirAccount(profile, maildir)) {
        return MAPI_E_LOGIN_FAILURE;
    }
    std::lock_guard<StoreLock> lock(g_storeLock);
    LHANDLE newHandle = g_nextHandle++;
    auto session = std::make_shared<Session>(newHandle, profile);
    session->maildir = maildir;
    session->imap = imap;
    session->gathering = gathering;
    session->mail = gathering ? &g_gatheringOps : imap ? &g_imapOps : &g_maildirOps;
    g_sessions[newHandle] = session;
    *handle = newHandle;
    return SUCCESS_SUCCESS;
}

void ShowPendingAlerts(Session &session, HWND parent)
{
    if (session.gathering && ParentWindow(parent))
        ShowGatheredAlerts(*session.gathering, parent);
    if (!session.imap || !ParentWindow(parent))
        return;
    std::vector<std::string> alerts;
    {
        std::lock_guard<StoreLock> lock(g_storeLock);
        alerts = TakeServerAlerts(*session.imap);
    }
    ShowServerAlerts(parent, alerts);
}

struct SignInAgain {
    std::string profileName;
    bool asked = false;
    std::atomic<bool> signedIn{ false };
};

static DWORD AskToSignInAgain(void *parameter)
{
    std::unique_ptr<std::shared_ptr<SignInAgain>> held((std::shared_ptr<SignInAgain> *)parameter);
    SignInAgain &offer = **held;
    /* The caller's window belongs to its own thread: the question stands on its own. */
    if (StoreMessageBox(nullptr, FillText(IDS_OAUTH_SIGN_IN_AGAIN, { offer.profileName }), IDS_LOGON_FAILED_CAPTION,
                        MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES)
        return 0;
    Profile profile;
    std::string error;
    if (FindProfile(offer.profileName, profile) && SignInForTokens(nullptr, profile, error) == BROWSER_DONE)
        offer.signedIn = true;
    return 0;
}

void OfferSignInAgain(Session &session, HWND parent)
{
    if (session.gathering) {
        ForEachAccountSession(*session.gathering, [&](Session &account) { OfferSignInAgain(account, parent); });
        return;
    }
    if (!session.imap || !SignsInWithToken(session.profile))
        return;
    if (!session.signInAgain) {
        session.signInAgain = std::make_shared<SignInAgain>();
        session.signInAgain->profileName = session.profile.name;
    }
    SignInAgain &offer = *session.signInAgain;
    if (offer.signedIn.exchange(false))
        TryAgainSoon(*session.imap);
    if (offer.asked || !SignInWithdrawn(*session.imap) || !ParentWindow(parent))
        return;
    offer.asked = true;
    auto *held = new std::shared_ptr<SignInAgain>(session.signInAgain);
    HANDLE thread = StartStoreThread(AskToSignInAgain, held, 0);
    if (thread)
        CloseHandle(thread);
    else
        delete held;
}

ULONG CloseSession(LHANDLE handle)
{
    std::lock_guard<StoreLock> lock(g_storeLock);
    auto found = g_sessions.find(handle);
    if (found == g_sessions.end())
        return MAPI_E_INVALID_SESSION;
    if (--found->second->shares <= 0)
        g_sessions.erase(found);
    return SUCCESS_SUCCESS;
}

SessionUse::SessionUse(LHANDLE handle, HWND parent, bool allowUi)
{
    if (handle) {
        session = FindSession(handle);
        result = session ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
        return;
    }
    /* Zero: share an open session, else log on to the default profile for this call alone. */
    result = OpenSession(parent, "", "", allowUi ? MAPI_LOGON_UI : 0, &temporary);
    if (result != SUCCESS_SUCCESS) {
        temporary = 0;
        return;
    }
    session = FindSession(temporary);
}

SessionUse::~SessionUse()
{
    if (temporary)
        CloseSession(temporary);
}
