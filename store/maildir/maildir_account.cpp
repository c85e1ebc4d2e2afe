/* A Maildir behind the store's mail operations: the inbox and .Drafts indexes of the session,
   .Sent and .Trash beside them. */
#include "store/mail_folder.h"
#include "store/maildir/maildir.h"
#include "store/maildir/maildir_name.h"
#include "store/session.h"

#include <mapi.h>

namespace {

ULONG MaildirFindNext(Session &session, const std::string &seed, bool unreadOnly, std::string &id)
{
    return session.inbox.FindNext(seed, unreadOnly, id);
}

ULONG MaildirRead(Session &session, const std::string &id, StoredMessage &message)
{
    MessageEntry *entry = nullptr;
    ULONG status = session.inbox.ReadMessage(id, message.data, &entry);
    if (status == MAPI_E_INVALID_MESSAGE) /* IDs that MAPISaveMail gave out */
        status = session.drafts.ReadMessage(id, message.data, &entry);
    if (status != SUCCESS_SUCCESS)
        return status;
    message.time = entry->time;
    message.unread = !HasFlag(entry->suffix, 'S');
    return SUCCESS_SUCCESS;
}

ULONG MaildirMarkSeen(Session &session, const std::string &id)
{
    ULONG status = session.inbox.MarkSeen(id);
    if (status == MAPI_E_INVALID_MESSAGE)
        status = session.drafts.MarkSeen(id);
    /* Still there but never renamed (another program renamed it again each time): the flag is
       not stored, and the read must not say it was. Only a message that went counts as read. */
    if (status == MAPI_E_INVALID_MESSAGE && (session.inbox.FindPresent(id) || session.drafts.FindPresent(id)))
        status = MAPI_E_FAILURE;
    return status;
}

ULONG MaildirMoveToTrash(Session &session, const std::string &id)
{
    /* A draft may be deleted the same way. */
    std::wstring trash = session.Subfolder(L".Trash");
    ULONG result = session.inbox.MoveTo(id, trash);
    if (result == MAPI_E_INVALID_MESSAGE)
        result = session.drafts.MoveTo(id, trash);
    return result;
}

ULONG MaildirSaveDraft(Session &session, const std::string &data, std::string &id)
{
    if (!id.empty())
        return session.drafts.Replace(id, data);
    std::wstring drafts = session.Subfolder(L".Drafts");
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
    std::wstring sent = session.Subfolder(L".Sent");
    if (!EnsureMaildir(sent, true))
        return MAPI_E_FAILURE;
    std::string unique;
    ULONG result = DeliverMessage(sent, withBcc, "S", unique);
    if (result != SUCCESS_SUCCESS || !toSelf)
        return result;
    return DeliverMessage(session.maildir, withoutBcc, nullptr, unique);
}

} // namespace

const MailFolderOps g_maildirOps = { MaildirFindNext, MaildirRead,      MaildirMarkSeen,
                                     MaildirMoveToTrash, MaildirSaveDraft, MaildirSend };
