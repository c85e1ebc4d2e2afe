/* English edition: language number and the texts of the code (code page 1252). */
#define EDITION_LANGUAGE_NUMBER LANGUAGE_ENGLISH
/* LANGUAGE_ENGLISH (3000) starts this edition's bank of system-menu texts, so Run Mail's text is
   string 3000 + OFFSET_MENU_RUN_MAIL (1000) = 4000. */
#define EDITION_NAME "English"

/* Formatted with one int for %i. */
#define TEXT_COUNT_LINE        "You Have %i New Messages Waiting"
#define TEXT_READ_CAPTION      "New Message from "
#define TEXT_READ_CAPTION_TO   " to "
#define TEXT_FROM_LABEL        "From:"
/* Five strings fill the header in order; the form without a subject takes four, its subject line
   fixed. */
#define TEXT_HEADER            "%s %s\r\nTo: %s\r\nDate: %s\r\nSubject: %s\r\n\r\n"
#define TEXT_HEADER_NO_SUBJECT "%s %s\r\nTo: %s\r\nDate: %s\r\nSubject: (none)\r\n\r\n"
/* Three strings, the last being the body set below the rule; the form without text takes the first
   two. */
#define TEXT_REPLY             "  \r\n\r\n\r\nReply of eMail from: %s, dated: %s\r\n____________________________________\r\n%s"
#define TEXT_REPLY_NO_TEXT     "  \r\n\r\n\r\nReply of eMail from: %s, dated: %s\r\n"
#define TEXT_FORWARD_SUBJECT   "Forwarded Message"
/* Five strings, the last being the body; the form without text takes the first four. */
#define TEXT_FORWARD           "\r\n\r\nOriginal From: %s\r\nOriginal To: %s\r\nOriginal Date: %s\r\nOriginal Message From: %s:\r\n\r\n%s"
#define TEXT_FORWARD_NO_TEXT   "\r\n\r\nOriginal From: %s\r\nOriginal To: %s\r\nOriginal Date: %s\r\n\r\nOriginal Message From: %s\r\n"
#define TEXT_STARTUP_GROUP     "[CreateGroup(Startup)]"
