/* The members of a small JSON object, as an OAuth 2.0 provider answers (RFC 6749) and a SASL
   server tells why it refused a token (RFC 7628). Strict (RFC 8259), bounded in size and depth,
   each byte looked at once: what comes over the network is hostile. */
#ifndef MVSTORE_JSON_READER_H
#define MVSTORE_JSON_READER_H

#include <stddef.h>

#include <map>
#include <string>
#include <string_view>

/* The largest document read, and how deeply objects and arrays may nest in it. */
const size_t JSON_LIMIT = 64 * 1024;
const int JSON_DEPTH = 8;

/* A member of the object at the top: a string (its escapes undone, as UTF-8), a number or one of
   true, false and null as written; an object or array only as NESTED, its text left out. */
struct JsonMember {
    enum Kind { STRING, NUMBER, LITERAL, NESTED } kind = STRING;
    std::string text;
};

/* The members of the one object the text holds (white space around it aside); false with the
   reason when it is not such an object, is too large or too deep, or names a member twice. */
bool ReadJsonObject(std::string_view text, std::map<std::string, JsonMember> &members, std::string &error);

#endif
