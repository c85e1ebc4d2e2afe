/* IMAP server responses: cut from the byte stream whole (literals included) and parsed into
   values. Plain C++ over bytes, each byte looked at a bounded number of times, so that it builds
   natively for fuzzing. */
#ifndef MVSTORE_IMAP_RESPONSE_H
#define MVSTORE_IMAP_RESPONSE_H

#include <stddef.h>

#include <string>
#include <vector>

/* An atom or number, a string (quoted or literal), NIL, or a list in parentheses or brackets. */
struct ImapValue {
    enum Kind { ATOM, STRING, NIL, LIST } kind = ATOM;
    std::string text; /* atom or string; "[" or "(" for a list */
    std::vector<ImapValue> items;

    bool Is(const char *atom) const; /* an atom of that text, case aside */
    const ImapValue *After(const char *atom) const; /* in a list: the item after that atom */
};

struct ImapResponse {
    std::string tag;   /* "*", "+" or the tag of the command it ends */
    std::string kind;  /* upper case: OK, NO, BAD, BYE, PREAUTH, EXISTS, FETCH, SEARCH, LIST... */
    unsigned long number = 0; /* of "* 12 EXISTS" and "* 3 FETCH" */
    ImapValue code;    /* the response code of a status ("[UIDVALIDITY 7]"), else an empty list */
    std::string text;  /* the human text of a status or continuation */
    std::vector<ImapValue> values; /* the rest of a data response */
};

/* The largest literal taken: a message beyond it is refused rather than held in memory. */
const size_t IMAP_LITERAL_LIMIT = 256u * 1024u * 1024u;

/* The longest line outside literals (a SEARCH of a million messages fits). */
const size_t IMAP_LINE_LIMIT = 16u * 1024u * 1024u;

/* Collects received bytes and hands out whole responses. */
struct ImapFramer {
    std::string buffer;
    size_t start = 0;       /* where the next response begins */
    size_t lineStart = 0;   /* where its current line begins (after a literal) */
    size_t scan = 0;        /* how far the search for its end got */
    bool broken = false;    /* a literal or line too large: the connection is of no more use */

    void Add(const char *data, size_t size);
    /* True with the next whole response (its lines and literals, CRLF at the end cut off). */
    bool Take(std::string &response);
};

/* Parses one whole response; false with a reason when it is not well formed. Nesting is limited,
   so a hostile server cannot exhaust the stack. */
bool ParseImapResponse(const std::string &response, ImapResponse &parsed, std::string &error);

/* An INTERNALDATE ("17-Jul-2023 10:00:00 +0200") as seconds since 1970; false when malformed. */
bool ParseImapDate(const std::string &text, long long &unixTime);

/* A string as an IMAP quoted string, or false when it cannot be one (CR, LF or NUL). */
bool QuoteImap(const std::string &text, std::string &quoted);

#endif
