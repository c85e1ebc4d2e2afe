/* The mail operations on a Maildir account. */
#include "store/maildir/maildir_account.h"
#include "store/maildir/maildir_name.h"
#include "store/entry/session.h"

#include <mapi.h>

MaildirAccount::MaildirAccount(const std::wstring &folderRoot)
    : root(folderRoot), inbox(folderRoot), drafts(folderRoot + L"\\.Drafts")
{
}

bool OpenMaildirAccount(const Profile &profile, std::shared_ptr<MaildirAccount> &account)
{
    std::wstring root = AnsiToWide(MaildirFolderOf(profile));
    if (root.empty() || !EnsureMaildir(root, false))
        return false;
    account = std::make_shared<MaildirAccount>(root);
    return true;
}

namespace {

MaildirAccount &AccountOf(Session &session)
{
    return *session.maildir;
}

ULONG MaildirFindNext(Session &session, std::string_view seed, bool unreadOnly, std::string &id)
{
    return AccountOf(session).inbox.FindNext(seed, unreadOnly, id);
}

ULONG MaildirRead(Session &session, const std::string &id, bool, StoredMessage &message)
{
    MaildirAccount &account = AccountOf(session);
    MessageEntry *entry = nullptr;
    ULONG status = account.inbox.ReadMessage(id, message.data, &entry);
    if (status == MAPI_E_INVALID_MESSAGE) /* IDs that MAPISaveMail gave out */
        status = account.drafts.ReadMessage(id, message.data, &entry);
    if (status != SUCCESS_SUCCESS)
        return status;
    message.time = entry->time;
    message.unread = !HasFlag(entry->suffix, 'S');
    return SUCCESS_SUCCESS;
}

ULONG MaildirMarkSeen(Session &session, const std::string &id)
{
    MaildirAccount &account = AccountOf(session);
    ULONG status = account.inbox.MarkSeen(id);
    if (status == MAPI_E_INVALID_MESSAGE)
        status = account.drafts.MarkSeen(id);
    /* Still there but never renamed (another program renamed it again each time): the flag is
       not stored, and the read must not say it was. Only a message that went counts as read. */
    if (status == MAPI_E_INVALID_MESSAGE && (account.inbox.FindPresent(id) || account.drafts.FindPresent(id)))
        status = MAPI_E_FAILURE;
    return status;
}

ULONG MaildirMoveToTrash(Session &session, const std::string &id)
{
    MaildirAccount &account = AccountOf(session);
    /* A draft may be deleted the same way. */
    std::wstring trash = account.Subfolder(L".Trash");
    ULONG result = account.inbox.MoveTo(id, trash);
    if (result == MAPI_E_INVALID_MESSAGE)
        result = account.drafts.MoveTo(id, trash);
    return result;
}

ULONG MaildirSaveDraft(Session &session, const std::string &data, std::string &id)
{
    MaildirAccount &account = AccountOf(session);
    if (!id.empty())
        return account.drafts.Replace(id, data);
    std::wstring drafts = account.Subfolder(L".Drafts");
    if (!EnsureMaildir(drafts, true))
        return MAPI_E_FAILURE;
    std::string unique;
    ULONG result = DeliverMessage(drafts, data, "DS", unique);
    if (result == SUCCESS_SUCCESS)
        id = MessageIdOf(unique);
    return result;
}

/* Only the owner's own mail can be delivered here: it goes into the inbox as new mail. */
ULONG MaildirSend(Session &session, const std::string &withBcc, const std::string &withoutBcc,
                  const std::vector<std::string> &, bool toSelf)
{
    MaildirAccount &account = AccountOf(session);
    std::wstring sent = account.Subfolder(L".Sent");
    if (!EnsureMaildir(sent, true))
        return MAPI_E_FAILURE;
    std::string unique;
    ULONG result = DeliverMessage(sent, withBcc, "S", unique);
    if (result != SUCCESS_SUCCESS || !toSelf)
        return result;
    return DeliverMessage(account.root, withoutBcc, nullptr, unique);
}

long long MaildirArrival(Session &session, const std::string &id)
{
    return AccountOf(session).inbox.ArrivalOf(id);
}

} // namespace

const MailFolderOps g_maildirOps = { MaildirFindNext,    MaildirRead,      MaildirMarkSeen,
                                     MaildirMoveToTrash, MaildirSaveDraft, MaildirSend,
                                     MaildirArrival };
