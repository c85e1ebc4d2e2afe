/* Sending and saving: the send form, RFC 5322 messages written to .Sent and .Drafts, and delivery
   to the inbox of mail the profile's owner sends to themself. */
#include "store/maildir/maildir.h" /* its unique names make good message IDs too */
#include "store/format/message_parser.h"
#include "store/platform/platform.h"
#include "store/entry/store_calls.h"
#include "store/entry/store_dialogs.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <stdio.h>
#include <string.h>

namespace {

// Holds one message while it is being sent or saved. DraftOf or the send form fills it, and
// ComposeDraft and Deliver read it. The conversation becomes In-Reply-To only when it contains an
// '@'.
struct Draft {
    std::vector<MailAddress> to, cc, bcc;
    std::string subject, text, conversation;
    std::vector<FormFile> files;
    bool receipt = false;
};

std::string WithoutSmtpPrefix(const std::string &address)
{
    // The prefix check ignores case, and 5 is the length of "SMTP:", so "smtp:x@y" becomes "x@y".
    return StartsWithNoCase(address, "SMTP:") ? address.substr(5) : address;
}

/* Recipients, subject, text and files of a Simple MAPI message; a bad recipient class or a
   missing file is the Simple MAPI error. */
ULONG DraftOf(const MapiMessage &message, Draft &draft)
{
    // A count paired with a null array is rejected before any element is indexed.
    if (message.nRecipCount && !message.lpRecips)
        return MAPI_E_INVALID_RECIPS;
    for (ULONG i = 0; i < message.nRecipCount; i++) {
        const MapiRecipDesc &recip = message.lpRecips[i];
        MailAddress address{ recip.lpszName ? recip.lpszName : "",
                             WithoutSmtpPrefix(recip.lpszAddress ? recip.lpszAddress : "") };
        // A recipient with neither a name nor an address is skipped rather than refused.
        if (address.name.empty() && address.address.empty())
            continue;
        // Any other class ends the conversion with MAPI_E_BAD_RECIPTYPE, and the draft keeps the
        // recipients added so far.
        if (recip.ulRecipClass == MAPI_TO)
            draft.to.push_back(address);
        else if (recip.ulRecipClass == MAPI_CC)
            draft.cc.push_back(address);
        else if (recip.ulRecipClass == MAPI_BCC)
            draft.bcc.push_back(address);
        else
            return MAPI_E_BAD_RECIPTYPE;
    }
    draft.subject = message.lpszSubject ? message.lpszSubject : "";
    draft.text = message.lpszNoteText ? message.lpszNoteText : "";
    draft.conversation = message.lpszConversationID ? message.lpszConversationID : "";
    draft.receipt = (message.flFlags & MAPI_RECEIPT_REQUESTED) != 0;
    if (message.nFileCount && !message.lpFiles)
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    for (ULONG i = 0; i < message.nFileCount; i++) {
        const MapiFileDesc &file = message.lpFiles[i];
        // A null path, an empty path or one that GetFileAttributesA cannot find all give the same
        // "attachment not found" result.
        if (!file.lpszPathName || !file.lpszPathName[0] ||
            GetFileAttributesA(file.lpszPathName) == INVALID_FILE_ATTRIBUTES)
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        // Without a display name the attachment is named after the last part of its path.
        std::string name = file.lpszFileName && file.lpszFileName[0] ? file.lpszFileName : BaseNameOf(file.lpszPathName);
        draft.files.push_back(FormFile{ file.lpszPathName, name });
    }
    return SUCCESS_SUCCESS;
}

/* Recipients that still lack an address get one from the profiles, or the Simple MAPI error. */
ULONG ResolveAll(std::vector<MailAddress> &list)
{
    // Only entries without an address are looked up. The first failure stops the loop, and entries
    // before it stay resolved.
    for (auto &address : list) {
        if (!address.address.empty())
            continue;
        MailAddress resolved;
        ULONG result = ResolveRecipient(address.name, resolved);
        if (result != SUCCESS_SUCCESS)
            return result;
        // The whole entry is replaced, so the name typed by the user gives way to the profile's
        // display name.
        address = resolved;
    }
    return SUCCESS_SUCCESS;
}

std::string RecipientText(const std::vector<MailAddress> &list)
{
    std::string text;
    for (const auto &address : list) {
        // A name of "Sales" with address "s@d" gives "Sales <s@d>". A name equal to the address,
        // or an empty name, gives just the address. An entry without an address shows its name.
        std::string one = address.address.empty() ? address.name
                          : address.name.empty() || address.name == address.address
                              ? address.address
                              : address.name + " <" + address.address + ">";
        // Entries are joined with "; " and no separator comes before the first.
        text += (text.empty() ? "" : "; ") + one;
    }
    return text;
}

std::string ToCrlfText(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // A lone LF gets a CR in front, while an existing CRLF is left alone: "a\nb\r\nc" becomes
        // "a\r\nb\r\nc".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

/* Every recipient of the draft resolved, and at least one of them. */
static ULONG ResolveDraftRecipients(Draft &draft)
{
    ULONG result = ResolveAll(draft.to);
    if (result == SUCCESS_SUCCESS)
        result = ResolveAll(draft.cc);
    if (result == SUCCESS_SUCCESS)
        result = ResolveAll(draft.bcc);
    // The lists resolve in the order To, Cc, Bcc and the first error wins. Only when all succeed
    // is an empty set of recipients reported as invalid.
    if (result == SUCCESS_SUCCESS && draft.to.empty() && draft.cc.empty() && draft.bcc.empty())
        result = MAPI_E_INVALID_RECIPS;
    return result;
}

// Builds the RFC 5322 text into data, which is written only on success. includeBcc is passed to
// ComposeMessage to decide whether blind copies appear.
ULONG ComposeDraft(const Session &session, const Draft &draft, bool includeBcc, std::string &data)
{
    OutgoingMessage message;
    message.from = MailAddress{ session.profile.displayName, session.profile.address };
    message.to = draft.to;
    message.cc = draft.cc;
    message.bcc = draft.bcc;
    message.includeBcc = includeBcc;
    message.subject = draft.subject;
    message.body = draft.text;
    message.receiptRequested = draft.receipt;
    message.date = MailDateNow();
    // The message ID is the unique name up to its last dot, then "@" and the domain of the
    // profile's address. If the address has no '@', "localhost" is used. A name without a dot is
    // used whole, since substr takes npos as "to the end".
    std::string unique = NewUniqueName();
    size_t dot = unique.rfind('.');
    std::string domain = session.profile.address.find('@') != std::string::npos
                             ? session.profile.address.substr(session.profile.address.find('@') + 1)
                             : std::string("localhost");
    message.messageId = unique.substr(0, dot) + "@" + domain;
    message.inReplyTo = draft.conversation.find('@') != std::string::npos ? draft.conversation : std::string();
    message.charset = AnsiCharsetName();
    char boundary[32];
    // The boundary is 16 zero-padded hex digits, which fits the 32-byte buffer.
    snprintf(boundary, sizeof boundary, "%016llx", RandomBits());
    message.boundary = boundary;
    for (const auto &file : draft.files) {
        OutgoingAttachment attachment;
        attachment.fileName = file.name;
        // A file that cannot be read ends the composition. A missing file and any other read
        // failure get different Simple MAPI errors.
        if (!ReadWholeFile(AnsiToWide(file.path), attachment.data))
            return GetLastError() == ERROR_FILE_NOT_FOUND ? MAPI_E_ATTACHMENT_NOT_FOUND : MAPI_E_ATTACHMENT_OPEN_FAILURE;
        message.attachments.push_back(std::move(attachment));
    }
    data = ComposeMessage(message);
    return SUCCESS_SUCCESS;
}

bool SentToSelf(const Session &session, const Draft &draft)
{
    // Each list, blind copies included, is compared case-insensitively against the profile's own
    // address.
    for (const auto *list : { &draft.to, &draft.cc, &draft.bcc })
        for (const auto &address : *list)
            if (lstrcmpiA(address.address.c_str(), session.profile.address.c_str()) == 0)
                return true;
    return false;
}

/* Hands the message to the account, which keeps it among the sent mail (with its blind copies)
   and delivers the copy without them. */
ULONG Deliver(Session &session, const Draft &draft)
{
    // The store lock is held through both compositions and the hand-over to the account.
    std::lock_guard<StoreLock> lock(g_storeLock);
    std::string withBcc, withoutBcc;
    ULONG result = ComposeDraft(session, draft, true, withBcc);
    if (result == SUCCESS_SUCCESS)
        result = ComposeDraft(session, draft, false, withoutBcc);
    if (result != SUCCESS_SUCCESS)
        return result;
    // The envelope recipients include blind copies, even though the copy without them is also
    // passed.
    std::vector<std::string> recipients;
    for (const auto *list : { &draft.to, &draft.cc, &draft.bcc })
        for (const auto &address : *list)
            recipients.push_back(address.address);
    // The last argument tells the account whether the owner is among the recipients.
    return session.mail->send(session, withBcc, withoutBcc, recipients, SentToSelf(session, draft));
}

/* Why the form comes back: recipients that did not resolve, or a send that failed. */
std::string ResolveFailureText(ULONG result)
{
    // Other results, such as MAPI_E_UNKNOWN_RECIPIENT, fall to the "no address" text.
    return StoreText(result == MAPI_E_AMBIGUOUS_RECIPIENT ? IDS_SEND_AMBIGUOUS
                     : result == MAPI_E_INVALID_RECIPS     ? IDS_SEND_NO_RECIPIENT
                                                           : IDS_SEND_NO_ADDRESS);
}

// Both attachment errors share one text, and any result not listed gets the general failure text.
std::string SendFailureText(ULONG result)
{
    switch (result) {
    case MAPI_E_LOGIN_FAILURE:
        return StoreText(IDS_SEND_REFUSED_LOGON);
    case MAPI_E_UNKNOWN_RECIPIENT:
        return StoreText(IDS_SEND_REFUSED_RECIPIENT);
    case MAPI_E_ATTACHMENT_NOT_FOUND:
    case MAPI_E_ATTACHMENT_OPEN_FAILURE:
        return StoreText(IDS_SEND_FILE_UNREADABLE);
    default:
        return StoreText(IDS_SEND_FAILED);
    }
}

/* Runs the send form until the user cancels or the message has gone. A send that fails (a
   server that refuses the password or a recipient, or is away) brings the form back with the
   reason, so that what the user wrote is not lost. */
ULONG SendThroughForm(Session &session, HWND parent, Draft &draft)
{
    // The form has no Bcc field, so blind copies from DraftOf stay in the draft unchanged through
    // every round.
    SendFormRecord record;
    record.to = RecipientText(draft.to);
    record.cc = RecipientText(draft.cc);
    record.subject = draft.subject;
    record.text = ToCrlfText(draft.text);
    record.files = draft.files;
    for (;;) {
        // Server alerts are shown each time before the form reappears.
        ShowPendingAlerts(session, parent);
        /* The form runs without the store's lock: the caller's timers call in meanwhile. */
        if (!RunSendForm(parent, record))
            return MAPI_E_USER_ABORT;
        // To and Cc are parsed again from the form's text on each round, so names the user edits
        // are resolved afresh.
        draft.to = ParseAddressList(record.to);
        draft.cc = ParseAddressList(record.cc);
        draft.subject = record.subject;
        draft.text = record.text;
        draft.files = record.files;
        // A resolution failure puts its reason in the form's status line and shows the form again
        // with the user's input kept.
        ULONG result = ResolveDraftRecipients(draft);
        if (result != SUCCESS_SUCCESS) {
            record.status = ResolveFailureText(result);
            continue;
        }
        /* What the server did with a message whose sending was cancelled too late is what counts:
           a message that has gone is reported sent. */
        bool cancelled =
            RunWithWaitBox(parent, StoreText(IDS_WAIT_SENDING).c_str(), [&] { result = Deliver(session, draft); });
        if (result == SUCCESS_SUCCESS)
            return result;
        record.status = cancelled ? StoreText(IDS_SEND_CANCELLED) : SendFailureText(result);
    }
}

} // namespace

// Matches are tried in order: an exact case-insensitive match on a profile's address, display name
// or name; then a display name containing the text; then the text parsed as an address.
ULONG ResolveRecipient(const std::string &rawName, MailAddress &resolved)
{
    std::string name = Trim(WithoutSmtpPrefix(rawName));
    // A name that is empty after trimming and removing "SMTP:" is unknown.
    if (name.empty())
        return MAPI_E_UNKNOWN_RECIPIENT;
    std::vector<Profile> profiles = AllProfiles();
    for (const auto &profile : profiles) {
        if (lstrcmpiA(profile.address.c_str(), name.c_str()) == 0 ||
            lstrcmpiA(profile.displayName.c_str(), name.c_str()) == 0 ||
            lstrcmpiA(profile.name.c_str(), name.c_str()) == 0) {
            resolved = MailAddress{ profile.displayName, profile.address };
            return SUCCESS_SUCCESS;
        }
    }
    /* A part of a name fits when it fits one owner only. */
    int matches = 0;
    std::string lowerName = ToLower(name);
    for (const auto &profile : profiles) {
        if (ToLower(profile.displayName).find(lowerName) != std::string::npos) {
            // resolved holds the last match seen, but it only counts when there is exactly one.
            // "sales" matching both "Sales" and "Presales" gives MAPI_E_AMBIGUOUS_RECIPIENT.
            resolved = MailAddress{ profile.displayName, profile.address };
            matches++;
        }
    }
    if (matches == 1)
        return SUCCESS_SUCCESS;
    if (matches > 1)
        return MAPI_E_AMBIGUOUS_RECIPIENT;
    auto parsed = ParseAddressList(name);
    // Only a single entry with an '@' is accepted, and it takes its address as its name when it
    // has none.
    if (parsed.size() == 1 && parsed[0].address.find('@') != std::string::npos) {
        resolved = parsed[0];
        if (resolved.name.empty())
            resolved.name = resolved.address;
        return SUCCESS_SUCCESS;
    }
    return MAPI_E_UNKNOWN_RECIPIENT;
}

// With MAPI_DIALOG the user edits and resolves the message in the form. Without it, every
// recipient must resolve without UI before delivery.
ULONG SendMailOf(Session &session, HWND parent, const MapiMessage &message, FLAGS flags)
{
    Draft draft;
    ULONG result = DraftOf(message, draft);
    if (result != SUCCESS_SUCCESS)
        return result;
    if (flags & MAPI_DIALOG)
        return SendThroughForm(session, parent, draft);
    result = ResolveDraftRecipients(draft);
    if (result != SUCCESS_SUCCESS)
        return result;
    // Delivery runs while the caller's sent messages are still answered, since the send may take a
    // while.
    RunAnsweringSentMessages([&] { result = Deliver(session, draft); });
    return result;
}

// A saved draft is neither resolved nor required to have recipients. It keeps its blind copies,
// and saveDraft supplies its id.
ULONG SaveMailOf(Session &session, const MapiMessage &message, std::string &id)
{
    Draft draft;
    ULONG result = DraftOf(message, draft);
    if (result != SUCCESS_SUCCESS)
        return result;
    std::string data;
    result = ComposeDraft(session, draft, true, data);
    if (result != SUCCESS_SUCCESS)
        return result;
    return session.mail->saveDraft(session, data, id);
}

ULONG SendDocumentsOf(Session &session, HWND parent, char delimiter, const std::string &paths,
                      const std::string &names)
{
    // Empty items are dropped, so "a;;b;" with ';' gives "a" and "b". Setting start to end + 1
    // after the last item moves it past the size and ends the loop.
    auto split = [delimiter](const std::string &text) {
        std::vector<std::string> items;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(delimiter, start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                items.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return items;
    };
    // Names pair with paths by position after empty items are dropped. A path with no name left
    // uses its base name.
    std::vector<std::string> pathList = split(paths), nameList = split(names);
    Draft draft;
    for (size_t i = 0; i < pathList.size(); i++) {
        // Any missing file ends the call before the form opens.
        if (GetFileAttributesA(pathList[i].c_str()) == INVALID_FILE_ATTRIBUTES)
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        draft.files.push_back(FormFile{ pathList[i], i < nameList.size() ? nameList[i] : BaseNameOf(pathList[i]) });
    }
    return SendThroughForm(session, parent, draft);
}
