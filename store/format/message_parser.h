/* Reading and writing RFC 5322 / MIME messages. Plain C++ over bytes (no platform calls apart
   from ConvertToAnsi), so that the parser builds natively and can be fuzzed. */
#ifndef MVSTORE_MESSAGE_PARSER_H
#define MVSTORE_MESSAGE_PARSER_H

#include "store/format/mime_text.h"

#include <string>
#include <string_view>
#include <vector>

struct ParsedAttachment {
    std::string fileName;    /* ANSI, a plain file name made from the sender's (or from the type) */
    std::string_view source; /* the part's body as sent, inside the message text parsed */
    std::string encoding;    /* its Content-Transfer-Encoding, lower case */
};

struct ParsedMessage {
    bool hasSubject = false;
    std::string subject; /* ANSI */
    bool hasBody = false;
    std::string body;    /* ANSI, CRLF line breaks */
    MailAddress from;
    std::vector<MailAddress> to, cc, bcc;
    bool receiptRequested = false; /* Disposition-Notification-To or Return-Receipt-To */
    std::string messageId;         /* without angle brackets */
    std::string conversationId;    /* the first message of the thread, from References */
    std::vector<ParsedAttachment> attachments;
    size_t partsLeftOut = 0; /* beyond the bound on parts; the body says so */
};

enum ParseParts { PARSE_ENVELOPE = 0, PARSE_BODY = 1, PARSE_ATTACHMENTS = 2 };

/* Never fails: missing headers give empty fields, broken MIME is read as text, and nesting,
   part counts and header sizes are bounded. Every scan is linear in the size of raw. The
   attachments are views into raw, which must outlive them; they are decoded one at a time
   (AttachmentData), or a piece at a time (DecodeAttachment). */
ParsedMessage ParseMessage(std::string_view raw, int parts);

/* The decoded bytes of an attachment. */
std::string AttachmentData(const ParsedAttachment &attachment);
/* The same handed to sink in pieces, without a copy of the whole: a base64 attachment a piece
   at a time, one sent as it is straight from the message text. Stops and returns false as
   soon as the sink does. */
typedef bool (*AttachmentSink)(void *context, const char *bytes, size_t size);
bool DecodeAttachment(const ParsedAttachment &attachment, AttachmentSink sink, void *context);

/* Readable text of an HTML document that is already ANSI text. */
std::string HtmlToText(const std::string &html);

struct OutgoingAttachment {
    std::string fileName; /* ANSI */
    std::string data;
};

struct OutgoingMessage {
    MailAddress from;
    std::vector<MailAddress> to, cc, bcc; /* Bcc is written only when includeBcc is set */
    bool includeBcc = false;
    std::string subject; /* ANSI */
    std::string body;    /* ANSI */
    bool receiptRequested = false;
    std::vector<OutgoingAttachment> attachments;
    std::string date;      /* RFC 5322 date-time */
    std::string messageId; /* without angle brackets */
    std::string inReplyTo; /* a conversation to join; may be empty */
    std::string charset;   /* of the ANSI text */
    std::string boundary;  /* unique text for multipart boundaries */
};

std::string ComposeMessage(const OutgoingMessage &message);

#endif
