/* The encodings of Internet mail: base64, quoted-printable, RFC 2047 encoded words, RFC 2045 and
   RFC 2231 parameters, address lists. Plain C++ over bytes: no platform calls, so that it builds
   natively for fuzzing. Text is turned into the ANSI code page only through ConvertToAnsi. */
#ifndef MVSTORE_MIME_TEXT_H
#define MVSTORE_MIME_TEXT_H

#include "store/platform/charset.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

std::string ToLower(std::string text);
std::string Trim(const std::string &text);
bool StartsWithNoCase(const std::string &text, const char *prefix);
bool IsValidUtf8(const std::string &bytes);
bool IsAscii(const std::string &bytes);

/* Bytes of a declared charset as ANSI text. An unknown, absent or plain ASCII label is a guess:
   valid UTF-8 is read as UTF-8, anything else byte for byte as the ANSI code page. NUL bytes
   never reach the result. */
std::string TextToAnsi(const std::string &charset, const std::string &bytes);

/* One code point as ANSI text ("?" when the code page lacks it). */
std::string CodePointToAnsi(unsigned long codePoint);

std::string DecodeBase64(std::string_view text);
/* Base64 decoded piece by piece, so that a large attachment never needs its whole decoded size in
   memory: the state carries the digits of a group that a piece ended inside, and "=" ends it. */
struct Base64Decoder {
    unsigned long bits = 0;
    int count = 0;
    bool ended = false;
};
/* The room that DecodeBase64Piece may write for a piece of that many characters, and
   FinishBase64 after it. */
inline size_t Base64Room(size_t characters) { return characters / 4 * 3 + 6; }
/* Returns the end of the bytes written to out. */
char *DecodeBase64Piece(Base64Decoder &decoder, std::string_view text, char *out);
char *FinishBase64(Base64Decoder &decoder, char *out);
std::string EncodeBase64(const std::string &bytes); /* lines of 76 characters, CRLF */
/* In header mode "_" stands for a blank (RFC 2047 "Q"). */
std::string DecodeQuotedPrintable(std::string_view text, bool headerMode = false);
std::string EncodeQuotedPrintable(const std::string &text); /* CRLF line breaks, soft breaks at 76 */
/* The value of a hexadecimal digit of either case; -1 for any other byte. */
int HexValue(unsigned char c);
/* Every byte but the unreserved ones of a URL (letters, digits, - . _ ~) as %XX. */
std::string PercentEncode(const std::string &text);

/* A header value with its encoded words decoded, as ANSI text. */
std::string DecodeHeaderText(const std::string &value);
/* A header value for an outgoing message: as it is when plain ASCII, else encoded words of the
   charset given, folded to keep lines short. */
std::string EncodeHeaderText(const std::string &text, const std::string &charset);

/* "type/subtype; name=value; ..." split into the lower-case main value and its parameters
   (names in lower case), with RFC 2231 continuations and charsets resolved to ANSI text. */
struct HeaderParams {
    std::string value;
    std::map<std::string, std::string> params;
    std::string Get(const char *name) const;
};
HeaderParams ParseHeaderParams(const std::string &header);

struct MailAddress {
    std::string name;    /* display name, ANSI; may be empty */
    std::string address; /* user@domain; may be empty for a bare name */
};
/* An address list of To, Cc, From and the like; groups are flattened. */
std::vector<MailAddress> ParseAddressList(const std::string &value);
/* "Name <address>" for a header of an outgoing message, quoting or encoding the name. */
std::string FormatAddress(const MailAddress &address, const std::string &charset);

#endif
