/* Signing in to a profile's account with a password or its OAuth token and counting its unread messages: the test
   of an account that the accounts dialog runs, on a thread of its own. */
#include "store/accounts/discovery.h"
#include "store/imap/account_logon.h"
#include "store/imap/imap_client.h"
#include "store/maildir/maildir.h"
#include "store/platform/platform.h"

#include <mapi.h>

namespace {

/* A Maildir is only looked at: the folder must be one (new/ and cur/), and its unread messages
   are those in new/ and those in cur/ without the S flag, as the store's own count has it. */
SignInOutcome LookAtMaildir(const Profile &profile, unsigned long &unread, std::string &detail)
{
    std::wstring root = AnsiToWide(MaildirFolderOf(profile));
    for (const wchar_t *dir : { L"\\new", L"\\cur" }) {
        DWORD attributes = GetFileAttributesW((root + dir).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            detail = MaildirFolderOf(profile);
            return SIGN_IN_NO_FOLDER;
        }
    }
    MaildirFolder folder(root);
    folder.Refresh(true);
    std::string seed, id;
    unread = 0;
    while (folder.FindNext(seed, true, id) == SUCCESS_SUCCESS) {
        unread++;
        seed = id;
    }
    return SIGNED_IN;
}

SignInOutcome SignInToImap(const Profile &profile, const std::string &password, const std::atomic<bool> &cancel,
                           unsigned long &unread, std::string &detail)
{
    ImapConnection connection;
    connection.cancel = &cancel;
    /* An account of a provider that takes no password signs in with its token: the password
       given, if any, goes nowhere. */
    ImapLogonResult logon = LogOnToAccount(connection, profile, password);
    if (cancel)
        return SIGN_IN_CANCELLED;
    detail = connection.error;
    if (logon == LOGON_REFUSED)
        return SIGN_IN_WRONG_PASSWORD;
    if (logon != LOGON_DONE)
        return IsCertificateRefusal(connection.error) ? SIGN_IN_UNTRUSTED : SIGN_IN_NOT_REACHED;
    /* The count the store announces: unread and not deleted, in the folder watched. */
    std::vector<unsigned long> found;
    std::string folder = profile.folder.empty() ? std::string("INBOX") : profile.folder;
    ImapResult examined = ImapCommand(connection, "EXAMINE " + ImapAstring(folder), nullptr);
    ImapResult searched = examined != IMAP_OK ? examined
                                              : ImapCommand(connection, "SEARCH UNSEEN UNDELETED",
                                                            [&](const ImapResponse &response) {
                                                                ImapTakeUids(response, found);
                                                            });
    detail = connection.error;
    ImapClose(connection);
    if (cancel)
        return SIGN_IN_CANCELLED;
    if (examined == IMAP_NO || examined == IMAP_BAD)
        return SIGN_IN_NO_FOLDER;
    if (searched != IMAP_OK)
        return SIGN_IN_NOT_REACHED;
    ImapSortUids(found);
    unread = (unsigned long)found.size();
    detail.clear();
    return SIGNED_IN;
}

} // namespace

SignInOutcome SignIn(const Profile &profile, const std::string &password, const std::atomic<bool> &cancel,
                     unsigned long &unread, std::string &detail)
{
    unread = 0;
    detail.clear();
    ThreadCancelScope scope(cancel);
    if (profile.imap.host.empty())
        return LookAtMaildir(profile, unread, detail);
    return SignInToImap(profile, password, cancel, unread, detail);
}
