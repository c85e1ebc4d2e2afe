/* Reply and Forward: a message made from the one shown, handed to the mail client's send form. */
#include "reader/read_box_state.h"
#include "reader/message_text.h"
#include "mail/mail_session.h"

#include <new>
#include <string>

/* A reply or forward and the texts it points at. */
struct Outgoing {
    std::string subject;
    std::string text;
    MapiRecipDesc originator; /* without name and address: the mail client fills it in */
    MapiRecipDesc recipient;
    MapiMessage message;
};

/* Makes the outgoing message from the message shown, which is read again first when it has no
   attachments (reading one with attachments would write them out once more). Message type,
   dates, conversation and flags are the received ones, so a message that asked for a receipt
   asks for one again. False, after the too-large box, when there is no memory for the texts. */
static bool Prepare(HWND box, ReadBoxState &state, std::string (*subjectOf)(const char *),
                    std::string (*textOf)(const MapiMessage &), Outgoing &out)
{
    if (AttachmentCount(*state.message) == 0)
        RereadShownMessage(state);
    const MapiMessage &shown = *state.message;
    try {
        out.subject = subjectOf(shown.lpszSubject);
        out.text = textOf(shown);
    } catch (const std::bad_alloc &) {
        ShowTooLargeBox(box);
        return false;
    }
    out.originator = MapiRecipDesc{};
    out.originator.ulRecipClass = MAPI_ORIG;
    out.recipient = MapiRecipDesc{};
    out.message = MapiMessage{};
    out.message.lpszSubject = &out.subject[0];
    out.message.lpszNoteText = &out.text[0];
    out.message.lpszMessageType = shown.lpszMessageType;
    out.message.lpszDateReceived = shown.lpszDateReceived;
    out.message.lpszConversationID = shown.lpszConversationID;
    out.message.flFlags = shown.flFlags;
    out.message.lpOriginator = &out.originator;
    return true;
}

/* The send form decides; a send ends the box, a failure is reported (a cancelled form silently)
   and the box stays on its message. */
static void Send(HWND box, ReadBoxState &state, Outgoing &out)
{
    ULONG result = g_mapi.api.sendMail(g_session.handle, (ULONG_PTR)box, &out.message, MAPI_DIALOG, 0);
    if (result == SUCCESS_SUCCESS)
        EndDialog(box, 1);
    else
        ReportActionFailure(state, result);
}

void ReplyToShownMessage(HWND box, ReadBoxState &state)
{
    Outgoing reply;
    if (!Prepare(box, state, ReplySubject, ReplyText, reply))
        return;
    /* The one recipient is the sender, as the message named them; without a sender the user
       names the recipient in the form. */
    const MapiRecipDesc *sender = state.message->lpOriginator;
    if (sender) {
        reply.recipient.ulReserved = sender->ulReserved;
        reply.recipient.ulRecipClass = MAPI_TO;
        reply.recipient.lpszName = sender->lpszName;
        reply.recipient.lpszAddress = sender->lpszAddress;
        reply.recipient.ulEIDSize = sender->ulEIDSize;
        reply.recipient.lpEntryID = sender->lpEntryID;
        reply.message.nRecipCount = 1;
        reply.message.lpRecips = &reply.recipient;
    }
    Send(box, state, reply);
}

void ForwardShownMessage(HWND box, ReadBoxState &state)
{
    Outgoing forward;
    if (!Prepare(box, state, ForwardSubject, ForwardText, forward))
        return;
    /* With attachments the body goes as received, with the files. No recipients: the user
       names them in the form. */
    const MapiMessage &shown = *state.message;
    if (AttachmentCount(shown) > 0) {
        forward.message.lpszNoteText = shown.lpszNoteText;
        forward.message.nFileCount = shown.nFileCount;
        forward.message.lpFiles = shown.lpFiles;
    }
    Send(box, state, forward);
}
