/* Mail Accounts: the store's profiles in a list (name, address, kind, how the last sign-in went,
   the default marked), with Add, Change, Remove, Make Default and Test, and "Watch all my
   accounts together": a gathering of every account, the default while it is there. Every
   account added later joins it (SaveAccount), one removed leaves it (RemoveAccount); the
   second account added, with no gathering yet, brings the offer to make it. */
#include "store/accounts/accounts_ui.h"
#include "store/imap/account_logon.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <commctrl.h>

#include <vector>

namespace {

const UINT WM_TESTED = WM_APP + 1;

struct AccountsRecord {
    std::vector<std::string> names; /* of the list's rows, in order */
    std::vector<bool> gatherings;   /* whether each row is a gathering, which has no settings to
                                       change or sign-in to test of its own */
    size_t accounts = 0;
    bool changed = false;
    AccountJob job;
    /* The profile tested and, once WM_TESTED came, how it went. */
    std::string tested;
    SignInOutcome outcome = SIGN_IN_CANCELLED;
    unsigned long unread = 0;
    std::string detail;
};

HWND List(HWND dialog) { return GetDlgItem(dialog, IDC_ACCOUNTS_LIST); }

int SelectedRow(HWND dialog, const AccountsRecord &record)
{
    int row = (int)SendMessageA(List(dialog), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    return row >= 0 && (size_t)row < record.names.size() ? row : -1;
}

/* The profile of the selected row, "" when none is. */
std::string Selected(HWND dialog, const AccountsRecord &record)
{
    int row = SelectedRow(dialog, record);
    return row >= 0 ? record.names[row] : std::string();
}

void SetCell(HWND list, int row, int column, const std::string &text)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = (LPSTR)text.c_str();
    SendMessageA(list, column == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, column == 0 ? 0 : row, (LPARAM)&item);
}

void EnableButtons(HWND dialog, const AccountsRecord &record)
{
    int row = SelectedRow(dialog, record);
    bool busy = AccountJobRunning(record.job), chosen = row >= 0, account = chosen && !record.gatherings[row];
    bool together = IsDlgButtonChecked(dialog, IDC_ACCOUNTS_TOGETHER) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, IDC_ACCOUNTS_ADD), !busy);
    for (int id : { IDC_ACCOUNTS_REMOVE, IDC_ACCOUNTS_DEFAULT })
        EnableWindow(GetDlgItem(dialog, id), chosen && !busy);
    EnableWindow(GetDlgItem(dialog, IDC_ACCOUNTS_CHANGE), account && !busy);
    EnableWindow(GetDlgItem(dialog, IDC_ACCOUNTS_TEST), account || busy);
    /* Watching one account together with nothing is no use; undoing it always is. */
    EnableWindow(GetDlgItem(dialog, IDC_ACCOUNTS_TOGETHER), !busy && (together || record.accounts >= 2));
    SetDlgItemTextA(dialog, IDC_ACCOUNTS_TEST, StoreText(busy ? IDS_CANCEL : IDS_TEST).c_str());
}

/* Lists the profiles again, keeping the one named selected. */
void FillList(HWND dialog, AccountsRecord &record, const std::string &select)
{
    HWND list = List(dialog);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    record.names = ProfileNames();
    record.gatherings.assign(record.names.size(), false);
    record.accounts = 0;
    std::string preferred = DefaultProfileName();
    for (int row = 0; row < (int)record.names.size(); row++) {
        const std::string &name = record.names[row];
        Profile profile, sending;
        FindProfile(name, profile);
        bool isDefault = lstrcmpiA(name.c_str(), preferred.c_str()) == 0;
        record.gatherings[row] = !profile.accounts.empty();
        record.accounts += profile.accounts.empty();
        SetCell(list, row, 0, isDefault ? FillText(IDS_DEFAULT_MARK, { name }) : name);
        /* A gathering's kind is the accounts it gathers, and its address the one it sends from. */
        std::string kind;
        for (const auto &account : profile.accounts)
            kind += (kind.empty() ? "" : ", ") + account;
        if (record.gatherings[row] && FindProfile(SendingAccountOf(profile), sending))
            profile.address = sending.address;
        SetCell(list, row, 1, profile.address);
        SetCell(list, row, 2,
                !kind.empty() ? kind : StoreText(profile.imap.host.empty() ? IDS_KIND_MAILDIR : IDS_KIND_IMAP));
        SetCell(list, row, 3, StateWords(ProfileState(name)));
        if (lstrcmpiA(name.c_str(), select.c_str()) == 0) {
            LVITEMA item = {};
            item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)&item);
        }
    }
    CheckDlgButton(dialog, IDC_ACCOUNTS_TOGETHER, EveryAccountGathering().empty() ? BST_UNCHECKED : BST_CHECKED);
    EnableButtons(dialog, record);
}

void OnAccountsInit(HWND dialog, AccountsRecord *record)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)record);
    HWND list = List(dialog);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    static const struct {
        UINT title;
        int width; /* in dialog units */
    } columns[] = { { IDS_COLUMN_NAME, 104 }, /* a gathering's name in each language, as the default */
                    { IDS_COLUMN_ADDRESS, 84 },
                    { IDS_COLUMN_KIND, 72 }, /* a gathering's accounts */
                    { IDS_COLUMN_STATE, 100 } }; /* wide enough for each state in each language */
    for (int i = 0; i < 4; i++) {
        RECT width = { 0, 0, columns[i].width, 0 };
        MapDialogRect(dialog, &width);
        std::string title = StoreText(columns[i].title);
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = (LPSTR)title.c_str();
        column.cx = width.right;
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, i, (LPARAM)&column);
    }
    FillList(dialog, *record, DefaultProfileName());
}

/* Makes the gathering of every account (or brings it up to date) and the default. */
void WatchTogether(HWND dialog, AccountsRecord &record)
{
    Profile made;
    GatheringCheck check;
    SaveOutcome outcome = GatherEveryAccount(StoreText(IDS_TOGETHER_NAME), made.name, check);
    SavedOrTold(dialog, outcome, made, check.name);
    record.changed = true;
    FillList(dialog, record, made.name);
}

/* Takes the gathering of every account away; the default goes back to the account it sent from. */
void StopWatchingTogether(HWND dialog, AccountsRecord &record, const std::string &name)
{
    Profile gathering;
    if (!FindProfile(name, gathering) || gathering.accounts.empty())
        return;
    bool wasDefault = lstrcmpiA(DefaultProfileName().c_str(), gathering.name.c_str()) == 0;
    RemoveAccount(gathering.name);
    if (wasDefault)
        MakeDefaultProfile(SendingAccountOf(gathering));
    record.changed = true;
    FillList(dialog, record, SendingAccountOf(gathering));
}

void OnTogether(HWND dialog, AccountsRecord &record)
{
    std::string gathering = EveryAccountGathering();
    if (gathering.empty())
        WatchTogether(dialog, record);
    else
        StopWatchingTogether(dialog, record, gathering);
}

/* The second account is when watching them together first means something: it is offered once,
   while no gathering is there (one made by hand, or this one declined and made later, stays). */
void OnAdd(HWND dialog, AccountsRecord &record)
{
    Profile made;
    if (!RunAddAccount(dialog, made))
        return;
    record.changed = true;
    FillList(dialog, record, made.name);
    if (record.accounts == 2 && record.accounts == record.names.size() &&
        StoreMessageBox(dialog, FillText(IDS_TOGETHER_ASK, { StoreText(IDS_TOGETHER_NAME) }), IDS_ACCOUNTS_CAPTION,
                        MB_YESNO | MB_ICONQUESTION) == IDYES)
        WatchTogether(dialog, record);
}

/* The settings of the selected profile; a new name moves it (and its being the default). */
void OnChange(HWND dialog, AccountsRecord &record)
{
    std::string name = Selected(dialog, record);
    Profile profile;
    if (name.empty() || !FindProfile(name, profile) || !profile.accounts.empty())
        return; /* a gathering has no settings of its own */
    std::string password;
    if (!RunAccountSettings(dialog, profile, password, false))
        return;
    bool wasDefault = lstrcmpiA(DefaultProfileName().c_str(), name.c_str()) == 0;
    if (!SaveAccountTelling(dialog, profile, password, wasDefault))
        return;
    if (lstrcmpiA(profile.name.c_str(), name.c_str()) != 0)
        RemoveAccount(name, nullptr, profile.name);
    /* What the last sign-in said was of the settings before. */
    SaveProfileState(profile.name, "");
    record.changed = true;
    FillList(dialog, record, profile.name);
}

void OnRemove(HWND dialog, AccountsRecord &record)
{
    std::string name = Selected(dialog, record);
    if (name.empty() || StoreMessageBox(dialog, FillText(IDS_REMOVE_ASK, { name }), IDS_ACCOUNTS_CAPTION,
                                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    RemoveAccount(name);
    record.changed = true;
    FillList(dialog, record, "");
}

void OnMakeDefault(HWND dialog, AccountsRecord &record)
{
    std::string name = Selected(dialog, record);
    if (name.empty() || !MakeDefaultProfile(name))
        return;
    record.changed = true;
    FillList(dialog, record, name);
}

/* Signs in on a thread of its own; pressed again while that runs, it cancels. */
void OnTest(HWND dialog, AccountsRecord &record)
{
    if (AccountJobRunning(record.job)) {
        record.job.cancel = true;
        return;
    }
    Profile profile;
    if (!FindProfile(Selected(dialog, record), profile))
        return;
    std::string password;
    bool imap = !profile.imap.host.empty();
    /* A token account signs in with the tokens it keeps: it has no password to give. */
    if (imap && !SignsInWithToken(profile) && (profile.protectedPassword.empty() || !UnprotectPassword(profile.protectedPassword, password))) {
        SetDlgItemTextA(dialog, IDC_ACCOUNTS_STATUS, StoreText(IDS_NO_STORED_PASSWORD).c_str());
        return;
    }
    record.tested = profile.name;
    SetDlgItemTextA(dialog, IDC_ACCOUNTS_STATUS,
                    FillText(IDS_SIGNING_IN, { imap ? profile.imap.host : profile.maildir }).c_str());
    AccountsRecord *shared = &record;
    if (!StartAccountJob(record.job, dialog, WM_TESTED, [shared, profile, password](const std::atomic<bool> &cancel) {
            shared->outcome = SignIn(profile, password, cancel, shared->unread, shared->detail);
        }))
        SetDlgItemTextA(dialog, IDC_ACCOUNTS_STATUS, SignInReport(SIGN_IN_CANCELLED, 0, "").c_str());
    SecureZeroMemory(&password[0], password.size());
    EnableButtons(dialog, record);
}

void OnTested(HWND dialog, AccountsRecord &record)
{
    if (EndAccountJob(dialog, record.job))
        return;
    SetDlgItemTextA(dialog, IDC_ACCOUNTS_STATUS, SignInReport(record.outcome, record.unread, record.detail).c_str());
    if (record.outcome != SIGN_IN_CANCELLED)
        SaveProfileState(record.tested, SignInStateName(record.outcome));
    FillList(dialog, record, record.tested);
}

void OnAccountsCommand(HWND dialog, AccountsRecord &record, int id)
{
    switch (id) {
    case IDC_ACCOUNTS_ADD:
        OnAdd(dialog, record);
        break;
    case IDC_ACCOUNTS_CHANGE:
        OnChange(dialog, record);
        break;
    case IDC_ACCOUNTS_REMOVE:
        OnRemove(dialog, record);
        break;
    case IDC_ACCOUNTS_DEFAULT:
        OnMakeDefault(dialog, record);
        break;
    case IDC_ACCOUNTS_TEST:
        OnTest(dialog, record);
        break;
    case IDC_ACCOUNTS_TOGETHER:
        OnTogether(dialog, record);
        break;
    case IDCANCEL:
        CloseAfterAccountJob(dialog, record.job);
        break;
    }
}

INT_PTR CALLBACK AccountsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    AccountsRecord *record = (AccountsRecord *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        OnAccountsInit(dialog, (AccountsRecord *)lParam);
        return TRUE;
    case WM_TESTED:
        OnTested(dialog, *record);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *header = (const NMHDR *)lParam;
        if (record && header->idFrom == IDC_ACCOUNTS_LIST && header->code == LVN_ITEMCHANGED)
            EnableButtons(dialog, *record);
        if (record && header->idFrom == IDC_ACCOUNTS_LIST && header->code == NM_DBLCLK)
            OnChange(dialog, *record);
        return TRUE;
    }
    case WM_COMMAND:
        if (record && HIWORD(wParam) == BN_CLICKED)
            OnAccountsCommand(dialog, *record, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool RunAccountsDialog(HWND parent)
{
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_LISTVIEW_CLASSES };
    InitCommonControlsEx(&controls);
    AccountsRecord record;
    StoreDialogBox(parent, "STOREACCOUNTS", AccountsProc, (LPARAM)&record);
    return record.changed;
}
