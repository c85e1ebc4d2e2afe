/* MAPIReadMail: a Maildir message as one MapiMessage block, its attachments as temporary files. */
#include "store/format/message_parser.h"
#include "store/platform/platform.h"
#include "store/entry/store_calls.h"
#include "store/entry/store_dialogs.h"
#include "store/entry/store_memory.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <vector>

namespace {

// An attachment that has been decoded to disk. path is where its bytes now lie, and name is the
// file name passed to the caller as lpszFileName.
struct TempFile {
    std::string path;
    std::string name;
};

// Deletes each file and ignores what DeleteFileA returns, so a file that cannot be deleted stays
// where it is.
void RemoveTempFiles(const std::vector<TempFile> &files)
{
    for (const auto &file : files)
        DeleteFileA(file.path.c_str());
}

// Falls back to the bare address when the header gave no display name.
std::string DisplayName(const MailAddress &address)
{
    return address.name.empty() ? address.address : address.name;
}

std::string MapiAddress(const MailAddress &address)
{
    return address.address.empty() ? std::string() : "SMTP:" + address.address;
}

// Matches the writer callback that DecodeAttachment takes: the opaque pointer carries the handle
// that WriteTempFile opened.
bool WriteToFile(void *file, const char *bytes, size_t size)
{
    return WriteAllTo((HANDLE)file, bytes, size);
}

/* One attachment decoded straight into a new temporary file; its path, or empty on failure. */
std::string WriteTempFile(const ParsedAttachment &attachment)
{
    std::string path;
    HANDLE file = CreateTempFile(attachment.fileName, path);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    bool ok = DecodeAttachment(attachment, WriteToFile, file);
    CloseHandle(file);
    // If decoding fails, the partly written file is removed, so the caller gets either a complete
    // file or none.
    if (!ok) {
        DeleteFileA(path.c_str());
        return std::string();
    }
    return path;
}

/* Writes each attachment (and with MAPI_BODY_AS_FILE the text, first) to its own file, decoded
   as it is written: a read holds the message and a piece of one attachment, never a whole
   decoded copy. */
ULONG WriteTempFiles(const ParsedMessage &parsed, FLAGS flags, std::vector<TempFile> &files)
{
    // The body is wrapped as an attachment named message.txt so that it goes through the same
    // decode-to-file path as the real attachments.
    ParsedAttachment text{ "message.txt", parsed.body, std::string() };
    std::vector<const ParsedAttachment *> pending;
    // It is queued first, so the text file comes before the attachments in lpFiles.
    if (flags & MAPI_BODY_AS_FILE)
        pending.push_back(&text);
    if (!(flags & MAPI_SUPPRESS_ATTACH))
        for (const auto &attachment : parsed.attachments)
            pending.push_back(&attachment);
    for (const ParsedAttachment *attachment : pending) {
        std::string path = WriteTempFile(*attachment);
        // One failed write deletes every file written so far and empties the list, so a failed
        // read leaves no temporary files behind.
        if (path.empty()) {
            RemoveTempFiles(files);
            files.clear();
            return MAPI_E_ATTACHMENT_WRITE_FAILURE;
        }
        files.push_back(TempFile{ path, attachment->fileName });
    }
    return SUCCESS_SUCCESS;
}

// Puts the message, its descriptors and all its strings into a single block, so that one
// MAPIFreeBuffer releases everything; returns null when the block cannot be allocated.
MapiMessage *BuildMessage(const ParsedMessage &parsed, const std::vector<MailAddress> &recipients,
                          const std::vector<ULONG> &classes, const std::vector<TempFile> &files,
                          const std::string &date, FLAGS messageFlags, bool withText)
{
    // Lists every string that layout.Text copies below, only to size the block; subject and body
    // are counted even when they are left out.
    std::vector<std::string> texts = { parsed.subject, parsed.body, date, parsed.conversationId,
                                       DisplayName(parsed.from), MapiAddress(parsed.from) };
    for (const auto &recipient : recipients) {
        texts.push_back(DisplayName(recipient));
        texts.push_back(MapiAddress(recipient));
    }
    for (const auto &file : files) {
        texts.push_back(file.path);
        texts.push_back(file.name);
    }
    BlockLayout layout;
    // One extra MapiRecipDesc is for the originator. For example, two recipients and one file need
    // sizeof(MapiMessage) + 3 × sizeof(MapiRecipDesc) + sizeof(MapiFileDesc) + 64, plus each
    // string's length and one byte for its terminator.
    layout.size = sizeof(MapiMessage) + sizeof(MapiRecipDesc) * (recipients.size() + 1) +
                  sizeof(MapiFileDesc) * files.size() + 64;
    for (const auto &text : texts)
        layout.size += text.size() + 1;
    layout.base = (char *)AllocateBlock(layout.size);
    if (!layout.base)
        return nullptr;

    MapiMessage *message = (MapiMessage *)layout.Take(sizeof(MapiMessage));
    MapiRecipDesc *originator = (MapiRecipDesc *)layout.Take(sizeof(MapiRecipDesc));
    // Empty lists get null pointers rather than zero-length takes.
    MapiRecipDesc *recips = recipients.empty() ? nullptr
                                               : (MapiRecipDesc *)layout.Take(sizeof(MapiRecipDesc) * recipients.size());
    MapiFileDesc *fileDescs = files.empty() ? nullptr : (MapiFileDesc *)layout.Take(sizeof(MapiFileDesc) * files.size());

    // Null when the message has no Subject header, which is different from an empty subject.
    message->lpszSubject = parsed.hasSubject ? layout.Text(parsed.subject) : nullptr;
    message->lpszNoteText = withText && parsed.hasBody ? layout.Text(parsed.body) : nullptr;
    message->lpszDateReceived = layout.Text(date);
    message->lpszConversationID = parsed.conversationId.empty() ? nullptr : layout.Text(parsed.conversationId);
    message->flFlags = messageFlags;
    originator->ulRecipClass = MAPI_ORIG;
    originator->lpszName = layout.Text(DisplayName(parsed.from));
    originator->lpszAddress = layout.Text(MapiAddress(parsed.from));
    message->lpOriginator = originator;
    for (size_t i = 0; i < recipients.size(); i++) {
        // classes runs parallel to recipients by index.
        recips[i].ulRecipClass = classes[i];
        recips[i].lpszName = layout.Text(DisplayName(recipients[i]));
        recips[i].lpszAddress = layout.Text(MapiAddress(recipients[i]));
    }
    message->nRecipCount = (ULONG)recipients.size();
    message->lpRecips = recips;
    for (size_t i = 0; i < files.size(); i++) {
        fileDescs[i].nPosition = (ULONG)-1; /* no place in the text */
        fileDescs[i].lpszPathName = layout.Text(files[i].path);
        fileDescs[i].lpszFileName = layout.Text(files[i].name);
    }
    message->nFileCount = (ULONG)files.size();
    message->lpFiles = fileDescs;
    return message;
}

} // namespace

// Reads the message through session.mail, parses it, writes the temporary files, builds the block,
// and then marks the message seen unless MAPI_PEEK is set. On success *result owns the block, and
// the temporary files stay for the caller.
ULONG ReadMailOf(Session &session, HWND parent, const std::string &id, FLAGS flags, lpMapiMessage *result)
{
    StoredMessage stored;
    ULONG status = MAPI_E_FAILURE;
    /* The envelope alone needs the header alone: a large message's body is not fetched for it. */
    bool envelopeOnly = (flags & MAPI_ENVELOPE_ONLY) != 0;
    /* A message of a server may take a while to come, or not come: the person may cancel. */
    if (RunWithWaitBox(parent, StoreText(IDS_WAIT_READING).c_str(),
                       [&] { status = session.mail->read(session, id, envelopeOnly, stored); }))
        return MAPI_E_USER_ABORT;
    // Alerts are shown whether or not the read succeeded.
    ShowPendingAlerts(session, parent);
    if (status != SUCCESS_SUCCESS)
        return status;
    std::string_view raw = stored.data.View();
    bool wasUnread = stored.unread;
    std::string date = MapiDateText(stored.time);

    // MAPI_ENVELOPE_ONLY parses the envelope alone, and MAPI_SUPPRESS_ATTACH leaves the
    // attachments unparsed.
    int parts = PARSE_ENVELOPE;
    if (!envelopeOnly)
        parts |= PARSE_BODY | ((flags & MAPI_SUPPRESS_ATTACH) ? 0 : PARSE_ATTACHMENTS);
    ParsedMessage parsed = ParseMessage(raw, parts);

    std::vector<TempFile> files;
    // With the envelope only, no files are written, even when MAPI_BODY_AS_FILE is set.
    if (!envelopeOnly) {
        ULONG written = WriteTempFiles(parsed, flags, files);
        if (written != SUCCESS_SUCCESS)
            return written;
    }
    /* The attachments were views into the text; what follows needs only the parsed fields. */
    parsed.attachments.clear();
    // Releases the raw bytes before the block is allocated.
    stored.data = FileBytes();
    std::vector<MailAddress> recipients;
    std::vector<ULONG> classes;
    // Flattens the lists in the order To, Cc, Bcc. For example, To a with Cc b and c gives the
    // classes TO, CC, CC.
    for (auto list : { std::make_pair(&parsed.to, (ULONG)MAPI_TO), std::make_pair(&parsed.cc, (ULONG)MAPI_CC),
                       std::make_pair(&parsed.bcc, (ULONG)MAPI_BCC) })
        for (const auto &address : *list.first) {
            recipients.push_back(address);
            classes.push_back(list.second);
        }
    // MAPI_UNREAD reports the state before this read, since markSeen runs later.
    FLAGS messageFlags = (wasUnread ? MAPI_UNREAD : 0) | (parsed.receiptRequested ? MAPI_RECEIPT_REQUESTED : 0);
    // When the body goes to a file, lpszNoteText stays null.
    bool withText = !envelopeOnly && !(flags & MAPI_BODY_AS_FILE);
    MapiMessage *message = BuildMessage(parsed, recipients, classes, files, date, messageFlags, withText);
    if (!message) {
        RemoveTempFiles(files);
        return MAPI_E_INSUFFICIENT_MEMORY;
    }
    // Marking happens only after the block was built, so a memory failure leaves the message
    // unread. Any other failure of markSeen frees the block and removes the files.
    if (!(flags & MAPI_PEEK) && wasUnread) {
        status = session.mail->markSeen(session, id);
        /* Removed by another program after it was read: it was read all the same. */
        if (status != SUCCESS_SUCCESS && status != MAPI_E_INVALID_MESSAGE) {
            FreeBlock(message);
            RemoveTempFiles(files);
            return status;
        }
    }
    *result = message;
    return SUCCESS_SUCCESS;
}
