/* German edition: language number and the texts of the code (code page 1252). */
#define EDITION_LANGUAGE_NUMBER LANGUAGE_GERMAN
/* The language number above starts the German bank of system-menu texts, so the About item's text
   is string 5000 + OFFSET_MENU_ABOUT (1010) = 6010. */
#define EDITION_NAME "German"

/* Formatted with one int for %i. */
#define TEXT_COUNT_LINE        "Sie haben %i neue Nachrichten"
#define TEXT_READ_CAPTION      "Neue Nachrichten von "
#define TEXT_READ_CAPTION_TO   " an "
#define TEXT_FROM_LABEL        "Von:"
/* Five strings fill the header in order; the form without a subject below takes four, its subject
   line fixed. */
#define TEXT_HEADER            "%s %s\r\nAn: %s\r\nDatum: %s\r\nBetreff: %s\r\n\r\n"
#define TEXT_HEADER_NO_SUBJECT "%s %s\r\nAn: %s\r\nDatum: %s\r\nBetreff: (nine)\r\n\r\n"
/* Three strings: two on the line above the rule and the body after it; the form without text takes
   only the first two. */
#define TEXT_REPLY             "  \r\n\r\n\r\nAntworten de eMail von: %s, datum: %s\r\n____________________________________\r\n%s"
#define TEXT_REPLY_NO_TEXT     "  \r\n\r\n\r\nAntworten de eMail von: %s, datum: %s\r\n"
#define TEXT_FORWARD_SUBJECT   "Weiterleiten Nachricht"
#define TEXT_FORWARD           "\r\n\r\nOriginal Von: %s\r\nOriginal An: %s\r\nOriginal Datum: %s\r\n\r\nOriginal Nachricht An: %s\r\n\r\n%s"
#define TEXT_FORWARD_NO_TEXT   "\r\n\r\nOriginal Von: %s\r\nOriginal An: %s\r\nOriginal Datum: %s\r\n\r\nOriginal Nachricht An: %s\r\n"
/* The group named is this language's own. */
#define TEXT_STARTUP_GROUP     "[CreateGroup(Autostart)]"
