/* Account Settings: every field that MVSETUP profile takes, for an IMAP account or a Maildir,
   seen and changed in a dialog (reached from Add by Manual Settings, and by Change). */
#include "store/accounts/accounts_ui.h"
#include "store/platform/platform.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <shlobj.h>

namespace {

// The dialog's creation parameter, kept in DWLP_USER; profile and password point at the caller's,
// and are written only when OK passes every check.
struct SettingsRecord {
    Profile *profile;
    std::string *password;
    std::string originalName; /* empty for a new profile: its name must be free */
};

// The items go in the order TLS, STARTTLS, none, and CB_SETCURSEL takes the Security value as an
// index; SecurityOf turns an index back the same way, so the enum's values must follow this order.
void FillSecurity(HWND dialog, int id, Security security)
{
    for (Security each : { SECURITY_TLS, SECURITY_STARTTLS, SECURITY_NONE })
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)SecurityWords(each).c_str());
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)security, 0);
}

// An empty host shows an empty port too, so a server never set shows no stray port number.
void FillServer(HWND dialog, const ServerSettings &server, int host, int port, int security, int user)
{
    SetDlgItemTextA(dialog, host, server.host.c_str());
    SetDlgItemTextA(dialog, port, server.host.empty() ? "" : std::to_string(server.port).c_str());
    FillSecurity(dialog, security, server.security);
    SetDlgItemTextA(dialog, user, server.user.c_str());
}

bool ImapChosen(HWND dialog) { return IsDlgButtonChecked(dialog, IDC_SET_IMAP) == BST_CHECKED; }

/* The fields of the kind not chosen are greyed, and kept as they are. */
void ShowKind(HWND dialog)
{
    static const int imapFields[] = { IDC_SET_SERVER,      IDC_SET_PORT,      IDC_SET_SECURITY,      IDC_SET_USER,
                                      IDC_SET_FOLDER,      IDC_SET_SMTP_SERVER, IDC_SET_SMTP_PORT, IDC_SET_SMTP_SECURITY,
                                      IDC_SET_SMTP_USER,   IDC_SET_PLAIN };
    bool imap = ImapChosen(dialog);
    for (int id : imapFields)
        EnableWindow(GetDlgItem(dialog, id), imap);
    EnableWindow(GetDlgItem(dialog, IDC_SET_MAILDIR_PATH), !imap);
    EnableWindow(GetDlgItem(dialog, IDC_SET_BROWSE), !imap);
}

// The kind shown is IMAP when a host is set or no Maildir path is, so a new profile with neither
// starts on IMAP.
void OnSettingsInit(HWND dialog, SettingsRecord *record)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)record);
    const Profile &profile = *record->profile;
    bool imap = !profile.imap.host.empty() || profile.maildir.empty();
    SetDlgItemTextA(dialog, IDC_SET_PROFILE, profile.name.c_str());
    CheckRadioButton(dialog, IDC_SET_IMAP, IDC_SET_MAILDIR, imap ? IDC_SET_IMAP : IDC_SET_MAILDIR);
    SetDlgItemTextA(dialog, IDC_SET_DISPLAY_NAME, profile.displayName.c_str());
    SetDlgItemTextA(dialog, IDC_SET_ADDRESS, profile.address.c_str());
    SetDlgItemTextA(dialog, IDC_SET_PASSWORD, record->password->c_str());
    FillServer(dialog, profile.imap, IDC_SET_SERVER, IDC_SET_PORT, IDC_SET_SECURITY, IDC_SET_USER);
    // An empty folder is shown as INBOX, so OK saves INBOX unless the user clears the field.
    SetDlgItemTextA(dialog, IDC_SET_FOLDER, profile.folder.empty() ? "INBOX" : profile.folder.c_str());
    FillServer(dialog, profile.smtp, IDC_SET_SMTP_SERVER, IDC_SET_SMTP_PORT, IDC_SET_SMTP_SECURITY, IDC_SET_SMTP_USER);
    CheckDlgButton(dialog, IDC_SET_PLAIN, profile.plainLogin ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dialog, IDC_SET_MAILDIR_PATH, profile.maildir.c_str());
    // Called after the radio button is checked, so the greying matches the kind shown.
    ShowKind(dialog);
}

// Refuses only an empty host and one holding a space, slash, backslash or @; "user@host" fails.
bool HostLooksRight(const std::string &host)
{
    return !host.empty() && host.find_first_of(" /\\@") == std::string::npos;
}

/* A port typed, or the usual one of the security chosen when left empty; false when it is no port. */
bool TakePort(const std::string &text, bool smtp, ServerSettings &server)
{
    // Empty text takes the usual port of the security already set in server: SMTP 465 with TLS,
    // else 587; IMAP 993 with TLS, else 143. CheckFields sets the security first for this reason.
    // A typed 0 or anything above 65535 fails, so the cast below keeps every digit.
    unsigned long port = 0;
    if (text.empty())
        port = smtp ? (server.security == SECURITY_TLS ? 465 : 587) : (server.security == SECURITY_TLS ? 993 : 143);
    else if (!DecimalNumber(text, port) || port == 0 || port > 65535)
        return false;
    server.port = (unsigned short)port;
    return true;
}

Security SecurityOf(HWND dialog, int id)
{
    // Any index other than STARTTLS's or none's, CB_ERR with nothing selected included, counts as
    // TLS.
    LRESULT chosen = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return chosen == SECURITY_STARTTLS ? SECURITY_STARTTLS : chosen == SECURITY_NONE ? SECURITY_NONE : SECURITY_TLS;
}

/* The first field that is not right, with what to say of it; 0 when all are. */
int CheckFields(HWND dialog, const SettingsRecord &record, Profile &taken, UINT &why)
{
    // Fills taken as it goes and stops at the first bad field, returning its control id with why
    // set to the text to show; a taken left part filled is dropped by OnSettingsOk.
    taken.name = FieldText(dialog, IDC_SET_PROFILE);
    taken.displayName = FieldText(dialog, IDC_SET_DISPLAY_NAME);
    taken.address = FieldText(dialog, IDC_SET_ADDRESS);
    // A name must be non-empty and hold neither [ nor ].
    if (taken.name.empty() || taken.name.find_first_of("[]") != std::string::npos)
        return why = IDS_FIELD_PROFILE, IDC_SET_PROFILE;
    // The free-name check runs only when the name differs, case aside, from the one it started
    // with, so an unchanged name is not found taken by itself; a new profile's empty original name
    // differs from every name.
    if (lstrcmpiA(taken.name.c_str(), record.originalName.c_str()) != 0)
        for (const auto &name : ProfileNames())
            if (lstrcmpiA(name.c_str(), taken.name.c_str()) == 0)
                return why = IDS_PROFILE_TAKEN, IDC_SET_PROFILE;
    // An address may be left empty.
    if (!taken.address.empty() && !LooksLikeAddress(taken.address))
        return why = IDS_FIELD_ADDRESS, IDC_SET_ADDRESS;
    // For a Maildir the IMAP server is reset, which is what makes OnSettingsInit show the kind as
    // Maildir later; folder and SMTP settings stay as they were.
    if (!ImapChosen(dialog)) {
        taken.imap = ServerSettings();
        taken.maildir = FieldText(dialog, IDC_SET_MAILDIR_PATH);
        return taken.maildir.empty() ? (why = IDS_FIELD_MAILDIR, IDC_SET_MAILDIR_PATH) : 0;
    }
    // The path is cleared so the profile holds only one kind.
    taken.maildir.clear();
    taken.imap.host = FieldText(dialog, IDC_SET_SERVER);
    taken.imap.security = SecurityOf(dialog, IDC_SET_SECURITY);
    taken.imap.user = FieldText(dialog, IDC_SET_USER);
    taken.folder = FieldText(dialog, IDC_SET_FOLDER);
    taken.plainLogin = IsDlgButtonChecked(dialog, IDC_SET_PLAIN) == BST_CHECKED;
    if (!HostLooksRight(taken.imap.host))
        return why = IDS_FIELD_SERVER, IDC_SET_SERVER;
    if (!TakePort(FieldText(dialog, IDC_SET_PORT), false, taken.imap))
        return why = IDS_FIELD_PORT, IDC_SET_PORT;
    if (taken.imap.user.empty())
        return why = IDS_FIELD_USER, IDC_SET_USER;
    if (taken.folder.empty())
        return why = IDS_FIELD_FOLDER, IDC_SET_FOLDER;
    // SMTP is optional: an empty server leaves taken.smtp at its defaults and the check passes.
    taken.smtp = ServerSettings();
    taken.smtp.host = FieldText(dialog, IDC_SET_SMTP_SERVER);
    if (taken.smtp.host.empty())
        return 0;
    taken.smtp.security = SecurityOf(dialog, IDC_SET_SMTP_SECURITY);
    taken.smtp.user = FieldText(dialog, IDC_SET_SMTP_USER);
    if (!HostLooksRight(taken.smtp.host))
        return why = IDS_FIELD_SMTP_SERVER, IDC_SET_SMTP_SERVER;
    if (!TakePort(FieldText(dialog, IDC_SET_SMTP_PORT), true, taken.smtp))
        return why = IDS_FIELD_SMTP_PORT, IDC_SET_SMTP_PORT;
    return 0;
}

void OnSettingsOk(HWND dialog, SettingsRecord *record)
{
    Profile taken = *record->profile;
    UINT why = 0;
    if (int wrong = CheckFields(dialog, *record, taken, why)) {
        // The text may use %1 for the name typed (FillText), and focus then goes to the field at
        // fault.
        StoreMessageBox(dialog, FillText(why, { taken.name }), IDS_ACCOUNTS_CAPTION, MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dialog, wrong));
        return;
    }
    *record->profile = taken;
    /* Read raw: a password may begin or end with a space. */
    *record->password = FieldText(dialog, IDC_SET_PASSWORD, false);
    EndDialog(dialog, IDOK);
}

void OnBrowse(HWND dialog)
{
    std::string title = StoreText(IDS_BROWSE_TITLE);
    // pszDisplayName needs MAX_PATH characters; the same buffer then takes the full path.
    char chosen[MAX_PATH] = "";
    BROWSEINFOA browse = {};
    browse.hwndOwner = dialog;
    browse.pszDisplayName = chosen;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST item = SHBrowseForFolderA(&browse);
    if (!item)
        return;
    if (SHGetPathFromIDListA(item, chosen))
        SetDlgItemTextA(dialog, IDC_SET_MAILDIR_PATH, chosen);
    // The item list is the caller's to free, whether or not a path came from it.
    CoTaskMemFree(item);
}

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages before WM_INITDIALOG stores it; only IDOK uses it.
    SettingsRecord *record = (SettingsRecord *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        OnSettingsInit(dialog, (SettingsRecord *)lParam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnSettingsOk(dialog, record);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_SET_IMAP:
        case IDC_SET_MAILDIR:
            ShowKind(dialog);
            return TRUE;
        case IDC_SET_BROWSE:
            OnBrowse(dialog);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

bool RunAccountSettings(HWND parent, Profile &profile, std::string &password, bool fresh)
{
    // A fresh profile gets an empty original name, so any name already in use is refused; a
    // changed one keeps its own name as free.
    SettingsRecord record{ &profile, &password, fresh ? std::string() : profile.name };
    return StoreDialogBox(parent, "STOREACCOUNTSETTINGS", SettingsProc, (LPARAM)&record) == IDOK;
}
