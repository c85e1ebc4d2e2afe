/* Saving a profile with its password. */
#include "store/accounts/save_account.h"
#include "store/maildir/maildir.h"
#include "store/platform/platform.h"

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
    if (!password.empty() && imap && !ProtectPassword(password, profile.protectedPassword))
        return SAVE_NOT_ENCRYPTED;
    if (!password.empty() && !imap && (profile.passwordHash = HashPassword(password)).empty())
        return SAVE_NO_HASH;
    if (!imap && !EnsureMaildir(AnsiToWide(MaildirFolderOf(profile)), false))
        return SAVE_NO_MAILDIR;
    return SaveProfile(profile, makeDefault) ? SAVED : SAVE_NOT_WRITTEN;
}
