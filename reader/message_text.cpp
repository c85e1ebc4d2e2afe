/* The texts the reader makes of a message. Every field may be missing or of any length: the
   texts grow to fit, and a missing text prints as "(null)". */
#include "reader/message_text.h"
#include "resources/edition.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* The body length above which the read box refuses a message: its text buffer had 28000
   characters, 1024 of them kept for the header. */
enum { SHOWN_TEXT_LIMIT = 28000, HEADER_ALLOWANCE = 1024 };

/* English in every edition; addressed to "You" unless the message's ID names its account. */
#define RECEIPT_CAPTION "New Message to %s - Receipt Requested."
/* The longest account name an ID carries, in bytes of the ANSI code page. */
enum { ACCOUNT_NAME_LIMIT = 40 };
#define ATTACHMENT_BANNER                                                                                           \
    "\r\n* This message contains %lu attachment(s). *\r\n* Click \"Files\" below or \"Run MS-Mail\" to view them! " \
    "*\r\n\r\nFrom:"

static std::string Format(const char *format, ...)
{
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? (size_t)length : 0, '\0');
    if (length > 0)
        vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

static const char *Printed(const char *text)
{
    return text ? text : "(null)";
}

static const char *SenderName(const MapiMessage &message)
{
    return Printed(message.lpOriginator ? message.lpOriginator->lpszName : nullptr);
}

/* Only the first recipient is named; a message without any names nobody. */
static const char *FirstRecipientName(const MapiMessage &message)
{
    return message.nRecipCount > 0 && message.lpRecips ? Printed(message.lpRecips[0].lpszName) : "";
}

ULONG AttachmentCount(const MapiMessage &message)
{
    return message.lpFiles ? message.nFileCount : 0;
}

bool IsTooLargeToShow(const MapiMessage &message)
{
    size_t length = message.lpszNoteText ? strlen(message.lpszNoteText) : 0;
    return length + HEADER_ALLOWANCE > SHOWN_TEXT_LIMIT;
}

std::string ShownText(const MapiMessage &message)
{
    ULONG files = AttachmentCount(message);
    std::string banner = files > 0 ? Format(ATTACHMENT_BANNER, (unsigned long)files) : std::string(TEXT_FROM_LABEL);
    std::string text;
    if (message.lpszSubject)
        text = Format(TEXT_HEADER, banner.c_str(), SenderName(message), FirstRecipientName(message),
                      Printed(message.lpszDateReceived), message.lpszSubject);
    else
        text = Format(TEXT_HEADER_NO_SUBJECT, banner.c_str(), SenderName(message), FirstRecipientName(message),
                      Printed(message.lpszDateReceived));
    if (message.lpszNoteText)
        text += WrapText(READ_BOX_WRAP_WIDTH, message.lpszNoteText);
    return text;
}

/* The account named by an ID "<ACCOUNT>OWN-ID"; empty for any other ID. The ID comes from the
   library and may be of any length: no more of it is read than the longest name and the two
   characters after it. A name with a control character (the ID's end among them) is no name the
   store gives, and has no place in a caption. */
static std::string AccountOfMessageId(const char *id)
{
    if (!id || id[0] != '<')
        return "";
    size_t length = 0;
    for (const char *c = id + 1; length <= ACCOUNT_NAME_LIMIT && *c != '>'; c++, length++)
        if (*c == '<' || (unsigned char)*c < 0x20 || *c == 0x7F)
            return "";
    if (length == 0 || length > ACCOUNT_NAME_LIMIT || id[length + 2] == '\0')
        return "";
    return std::string(id + 1, length);
}

std::string ReadBoxCaption(const MapiMessage &message, const char *messageId)
{
    std::string account = AccountOfMessageId(messageId);
    if (message.flFlags & MAPI_RECEIPT_REQUESTED)
        return Format(RECEIPT_CAPTION, account.empty() ? "You" : account.c_str());
    std::string caption = std::string(TEXT_READ_CAPTION) + SenderName(message);
    if (!account.empty())
        caption += TEXT_READ_CAPTION_TO + account;
    return caption;
}

/* Only a name that ends in ".DCX", in that case: a name that merely contains it, such as
   "scan.DCX.exe", may be a program. */
bool OpensAtOnce(const MapiMessage &message)
{
    static const char kSuffix[] = ".DCX";
    if (AttachmentCount(message) != 1 || !message.lpFiles[0].lpszFileName)
        return false;
    size_t length = strlen(message.lpFiles[0].lpszFileName);
    size_t suffix = sizeof kSuffix - 1;
    return length >= suffix && strcmp(message.lpFiles[0].lpszFileName + length - suffix, kSuffix) == 0;
}

/* The marker is looked for anywhere in the subject, in exactly this case. */
static std::string MarkedSubject(const char *subject, const char *marker, const char *none)
{
    if (!subject)
        return none;
    if (strstr(subject, marker))
        return subject;
    return std::string(marker) + " " + subject;
}

std::string ReplySubject(const char *subject)
{
    return MarkedSubject(subject, "RE:", "RE: (No Subject)");
}

std::string ForwardSubject(const char *subject)
{
    return MarkedSubject(subject, "FW:", TEXT_FORWARD_SUBJECT);
}

std::string ReplyText(const MapiMessage &message)
{
    if (message.lpszNoteText)
        return Format(TEXT_REPLY, SenderName(message), Printed(message.lpszDateReceived), message.lpszNoteText);
    return Format(TEXT_REPLY_NO_TEXT, SenderName(message), Printed(message.lpszDateReceived));
}

std::string ForwardText(const MapiMessage &message)
{
    if (message.lpszNoteText)
        return Format(TEXT_FORWARD, SenderName(message), FirstRecipientName(message),
                      Printed(message.lpszDateReceived), SenderName(message), message.lpszNoteText);
    return Format(TEXT_FORWARD_NO_TEXT, SenderName(message), FirstRecipientName(message),
                  Printed(message.lpszDateReceived), SenderName(message));
}
