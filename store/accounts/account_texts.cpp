/* The words the accounts dialogs say about a sign-in, a state and a connection's security, and
   the texts they take from their fields. */
#include "store/accounts/accounts_ui.h"
#include "store/platform/store_ui.h"
#include "store/format/mime_text.h"
#include "store/resources/store_resource.h"

#include <vector>

// With trim false the text comes back as typed, spaces kept.
std::string FieldText(HWND dialog, int id, bool trim)
{
    std::string value = ControlText(dialog, id);
    return trim ? Trim(value) : value;
}

// Replaces %1 to %9 with the values in order; any other % is copied as it is. "Saved %1" with {
// "Home" } gives "Saved Home", while "%2" with one value stays "%2".
std::string FillText(UINT id, std::initializer_list<std::string> values)
{
    std::string text = StoreText(id), filled;
    for (size_t i = 0; i < text.size(); i++) {
        // A % as the last character, or followed by anything but 1 to 9, gives an index past the
        // values (a character below '1' wraps to a huge size_t), so the % is copied.
        size_t which = i + 1 < text.size() ? (size_t)(text[i + 1] - '1') : values.size();
        if (text[i] == '%' && which < values.size()) {
            filled += values.begin()[which];
            i++;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

// SIGN_IN_CANCELLED, and any outcome not listed, gives the cancelled text.
std::string SignInReport(SignInOutcome outcome, unsigned long unread, const std::string &detail)
{
    switch (outcome) {
    case SIGNED_IN:
        return FillText(IDS_SIGNED_IN, { std::to_string(unread) });
    case SIGN_IN_WRONG_PASSWORD:
        return StoreText(IDS_WRONG_PASSWORD);
    case SIGN_IN_NOT_REACHED:
        return FillText(IDS_NOT_REACHED, { detail });
    case SIGN_IN_UNTRUSTED:
        return FillText(IDS_UNTRUSTED, { detail });
    case SIGN_IN_NO_FOLDER:
        return FillText(IDS_NO_FOLDER, { detail });
    case SIGN_IN_CANCELLED:
        break;
    }
    return StoreText(IDS_CANCELLED);
}

// Each outcome but a cancel, with the name stored for a profile's last sign-in and the string id
// of the words shown for it.
static const struct {
    SignInOutcome outcome;
    const char *name;
    UINT words;
} kStates[] = {
    { SIGNED_IN, "SignedIn", IDS_STATE_SIGNED_IN },
    { SIGN_IN_WRONG_PASSWORD, "WrongPassword", IDS_STATE_WRONG_PASSWORD },
    { SIGN_IN_NOT_REACHED, "NotReached", IDS_STATE_NOT_REACHED },
    { SIGN_IN_UNTRUSTED, "Untrusted", IDS_STATE_UNTRUSTED },
    { SIGN_IN_NO_FOLDER, "NoFolder", IDS_STATE_NO_FOLDER },
};

const char *SignInStateName(SignInOutcome outcome)
{
    for (const auto &state : kStates)
        if (state.outcome == outcome)
            return state.name;
    return ""; /* a cancelled sign-in tells nothing of the account */
}

// Names match without regard to case.
std::string StateWords(const std::string &name)
{
    for (const auto &state : kStates)
        if (lstrcmpiA(state.name, name.c_str()) == 0)
            return StoreText(state.words);
    // An empty or unknown name, such as the empty state saved after a profile's settings change,
    // reads as never signed in.
    return StoreText(IDS_STATE_NEVER);
}

// Needs something before and after the last @, and no blank anywhere: "a@b" passes, "@b" and "a@"
// do not.
bool LooksLikeAddress(const std::string &address)
{
    size_t at = address.rfind('@');
    return at != std::string::npos && at > 0 && at + 1 < address.size() &&
           address.find_first_of(" \t\r\n") == std::string::npos;
}

std::string SecurityWords(Security security)
{
    return StoreText(security == SECURITY_TLS        ? IDS_SECURITY_TLS
                     : security == SECURITY_STARTTLS ? IDS_SECURITY_STARTTLS
                                                     : IDS_SECURITY_NONE);
}

bool SaveAccountTelling(HWND window, Profile &profile, const std::string &password, bool makeDefault)
{
    return SavedOrTold(window, SaveAccount(profile, password, makeDefault), profile);
}

// atFault names the account a gathering refused; when it is empty the profile's own name is shown
// instead.
bool SavedOrTold(HWND window, SaveOutcome outcome, const Profile &profile, const std::string &atFault)
{
    std::string why;
    switch (outcome) {
    case SAVED:
        return true;
    case SAVE_NOT_ENCRYPTED:
        why = StoreText(IDS_FIELD_PASSWORD);
        break;
    case SAVE_NO_HASH:
        why = StoreText(IDS_NO_HASH);
        break;
    case SAVE_NO_MAILDIR:
        why = FillText(IDS_MAILDIR_FAILED, { profile.maildir });
        break;
    case SAVE_NOT_WRITTEN:
        why = FillText(IDS_SAVE_FAILED, { StoreIniPath() });
        break;
    case SAVE_NOT_GATHERED:
        why = FillText(IDS_TOGETHER_REFUSED, { atFault.empty() ? profile.name : atFault });
        break;
    }
    StoreMessageBox(window, why, IDS_ACCOUNTS_CAPTION, MB_OK | MB_ICONEXCLAMATION);
    return false;
}
