/* Add Mail Account: name, address and password; then the servers are found, step by step, and
   signed in to; then what was found and whether it works. A provider that wants OAuth 2.0 gets
   no password: the person signs in on its page in the browser (giving the client ID first where
   none is known), and the sign-in test uses the token. One dialog whose page changes rather
   than a property sheet: the pages share one piece of work under way and one Cancel, and a test
   drives one window whose controls keep their ids. */
#include "store/accounts/accounts_ui.h"
#include "store/accounts/browser_sign_in.h"
#include "store/accounts/discovery_steps.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

namespace {

const UINT WM_FOUND = WM_APP + 1;  /* the finding ended */
const UINT WM_SIGNED = WM_APP + 2; /* the sign-in ended */
const UINT WM_STEP = WM_APP + 3;   /* wParam: the step that begins */

enum Page { PAGE_ENTER, PAGE_FINDING, PAGE_CONFIRM, PAGE_BROWSER, PAGE_SIGNING, PAGE_RESULT };

struct AddRecord {
    Profile *made = nullptr;
    Page page = PAGE_ENTER;
    std::string name, address, password;
    AccountJob job;
    /* Written by the work, read once its message has come. */
    DiscoveryOutcome outcome = DISCOVERY_NOTHING_FOUND;
    FoundServers found;
    SignInOutcome signIn = SIGN_IN_CANCELLED;
    unsigned long unread = 0;
    std::string detail;
    std::string steps; /* the steps told so far */
    bool works = false;   /* the result page says it signed in */
    bool askClient = false; /* the provider wants OAuth and no client ID is known */
};

bool WantsOAuth(const AddRecord &record)
{
    return !record.found.oauth.tokenUrl.empty();
}

/* The domain the finding looked up. */
std::string DomainOf(const std::string &address)
{
    AddressParts parts;
    return SplitAddress(address, parts) ? parts.domain : address;
}

/* The provider's advice, when it gave any, in a paragraph after the text. */
std::string WithHint(const std::string &text, const std::string &hint)
{
    return hint.empty() ? text : text + "\r\n\r\n" + hint;
}

Profile ProfileFound(const AddRecord &record)
{
    Profile profile;
    profile.name = record.address;
    profile.displayName = record.name;
    profile.address = record.address;
    profile.imap = record.found.imap;
    profile.smtp = record.found.smtp;
    profile.folder = "INBOX";
    profile.oauth = record.found.oauth;
    return profile;
}

void ShowPage(HWND dialog, AddRecord &record, Page page, const std::string &status)
{
    static const int enterFields[] = { IDC_ADD_INTRO,    IDC_ADD_NAME_LABEL,     IDC_ADD_NAME,    IDC_ADD_ADDRESS_LABEL,
                                       IDC_ADD_ADDRESS,  IDC_ADD_PASSWORD_LABEL, IDC_ADD_PASSWORD };
    record.page = page;
    for (int id : enterFields)
        ShowWindow(GetDlgItem(dialog, id), page == PAGE_ENTER ? SW_SHOW : SW_HIDE);
    static const int clientFields[] = { IDC_ADD_CLIENT_LABEL, IDC_ADD_CLIENT, IDC_ADD_SECRET_LABEL, IDC_ADD_SECRET };
    bool client = page == PAGE_BROWSER && record.askClient;
    for (int id : clientFields)
        ShowWindow(GetDlgItem(dialog, id), client ? SW_SHOW : SW_HIDE);
    /* The text stops above the client's fields when they show. */
    RECT text = { 8, 8, 8 + 284, 8 + (client ? 74 : 100) };
    MapDialogRect(dialog, &text);
    MoveWindow(GetDlgItem(dialog, IDC_ADD_STATUS), text.left, text.top, text.right - text.left, text.bottom - text.top,
               TRUE);
    ShowWindow(GetDlgItem(dialog, IDC_ADD_STATUS), page == PAGE_ENTER ? SW_HIDE : SW_SHOW);
    SetDlgItemTextA(dialog, IDC_ADD_STATUS, status.c_str());
    bool busy = page == PAGE_FINDING || page == PAGE_SIGNING;
    bool asks = page == PAGE_CONFIRM || page == PAGE_BROWSER;
    EnableWindow(GetDlgItem(dialog, IDC_ADD_BACK), asks || page == PAGE_RESULT);
    EnableWindow(GetDlgItem(dialog, IDC_ADD_MANUAL), !busy);
    UINT next = asks ? IDS_SIGN_IN : page == PAGE_RESULT && record.works ? IDS_FINISH : IDS_NEXT;
    SetDlgItemTextA(dialog, IDC_ADD_NEXT, StoreText(next).c_str());
    EnableWindow(GetDlgItem(dialog, IDC_ADD_NEXT), page == PAGE_ENTER || asks || record.works);
    if (page == PAGE_ENTER)
        SetFocus(GetDlgItem(dialog, IDC_ADD_ADDRESS));
    if (client)
        SetFocus(GetDlgItem(dialog, IDC_ADD_CLIENT));
}

void ShowResult(HWND dialog, AddRecord &record, bool works, const std::string &text)
{
    record.works = works;
    ShowPage(dialog, record, PAGE_RESULT, text);
}

void StartFinding(HWND dialog, AddRecord &record)
{
    record.name = FieldText(dialog, IDC_ADD_NAME);
    record.address = FieldText(dialog, IDC_ADD_ADDRESS);
    record.password = FieldText(dialog, IDC_ADD_PASSWORD, false);
    if (!LooksLikeAddress(record.address)) {
        StoreMessageBox(dialog, StoreText(IDS_BAD_ADDRESS), IDS_ACCOUNTS_CAPTION, MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dialog, IDC_ADD_ADDRESS));
        return;
    }
    record.steps.clear();
    record.works = false;
    /* A search that finds nothing leaves found as it was: what an earlier one found is not this
       address's. */
    record.found = FoundServers();
    ShowPage(dialog, record, PAGE_FINDING, "");
    AddRecord *shared = &record;
    bool started = StartAccountJob(record.job, dialog, WM_FOUND, [shared, dialog](const std::atomic<bool> &cancel) {
        shared->outcome = DiscoverServers(
            shared->address, cancel, [dialog](DiscoveryStep step) { PostMessageA(dialog, WM_STEP, step, 0); },
            shared->found);
    });
    if (!started)
        ShowPage(dialog, record, PAGE_ENTER, "");
}

void StartSigningIn(HWND dialog, AddRecord &record)
{
    /* A token sign-in takes no password: the one typed is not sent anywhere. */
    if (WantsOAuth(record)) {
        SecureZeroMemory(&record.password[0], record.password.size());
        record.password.clear();
    }
    ShowPage(dialog, record, PAGE_SIGNING, FillText(IDS_SIGNING_IN, { record.found.imap.host }));
    AddRecord *shared = &record;
    Profile profile = ProfileFound(record);
    bool started = StartAccountJob(record.job, dialog, WM_SIGNED, [shared, profile](const std::atomic<bool> &cancel) {
        shared->signIn = SignIn(profile, shared->password, cancel, shared->unread, shared->detail);
    });
    if (!started)
        ShowResult(dialog, record, false, SignInReport(SIGN_IN_CANCELLED, 0, ""));
}

/* The page that says the person signs in in the browser, asking for the client first when the
   provider, the store's INI file and the administrator name none. */
void ShowBrowserPage(HWND dialog, AddRecord &record)
{
    record.askClient = record.found.oauth.clientId.empty();
    std::string text = StoreText(IDS_OAUTH_BROWSER);
    if (record.askClient)
        text = StoreText(IDS_OAUTH_CLIENT) + "\r\n\r\n" + text;
    ShowPage(dialog, record, PAGE_BROWSER, text);
}

/* The sign-in in the browser (this dialog is its window's owner), then the usual test with the
   token. The exchange writes the profile to keep its refresh token; until Finish the account is
   not kept, so its section goes again, the token staying in the record and in this process. */
void OnBrowserSignIn(HWND dialog, AddRecord &record)
{
    if (record.askClient) {
        record.found.oauth.clientId = FieldText(dialog, IDC_ADD_CLIENT);
        record.found.oauth.clientSecret = FieldText(dialog, IDC_ADD_SECRET);
        if (record.found.oauth.clientId.empty()) {
            StoreMessageBox(dialog, StoreText(IDS_OAUTH_NO_CLIENT), IDS_ACCOUNTS_CAPTION, MB_OK | MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dialog, IDC_ADD_CLIENT));
            return;
        }
    }
    Profile profile = ProfileFound(record);
    Profile existing;
    if (FindProfile(profile.name, existing) && lstrcmpiA(existing.name.c_str(), profile.name.c_str()) == 0) {
        StoreMessageBox(dialog, FillText(IDS_ACCOUNT_EXISTS, { profile.name }), IDS_ACCOUNTS_CAPTION,
                        MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string error;
    BrowserSignIn outcome = SignInForTokens(dialog, profile, error);
    if (FindProfile(profile.name, existing) && lstrcmpiA(existing.name.c_str(), profile.name.c_str()) == 0)
        RemoveProfile(profile.name);
    if (outcome == BROWSER_CANCELLED)
        return;
    if (outcome != BROWSER_DONE) {
        ShowResult(dialog, record, false, error);
        return;
    }
    record.found.oauth.protectedRefresh = profile.oauth.protectedRefresh;
    StartSigningIn(dialog, record);
}

void OnStep(HWND dialog, AddRecord &record, DiscoveryStep step)
{
    static const UINT words[] = { IDS_STEP_PROVIDERS, IDS_STEP_AUTOCONFIG, IDS_STEP_SERVICE_RECORDS, IDS_STEP_GUESSES };
    if (record.page != PAGE_FINDING || (unsigned)step >= sizeof words / sizeof words[0])
        return;
    record.steps += StoreText(words[step]) + "\r\n";
    SetDlgItemTextA(dialog, IDC_ADD_STATUS, record.steps.c_str());
}

void OnFound(HWND dialog, AddRecord &record)
{
    if (EndAccountJob(dialog, record.job))
        return;
    const FoundServers &found = record.found;
    switch (record.outcome) {
    case DISCOVERY_FOUND:
        if (WantsOAuth(record)) {
            ShowBrowserPage(dialog, record);
        } else if (found.refusesPasswords) {
            ShowResult(dialog, record, false, WithHint(StoreText(IDS_REFUSES_PASSWORDS), found.hint));
        } else if (found.confirm) {
            std::string where = found.imap.host + ":" + std::to_string(found.imap.port);
            ShowPage(dialog, record, PAGE_CONFIRM,
                     FillText(IDS_CONFIRM_SERVER, { where, SecurityWords(found.imap.security) }));
        } else {
            StartSigningIn(dialog, record);
        }
        return;
    case DISCOVERY_BAD_ADDRESS:
        ShowResult(dialog, record, false, StoreText(IDS_BAD_ADDRESS));
        return;
    /* What was tried stays in sight above why it found nothing. */
    case DISCOVERY_NO_SUCH_DOMAIN:
        ShowResult(dialog, record, false,
                   record.steps + "\r\n" + FillText(IDS_NO_SUCH_DOMAIN, { DomainOf(record.address) }));
        return;
    case DISCOVERY_NOTHING_FOUND:
        ShowResult(dialog, record, false,
                   record.steps + "\r\n" + FillText(IDS_NOTHING_FOUND, { DomainOf(record.address) }));
        return;
    case DISCOVERY_CANCELLED:
        break;
    }
    ShowPage(dialog, record, PAGE_ENTER, "");
}

void OnSigned(HWND dialog, AddRecord &record)
{
    if (EndAccountJob(dialog, record.job))
        return;
    if (record.signIn == SIGN_IN_CANCELLED) {
        ShowPage(dialog, record, PAGE_ENTER, "");
        return;
    }
    if (record.signIn != SIGNED_IN) {
        ShowResult(dialog, record, false, SignInReport(record.signIn, record.unread, record.detail));
        return;
    }
    const ServerSettings &imap = record.found.imap;
    std::string text = FillText(IDS_FOUND_WORKS, { imap.host, SecurityWords(imap.security), std::to_string(record.unread) });
    /* A provider's advice is about its password, which a token sign-in does without. */
    std::string hint = WantsOAuth(record) ? std::string() : record.found.hint;
    ShowResult(dialog, record, true, WithHint(text, hint) + "\r\n\r\n" + StoreText(IDS_FINISH_HINT));
}

/* Saves what was found and signed in to; the first account becomes the default. */
void OnFinish(HWND dialog, AddRecord &record)
{
    Profile profile = ProfileFound(record);
    for (const auto &name : ProfileNames())
        if (lstrcmpiA(name.c_str(), profile.name.c_str()) == 0) {
            StoreMessageBox(dialog, FillText(IDS_ACCOUNT_EXISTS, { profile.name }), IDS_ACCOUNTS_CAPTION,
                            MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    if (!SaveAccountTelling(dialog, profile, record.password, DefaultProfileName().empty()))
        return;
    SaveProfileState(profile.name, SignInStateName(SIGNED_IN));
    *record.made = profile;
    EndDialog(dialog, IDOK);
}

/* The settings by hand, filled with what is known so far; OK there saves the account. */
void OnManual(HWND dialog, AddRecord &record)
{
    if (record.page == PAGE_ENTER) {
        std::string address = FieldText(dialog, IDC_ADD_ADDRESS);
        /* Back, and another address typed: what was found was for the one before. */
        if (lstrcmpiA(address.c_str(), record.address.c_str()) != 0)
            record.found = FoundServers();
        record.name = FieldText(dialog, IDC_ADD_NAME);
        record.address = address;
        record.password = FieldText(dialog, IDC_ADD_PASSWORD, false);
    }
    Profile profile = ProfileFound(record);
    if (profile.imap.user.empty())
        profile.imap.user = record.address;
    std::string password = record.password;
    if (!RunAccountSettings(dialog, profile, password, true))
        return;
    if (!SaveAccountTelling(dialog, profile, password, DefaultProfileName().empty()))
        return;
    *record.made = profile;
    EndDialog(dialog, IDOK);
}

void OnNext(HWND dialog, AddRecord &record)
{
    switch (record.page) {
    case PAGE_ENTER:
        StartFinding(dialog, record);
        break;
    case PAGE_CONFIRM:
        StartSigningIn(dialog, record);
        break;
    case PAGE_BROWSER:
        OnBrowserSignIn(dialog, record);
        break;
    case PAGE_RESULT:
        if (record.works)
            OnFinish(dialog, record);
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK AddAccountProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    AddRecord *record = (AddRecord *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        record = (AddRecord *)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)record);
        ShowPage(dialog, *record, PAGE_ENTER, "");
        SetFocus(GetDlgItem(dialog, IDC_ADD_NAME));
        return FALSE;
    case WM_STEP:
        OnStep(dialog, *record, (DiscoveryStep)wParam);
        return TRUE;
    case WM_FOUND:
        OnFound(dialog, *record);
        return TRUE;
    case WM_SIGNED:
        OnSigned(dialog, *record);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ADD_NEXT:
        case IDOK:
            if (IsWindowEnabled(GetDlgItem(dialog, IDC_ADD_NEXT)))
                OnNext(dialog, *record);
            return TRUE;
        case IDC_ADD_BACK:
            if (record->page == PAGE_CONFIRM || record->page == PAGE_BROWSER || record->page == PAGE_RESULT)
                ShowPage(dialog, *record, PAGE_ENTER, "");
            return TRUE;
        case IDC_ADD_MANUAL:
            if (!AccountJobRunning(record->job))
                OnManual(dialog, *record);
            return TRUE;
        case IDCANCEL:
            CloseAfterAccountJob(dialog, record->job);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

bool RunAddAccount(HWND parent, Profile &made)
{
    AddRecord record;
    record.made = &made;
    bool saved = StoreDialogBox(parent, "STOREADDACCOUNT", AddAccountProc, (LPARAM)&record) == IDOK;
    SecureZeroMemory(&record.password[0], record.password.size());
    return saved;
}
