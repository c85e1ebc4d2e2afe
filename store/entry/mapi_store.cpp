/* The Simple MAPI entry points of MVSTORE.DLL. Each checks its arguments and its session, then
   hands the work on; none of them crashes on a bad argument. */
#include "store/entry/store_calls.h"
#include "store/entry/store_memory.h"
#include "store/entry/gathering.h"

#include <windows.h>
#include <mapi.h>
#include <string.h>

/* The library is loaded under the loader lock; it does its work in the calls, never here. */
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

static std::string TextOf(LPCSTR text) { return text ? std::string(text) : std::string(); }

/* An ID into the caller's buffer: 64 characters, or 512 with MAPI_LONG_MSGID. */
static void CopyId(const std::string &id, LPSTR buffer, FLAGS flags)
{
    size_t limit = (flags & MAPI_LONG_MSGID) ? 512 : 64;
    size_t n = id.size() < limit ? id.size() : limit - 1;
    memcpy(buffer, id.data(), n);
    buffer[n] = '\0';
}

/* Runs work on the session of the handle with the store's lock held; a handle without a session
   is refused before anything else is looked at. */
template <class Work>
static ULONG WithSession(LHANDLE handle, Work work)
{
    std::lock_guard<StoreLock> lock(g_storeLock);
    std::shared_ptr<Session> session = FindSession(handle);
    if (!session)
        return MAPI_E_INVALID_SESSION;
    return work(*session);
}

/* The session a message goes out through: of a gathering, the account that received what it
   answers, else the one the profile sends from. */
static Session *SenderOf(Session &session, const MapiMessage *message)
{
    if (!session.gathering)
        return &session;
    std::lock_guard<StoreLock> lock(g_storeLock);
    return SendingAccount(*session.gathering, message);
}

extern "C" {

ULONG WINAPI MAPIAllocateBuffer(ULONG size, LPVOID *buffer)
{
    if (!buffer)
        return MAPI_E_FAILURE;
    *buffer = AllocateBlock(size);
    return *buffer ? SUCCESS_SUCCESS : MAPI_E_INSUFFICIENT_MEMORY;
}

ULONG WINAPI MAPIAllocateMore(ULONG size, LPVOID object, LPVOID *buffer)
{
    if (!buffer)
        return MAPI_E_FAILURE;
    *buffer = AllocateLinkedBlock(size, object);
    return *buffer ? SUCCESS_SUCCESS : MAPI_E_INSUFFICIENT_MEMORY;
}

ULONG WINAPI MAPIFreeBuffer(LPVOID buffer)
{
    return FreeBlock(buffer);
}

ULONG WINAPI MAPILogon(ULONG_PTR ui, LPSTR profile, LPSTR password, FLAGS flags, ULONG reserved, LPLHANDLE session)
{
    return OpenSession((HWND)ui, profile, password, flags, session);
}

ULONG WINAPI MAPILogoff(LHANDLE session, ULONG_PTR ui, FLAGS flags, ULONG reserved)
{
    return CloseSession(session);
}

ULONG WINAPI MAPIFindNext(LHANDLE handle, ULONG_PTR ui, LPSTR type, LPSTR seed, FLAGS flags, ULONG reserved,
                          LPSTR found)
{
    return WithSession(handle, [&](Session &session) -> ULONG {
        if (!found)
            return MAPI_E_FAILURE;
        /* The inbox holds interpersonal messages only; other classes have none. */
        if (type && type[0] && _strnicmp(type, "IPM", 3) != 0)
            return MAPI_E_NO_MESSAGES;
        std::string &id = session.found;
        ULONG result = session.mail->findNext(session, seed ? std::string_view(seed) : std::string_view(),
                                              (flags & MAPI_UNREAD_ONLY) != 0, id);
        if (result == SUCCESS_SUCCESS)
            CopyId(id, found, flags);
        /* Once a check, at its first call. */
        if (!seed || !seed[0])
            OfferSignInAgain(session, (HWND)ui);
        return result;
    });
}

ULONG WINAPI MAPIReadMail(LHANDLE handle, ULONG_PTR ui, LPSTR id, FLAGS flags, ULONG reserved,
                          lpMapiMessage *message)
{
    return WithSession(handle, [&](Session &session) -> ULONG {
        if (!message)
            return MAPI_E_FAILURE;
        *message = nullptr;
        if (!id || !id[0])
            return MAPI_E_INVALID_MESSAGE;
        if (!session.gathering)
            return ReadMailOf(session, (HWND)ui, id, flags, message);
        /* Read from the account that holds it, which a reply made from it then goes through. */
        std::string own;
        ULONG result;
        Session *account = AccountOfId(*session.gathering, id, own, result);
        if (account)
            result = ReadMailOf(*account, (HWND)ui, own, flags, message);
        if (result == SUCCESS_SUCCESS)
            NoteReadFrom(*session.gathering, *account, **message);
        return result;
    });
}

ULONG WINAPI MAPIDeleteMail(LHANDLE handle, ULONG_PTR ui, LPSTR id, FLAGS flags, ULONG reserved)
{
    return WithSession(handle, [&](Session &session) -> ULONG {
        if (!id || !id[0])
            return MAPI_E_INVALID_MESSAGE;
        return session.mail->moveToTrash(session, id);
    });
}

ULONG WINAPI MAPISendMail(LHANDLE handle, ULONG_PTR ui, lpMapiMessage message, FLAGS flags, ULONG reserved)
{
    if (!message)
        return MAPI_E_FAILURE;
    SessionUse use(handle, (HWND)ui, (flags & (MAPI_LOGON_UI | MAPI_DIALOG)) != 0);
    if (use.result != SUCCESS_SUCCESS)
        return use.result;
    Session *sender = SenderOf(*use.session, message);
    return sender ? SendMailOf(*sender, (HWND)ui, *message, flags) : MAPI_E_LOGIN_FAILURE;
}

ULONG WINAPI MAPISaveMail(LHANDLE handle, ULONG_PTR ui, lpMapiMessage message, FLAGS flags, ULONG reserved,
                          LPSTR id)
{
    if (!message || !id)
        return MAPI_E_FAILURE;
    SessionUse use(handle, (HWND)ui, (flags & MAPI_LOGON_UI) != 0);
    if (use.result != SUCCESS_SUCCESS)
        return use.result;
    std::lock_guard<StoreLock> lock(g_storeLock);
    std::string savedId = id;
    Session *saver = use.session.get();
    ULONG result = SUCCESS_SUCCESS;
    /* A draft is kept by the account it goes out from: the one of the draft it replaces, or the
       sending account. */
    if (saver->gathering)
        saver = savedId.empty() ? SendingAccount(*saver->gathering, message)
                                : AccountOfId(*saver->gathering, std::string(id), savedId, result);
    if (!saver)
        return result != SUCCESS_SUCCESS ? result : MAPI_E_LOGIN_FAILURE;
    result = SaveMailOf(*saver, *message, savedId);
    if (result == SUCCESS_SUCCESS && saver != use.session.get())
        savedId = GatheredId(*use.session->gathering, *saver, savedId);
    if (result == SUCCESS_SUCCESS)
        CopyId(savedId, id, flags);
    return result;
}

ULONG WINAPI MAPISendDocuments(ULONG_PTR ui, LPSTR delimiter, LPSTR paths, LPSTR names, ULONG reserved)
{
    if (!paths || !paths[0])
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    SessionUse use(0, (HWND)ui, true);
    if (use.result != SUCCESS_SUCCESS)
        return use.result;
    char separator = delimiter && delimiter[0] ? delimiter[0] : ';';
    Session *sender = SenderOf(*use.session, nullptr);
    return sender ? SendDocumentsOf(*sender, (HWND)ui, separator, paths, TextOf(names)) : MAPI_E_LOGIN_FAILURE;
}

ULONG WINAPI MAPIResolveName(LHANDLE handle, ULONG_PTR ui, LPSTR name, FLAGS flags, ULONG reserved,
                             lpMapiRecipDesc *recipient)
{
    if (!recipient)
        return MAPI_E_FAILURE;
    *recipient = nullptr;
    SessionUse use(handle, (HWND)ui, (flags & MAPI_LOGON_UI) != 0);
    if (use.result != SUCCESS_SUCCESS)
        return use.result;
    if (!name || !name[0])
        return MAPI_E_UNKNOWN_RECIPIENT;
    MailAddress resolved;
    ULONG result = ResolveRecipient(name, resolved);
    if (result != SUCCESS_SUCCESS)
        return result;
    std::string address = "SMTP:" + resolved.address;
    std::string display = resolved.name.empty() ? resolved.address : resolved.name;
    BlockLayout layout;
    layout.size = sizeof(MapiRecipDesc) + 16 + display.size() + 1 + 2 * (address.size() + 1);
    layout.base = (char *)AllocateBlock(layout.size);
    if (!layout.base)
        return MAPI_E_INSUFFICIENT_MEMORY;
    MapiRecipDesc *desc = (MapiRecipDesc *)layout.Take(sizeof(MapiRecipDesc));
    desc->ulRecipClass = MAPI_TO;
    desc->lpszName = layout.Text(display);
    desc->lpszAddress = layout.Text(address);
    /* The entry ID is the address, so that a later call given only the ID finds it. */
    desc->lpEntryID = layout.Text(address);
    desc->ulEIDSize = (ULONG)address.size() + 1;
    *recipient = desc;
    return SUCCESS_SUCCESS;
}

/* No address book of its own beyond the profiles: the two address book dialogs are not offered. */
ULONG WINAPI MAPIAddress(LHANDLE handle, ULONG_PTR ui, LPSTR caption, ULONG editFields, LPSTR labels, ULONG count,
                         lpMapiRecipDesc recipients, FLAGS flags, ULONG reserved, LPULONG newCount,
                         lpMapiRecipDesc *newRecipients)
{
    if (handle && !FindSession(handle))
        return MAPI_E_INVALID_SESSION;
    return MAPI_E_NOT_SUPPORTED;
}

ULONG WINAPI MAPIDetails(LHANDLE handle, ULONG_PTR ui, lpMapiRecipDesc recipient, FLAGS flags, ULONG reserved)
{
    if (handle && !FindSession(handle))
        return MAPI_E_INVALID_SESSION;
    return MAPI_E_NOT_SUPPORTED;
}

} // extern "C"
