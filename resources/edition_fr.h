/* French edition: language number and the texts of the code (code page 1252, so \xE9 is "e" acute). */
#define EDITION_LANGUAGE_NUMBER LANGUAGE_FRENCH
/* LANGUAGE_FRENCH (4000) starts this edition's bank of system-menu texts, so the Logon item's text
   is string 4000 + OFFSET_MENU_LOGON (1008) = 5008. */
#define EDITION_NAME "French"

/* Formatted with one int for %i. */
#define TEXT_COUNT_LINE        "Vous avez %i nouveaux messages"
#define TEXT_READ_CAPTION      "Info Messagerie de "
#define TEXT_READ_CAPTION_TO   " \xE0 "
#define TEXT_FROM_LABEL        "De:"
/* Five strings fill the header in order; the form without a subject takes four, its subject line
   fixed. */
#define TEXT_HEADER            "%s %s\r\nA: %s\r\nDate: %s\r\nObjet: %s\r\n\r\n"
#define TEXT_HEADER_NO_SUBJECT "%s %s\r\nA: %s\r\nDate: %s\r\nObjet: (Ne)\r\n\r\n"
/* Three strings, the last being the body set below the rule; the form without text takes the first
   two. */
#define TEXT_REPLY             "  \r\n\r\n\r\nR\xE9pondre of Envoi de: %s, dated: %s\r\n____________________________________\r\n%s"
#define TEXT_REPLY_NO_TEXT     "  \r\n\r\n\r\nR\xE9pondre of Envoi de: %s, dated: %s\r\n"
#define TEXT_FORWARD_SUBJECT   "Transf\xE9rer Message"
/* Five strings, the last being the body; the form without text takes the first four. */
#define TEXT_FORWARD           "\r\n\r\nOriginal De: %s\r\nOriginal A: %s\r\nOriginal Date: %s\r\n\r\nOriginal Message De: %s\r\n\r\n%s"
#define TEXT_FORWARD_NO_TEXT   "\r\n\r\nOriginal De: %s\r\nOriginal A: %s\r\nOriginal Date: %s\r\n\r\nOriginal Message De: %s\r\n"
/* The group named is this language's own. */
#define TEXT_STARTUP_GROUP     "[CreateGroup(D\xE9marrage)]"
