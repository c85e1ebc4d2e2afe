/* The texts the reader makes of a message: what the read box shows, its caption, and the
   subject and text of a reply or forward. No window is involved, so each can be tried alone. */
#ifndef MAILVANE_MESSAGE_TEXT_H
#define MAILVANE_MESSAGE_TEXT_H
#include "mail/mapi_binding.h"

#include <string>

enum { READ_BOX_WRAP_WIDTH = 60 };

/* Breaks text into lines between words: a line breaks at the first space, CR or LF after it
   has reached width columns. */
std::string WrapText(int width, const char *source);

/* The body is too long for the read box: more than 26976 characters. */
bool IsTooLargeToShow(const MapiMessage &message);
/* The banner and header, followed by the body wrapped to the read box's width. */
std::string ShownText(const MapiMessage &message);
/* The caption names the account the message belongs to when its ID carries one: in a session
   that watches several accounts together the store gives out IDs of the form "<ACCOUNT>OWN-ID". */
std::string ReadBoxCaption(const MapiMessage &message, const char *messageId);
/* The message's only attachment is to be opened as soon as the box opens. */
bool OpensAtOnce(const MapiMessage &message);

std::string ReplySubject(const char *subject);
std::string ForwardSubject(const char *subject);
/* The text of a reply or forward, quoting the message's body. */
std::string ReplyText(const MapiMessage &message);
std::string ForwardText(const MapiMessage &message);

/* The attachments a message has; none when the library gave a count without a list. */
ULONG AttachmentCount(const MapiMessage &message);

#endif
