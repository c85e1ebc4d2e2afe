/* The encodings of Internet mail, over plain bytes. */
#include "store/format/mime_text.h"

#include <ctype.h>
#include <string.h>

// Lowers each byte through tolower on its unsigned value, so bytes above 0x7F are not passed as
// negative numbers.
std::string ToLower(std::string text)
{
    for (char &c : text)
        c = (char)tolower((unsigned char)c);
    return text;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Drops spaces, tabs, CR and LF from both ends; an all-blank or empty string gives an empty one.
std::string Trim(const std::string &text)
{
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start]))
        start++;
    while (end > start && IsBlank(text[end - 1]))
        end--;
    return text.substr(start, end - start);
}

// Compares only the first strlen(prefix) bytes, case-insensitively; a text shorter than the prefix
// never matches.
bool StartsWithNoCase(const std::string &text, const char *prefix)
{
    size_t n = strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)text[i]) != tolower((unsigned char)prefix[i]))
            return false;
    return true;
}

bool IsAscii(const std::string &bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return false;
    return true;
}

// Accepts well-formed UTF-8 only: lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF are refused at once, and
// the checks after the loop refuse overlong three- and four-byte forms, surrogates and code points
// above 0x10FFFF.
bool IsValidUtf8(const std::string &bytes)
{
    size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char c = (unsigned char)bytes[i];
        size_t extra;
        unsigned long cp;
        if (c < 0x80) {
            i++;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; k++) {
            unsigned char d = (unsigned char)bytes[i + k];
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // For example E0 80 80 builds cp 0, which is below 0x800, so it is an overlong form and
        // refused.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Every result of TextToAnsi goes through here, so a NUL byte from the message never cuts a C
// string short later; it shows as a blank.
static std::string WithoutNul(std::string text)
{
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

// Pure ASCII is passed on unchanged; otherwise the declared charset is tried, then UTF-8 if the
// bytes are valid UTF-8, and if neither conversion reports success the raw bytes are kept.
std::string TextToAnsi(const std::string &charset, const std::string &bytes)
{
    if (IsAscii(bytes))
        return WithoutNul(bytes);
    std::string label = ToLower(Trim(charset));
    std::string ansi;
    // These labels carry no real charset, so the declared-charset attempt is skipped for them and
    // only the UTF-8 guess and the raw fallback remain.
    bool plain = label.empty() || label == "us-ascii" || label == "ascii" || label == "unknown-8bit" ||
                 label == "x-unknown" || label == "unknown";
    if (!plain && ConvertToAnsi(label, bytes, ansi))
        return WithoutNul(ansi);
    if (IsValidUtf8(bytes) && ConvertToAnsi("utf-8", bytes, ansi))
        return WithoutNul(ansi);
    return WithoutNul(bytes);
}

// Builds the UTF-8 form of one code point and converts it; zero, surrogates, values above 0x10FFFF
// and a failed or empty conversion all give "?". For example 0xE9 gives bytes C3 A9 before
// conversion.
std::string CodePointToAnsi(unsigned long cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return "?";
    if (cp < 0x80)
        return std::string(1, (char)cp);
    std::string utf8;
    if (cp < 0x800) {
        utf8 += (char)(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        utf8 += (char)(0xE0 | (cp >> 12));
        utf8 += (char)(0x80 | ((cp >> 6) & 0x3F));
    } else {
        utf8 += (char)(0xF0 | (cp >> 18));
        utf8 += (char)(0x80 | ((cp >> 12) & 0x3F));
        utf8 += (char)(0x80 | ((cp >> 6) & 0x3F));
    }
    utf8 += (char)(0x80 | (cp & 0x3F));
    std::string ansi;
    return ConvertToAnsi("utf-8", utf8, ansi) && !ansi.empty() ? ansi : "?";
}

// --- base64 and quoted-printable --------------------------------------------------------------

/* Each byte's value as a base64 digit (either alphabet) already moved to its place in a group of
   four, or NOT_A_DIGIT for line breaks and junk: a group decodes with four look-ups and one
   test, since a large attachment has millions of digits. */
const unsigned long NOT_A_DIGIT = 1ul << 24;

// Filled once at start-up into s_base64; at[place][c] is the digit's 6-bit value shifted left by
// 18, 12, 6 or 0 bits, so ORing the four entries of a group gives its 24 bits, and NOT_A_DIGIT,
// bit 24, survives the OR if any byte was not a digit.
struct Base64Values {
    unsigned long at[4][256];
    Base64Values()
    {
        signed char value[256];
        for (int c = 0; c < 256; c++)
            value[c] = -1;
        for (int i = 0; i < 26; i++) {
            value['A' + i] = (signed char)i;
            value['a' + i] = (signed char)(26 + i);
        }
        for (int i = 0; i < 10; i++)
            value['0' + i] = (signed char)(52 + i);
        // Both the standard and the URL-safe alphabets decode, so "+" and "-" both give 62 and "/"
        // and "_" both give 63.
        value['+'] = value['-'] = 62;
        value['/'] = value['_'] = 63;
        for (int place = 0; place < 4; place++)
            for (int c = 0; c < 256; c++)
                at[place][c] = value[c] < 0 ? NOT_A_DIGIT : (unsigned long)value[c] << (18 - 6 * place);
    }
};

static const Base64Values s_base64;

// Decodes one piece into out and returns the new end; bits and count carry an unfinished group
// over to the next piece, and once "=" has been seen ended makes every later piece decode nothing.
// For example "TWFu" gives digits 19, 22, 5, 46, so v is 0x4D616E and the bytes "Man" are written.
char *DecodeBase64Piece(Base64Decoder &decoder, std::string_view text, char *out)
{
    const unsigned char *in = (const unsigned char *)text.data();
    size_t n = decoder.ended ? 0 : text.size(), i = 0;
    while (i < n) {
        /* Four digits in a row, the bulk of an attachment, go at once; a line break costs one
           failed group and a skip per byte. */
        if (decoder.count == 0) {
            while (n - i >= 4) {
                // The fast path runs only at a group boundary (count 0), so a group already
                // half-filled by an earlier piece is finished byte by byte first.
                unsigned long v = s_base64.at[0][in[i]] | s_base64.at[1][in[i + 1]] | s_base64.at[2][in[i + 2]] |
                                  s_base64.at[3][in[i + 3]];
                if (v & NOT_A_DIGIT)
                    break;
                out[0] = (char)(v >> 16);
                out[1] = (char)(v >> 8);
                out[2] = (char)v;
                out += 3;
                i += 4;
            }
            if (i >= n)
                break;
        }
        unsigned char c = in[i++];
        if (c == '=') {
            decoder.ended = true;
            break;
        }
        // at[3] holds the unshifted 6-bit value, which is what the slow path shifts into bits one
        // digit at a time.
        unsigned long v = s_base64.at[3][c];
        if (v & NOT_A_DIGIT)
            continue;
        decoder.bits = (decoder.bits << 6) | v;
        if (++decoder.count == 4) {
            *out++ = (char)((decoder.bits >> 16) & 0xFF);
            *out++ = (char)((decoder.bits >> 8) & 0xFF);
            *out++ = (char)(decoder.bits & 0xFF);
            decoder.bits = 0;
            decoder.count = 0;
        }
    }
    return out;
}

// Writes the bytes that a short last group still holds: 2 digits carry 12 bits, hence one byte at
// bits >> 4; 3 digits carry 18 bits, hence two bytes at bits >> 10 and bits >> 2. A single
// leftover digit has under 8 bits and writes nothing.
char *FinishBase64(Base64Decoder &decoder, char *out)
{
    if (decoder.count == 2) {
        *out++ = (char)((decoder.bits >> 4) & 0xFF);
    } else if (decoder.count == 3) {
        *out++ = (char)((decoder.bits >> 10) & 0xFF);
        *out++ = (char)((decoder.bits >> 2) & 0xFF);
    }
    // Resetting and then marking ended makes any later DecodeBase64Piece call with this decoder
    // write nothing.
    decoder = Base64Decoder();
    decoder.ended = true;
    return out;
}

// Sizes the buffer with Base64Room before decoding, then shrinks it to what was actually written.
std::string DecodeBase64(std::string_view text)
{
    std::string out(Base64Room(text.size()), '\0');
    Base64Decoder decoder;
    char *end = DecodeBase64Piece(decoder, text, &out[0]);
    end = FinishBase64(decoder, end);
    out.resize(end - out.data());
    return out;
}

std::string EncodeBase64(const std::string &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The reserve covers four bytes out for three in plus about one CRLF for each 57 input bytes,
    // so the string seldom grows while it is filled.
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned long v = (unsigned long)(unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size())
            v |= (unsigned long)(unsigned char)bytes[i + 1] << 8;
        if (i + 2 < bytes.size())
            v |= (unsigned char)bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
        column += 4;
        // After 19 groups, 76 characters, a CRLF is added, but only when more input remains, so
        // the text never ends with two line breaks.
        if (column >= 76 && i + 3 < bytes.size()) {
            out += "\r\n";
            column = 0;
        }
    }
    // The output always ends with one CRLF, so empty input gives just "\r\n".
    out += "\r\n";
    return out;
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else; callers test for -1
// before combining two digits.
int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Keeps only ASCII letters, digits and "-", ".", "_", "~" as they are, and writes every other byte
// as %XX with upper-case hex.
std::string PercentEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += (char)c;
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

// In headerMode "_" stands for a blank and soft line breaks are not recognised; in both modes "="
// followed by two hex digits gives that byte, for example "=C3" gives 0xC3.
std::string DecodeQuotedPrintable(std::string_view text, bool headerMode)
{
    std::string out;
    out.reserve(text.size());
    size_t n = text.size();
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (headerMode && c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < n && HexValue((unsigned char)text[i + 1]) >= 0 &&
                   HexValue((unsigned char)text[i + 2]) >= 0) {
            out += (char)(HexValue((unsigned char)text[i + 1]) * 16 + HexValue((unsigned char)text[i + 2]));
            i += 2;
        } else if (c == '=' && !headerMode) {
            /* A soft line break: "=" and blanks up to the end of the line. */
            size_t j = i + 1;
            while (j < n && (text[j] == ' ' || text[j] == '\t'))
                j++;
            if (j < n && text[j] == '\r')
                j++;
            if (j < n && text[j] == '\n') {
                i = j;
            } else if (j >= n) {
                // An "=" with nothing but blanks after it at the very end of the text is dropped,
                // as if a line break had followed.
                i = n;
            } else {
                out += c; /* a stray "=" stays as it is */
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Lines of the output stay within 76 characters: put starts a soft break "=\r\n" before a piece
// that would take the line past 75, leaving room for the "=". LF and CRLF in the input both come
// out as CRLF; any other control byte, "=" and bytes of 0x80 or more come out as =XX.
std::string EncodeQuotedPrintable(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t column = 0;
    auto put = [&](const std::string &piece) {
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        // The CR of a CRLF is skipped so that the LF after it writes the one CRLF; a lone CR falls
        // to the last branch and is written as "=0D".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n') {
            /* A blank before a line break would be lost in transport. */
            if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
                // For example "a \n" leaves "a " in out, whose blank is replaced so the line reads
                // "a=20".
                char last = out.back();
                out.pop_back();
                out += '=';
                out += hex[(unsigned char)last >> 4];
                out += hex[(unsigned char)last & 15];
            }
            out += "\r\n";
            column = 0;
        } else if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') {
            /* A line starting "From " or "." can be mangled by mail transports. */
            if (column == 0 && (c == '.' || (c == 'F' && text.compare(i, 5, "From ") == 0))) {
                char piece[4] = { '=', hex[c >> 4], hex[c & 15], 0 };
                put(piece);
            } else {
                put(std::string(1, (char)c));
            }
        } else {
            char piece[4] = { '=', hex[c >> 4], hex[c & 15], 0 };
            put(piece);
        }
    }
    return out;
}

// --- RFC 2047 encoded words ---------------------------------------------------------------------

/* Where the searches of encoded words last ended. A header of many "=?" that never close would
   cost a search to its end from each of them; the starts only move forward, so each search
   goes on from where the one before stopped and the whole header is read a few times at most. */
struct WordSearch {
    // The searched text is held by reference, so it must outlive the WordSearch; DecodeEncodedWord
    // and DecodeHeaderText use this same string.
    const std::string &s;
    /* The first match at or after the last search's start; 0 before any search (each starts at
       2 or later), npos when there is none. A match that still lies ahead stays the answer. */
    size_t question = 0, close = 0, blank = 0;

    explicit WordSearch(const std::string &text) : s(text) {}
    // Searches only when the remembered "?" lies before from; a remembered match at or after from,
    // or npos, is returned without a search.
    size_t NextQuestion(size_t from)
    {
        if (question != std::string::npos && question < from)
            question = s.find('?', from);
        return question;
    }
    size_t NextClose(size_t from)
    {
        if (close != std::string::npos && close < from)
            close = s.find("?=", from);
        return close;
    }
    size_t NextBlank(size_t from)
    {
        // A blank here is a space, tab, CR or LF, as IsBlank defines it.
        if (blank != std::string::npos && blank < from) {
            blank = std::string::npos;
            for (size_t i = from; i < s.size(); i++)
                if (IsBlank(s[i])) {
                    blank = i;
                    break;
                }
        }
        return blank;
    }
};

/* Decodes the encoded word that starts at pos ("=?cs?e?text?="); on success sets end past it. */
static bool DecodeEncodedWord(WordSearch &search, size_t pos, size_t &end, std::string &charset, std::string &bytes)
{
    const std::string &s = search.s;
    // The word must start with "=?" at pos; anything else is not an encoded word.
    if (pos + 1 >= s.size() || s[pos] != '=' || s[pos + 1] != '?')
        return false;
    // The first "?" after "=?" ends the charset; one letter and another "?" must follow it.
    size_t q1 = search.NextQuestion(pos + 2);
    if (q1 == std::string::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?')
        return false;
    char encoding = (char)toupper((unsigned char)s[q1 + 1]);
    if (encoding != 'B' && encoding != 'Q')
        return false;
    // Searching for "?=" from q1 + 3 keeps the "?" just before the text from being taken as the
    // close when the text is empty.
    size_t close = search.NextClose(q1 + 3);
    if (close == std::string::npos)
        return false;
    /* An encoded word holds no blanks; a long run without its end is not one. */
    if (search.NextBlank(pos + 2) < close)
        return false;
    // For example in "=?utf-8?Q?caf=C3=A9?=" the charset is "utf-8", the encoding Q and the text
    // "caf=C3=A9", which decodes to the bytes c, a, f, C3, A9.
    charset = s.substr(pos + 2, q1 - pos - 2);
    size_t star = charset.find('*'); /* RFC 2231 language suffix */
    if (star != std::string::npos)
        charset.erase(star);
    std::string text = s.substr(q1 + 3, close - q1 - 3);
    bytes = encoding == 'B' ? DecodeBase64(text) : DecodeQuotedPrintable(text, true);
    end = close + 2;
    return true;
}

// Decodes RFC 2047 encoded words in a header value to ANSI text: the bytes between words are
// converted as unlabelled text, each run of adjacent words in one charset is joined and converted
// together, and blanks between two encoded words are dropped.
std::string DecodeHeaderText(const std::string &value)
{
    std::string out;
    std::string plain;       /* raw bytes between encoded words */
    std::string pendingBlank; /* blanks after an encoded word, dropped if another one follows */
    std::string wordCharset, wordBytes; /* adjacent words of one charset decode together */
    bool afterWord = false;
    auto flushWord = [&]() {
        if (!wordBytes.empty() || !wordCharset.empty())
            out += TextToAnsi(wordCharset, wordBytes);
        wordBytes.clear();
        wordCharset.clear();
    };
    auto flushPlain = [&]() {
        if (!plain.empty())
            out += TextToAnsi("", plain);
        plain.clear();
    };
    WordSearch search(value);
    size_t i = 0, n = value.size();
    size_t end;
    std::string charset, bytes;
    while (i < n) {
        // close starts at 0 and becomes npos only after a search finds no "?=" at all, so from
        // then on the rest of the value is plain text and goes in one append.
        if (!afterWord && search.close == std::string::npos) {
            plain.append(value, i, n - i); /* no "?=" ahead: no encoded word either */
            break;
        }
        if (!afterWord && value[i] != '=') {
            /* Plain text up to the next "=" goes at once. */
            const void *equals = memchr(value.data() + i, '=', n - i);
            size_t stop = equals ? (size_t)((const char *)equals - value.data()) : n;
            plain.append(value, i, stop - i);
            i = stop;
            continue;
        }
        if (value[i] == '=' && DecodeEncodedWord(search, i, end, charset, bytes)) {
            flushPlain();
            // Charset names are compared without case, so "UTF-8" and "utf-8" words join; for
            // example "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives "ab" with the blank between them
            // dropped.
            if (afterWord && ToLower(charset) == ToLower(wordCharset)) {
                wordBytes += bytes; /* split multi-byte characters join up again */
            } else {
                flushWord();
                wordCharset = charset;
                wordBytes = bytes;
            }
            pendingBlank.clear();
            afterWord = true;
            i = end;
            continue;
        }
        char c = value[i];
        // Blanks after a word wait in pendingBlank; a following word clears them, anything else
        // puts them back into the plain text.
        if (afterWord && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            pendingBlank += c;
            i++;
            continue;
        }
        if (afterWord) {
            flushWord();
            plain += pendingBlank;
            pendingBlank.clear();
            afterWord = false;
        }
        plain += c;
        i++;
    }
    // Once the loop ends, any waiting word and blanks are written in the order they appeared, then
    // the plain text that closes the value.
    flushWord();
    plain += pendingBlank;
    flushPlain();
    /* Folding leaves line breaks and tabs; a display wants single blanks. */
    for (char &c : out)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return out;
}

// Returns text that is plain ASCII, free of control bytes and of "=?" unchanged; anything else
// becomes Q-encoded words in charset, joined by CRLF and a blank so that each word sits on its own
// folded line.
std::string EncodeHeaderText(const std::string &text, const std::string &charset)
{
    bool plain = true;
    for (unsigned char c : text)
        if (c >= 0x80 || c < 0x20)
            plain = false;
    if (plain && text.find("=?") == std::string::npos)
        return text;
    static const char hex[] = "0123456789ABCDEF";
    std::string prefix = "=?" + charset + "?Q?";
    std::string out, word;
    auto closeWord = [&]() {
        if (word.empty())
            return;
        if (!out.empty())
            out += "\r\n ";
        out += prefix + word + "?=";
        word.clear();
    };
    for (unsigned char c : text) {
        std::string piece;
        if (c == ' ')
            piece = "_";
        else if (isalnum(c) || c == '!' || c == '*' || c == '+' || c == '-' || c == '/')
            piece = std::string(1, (char)c); /* what RFC 2047 lets stand in a phrase */
        else
            piece = std::string("=") + hex[c >> 4] + hex[c & 15];
        // A word is closed when "=?charset?Q?", its text and the closing "?=" would exceed 75
        // characters; with "utf-8" the prefix takes 10, which leaves 63 for the encoded text.
        if (prefix.size() + word.size() + piece.size() + 2 > 75)
            closeWord();
        word += piece;
    }
    closeWord();
    return out;
}

// --- parameters -----------------------------------------------------------------------------------

std::string HeaderParams::Get(const char *name) const
{
    // A parameter that is absent gives an empty string, the same as one given empty.
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Decodes only a "%" that two hex digits follow; any other "%" is kept as it is.
static std::string PercentDecode(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue((unsigned char)text[i + 1]) >= 0 &&
            HexValue((unsigned char)text[i + 2]) >= 0) {
            out += (char)(HexValue((unsigned char)text[i + 1]) * 16 + HexValue((unsigned char)text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

/* Reads a token or quoted string at pos; pos ends after it. */
static std::string ReadParamValue(const std::string &s, size_t &pos)
{
    std::string value;
    // In a quoted string a backslash keeps the byte after it, and a string with no closing quote
    // runs to the end of the header.
    if (pos < s.size() && s[pos] == '"') {
        pos++;
        while (pos < s.size() && s[pos] != '"') {
            if (s[pos] == '\\' && pos + 1 < s.size())
                pos++;
            value += s[pos++];
        }
        if (pos < s.size())
            pos++;
        return value;
    }
    // An unquoted value runs up to the next ";" and loses its surrounding blanks.
    while (pos < s.size() && s[pos] != ';')
        value += s[pos++];
    return Trim(value);
}

// Splits a header such as Content-Type into its lower-cased value and its parameters, with RFC
// 2231 sections and charsets joined. For example filename*0*=utf-8''caf%C3%A9 and
// filename*1=".txt" give the bytes "caf" C3 A9 ".txt", converted from utf-8.
HeaderParams ParseHeaderParams(const std::string &header)
{
    HeaderParams result;
    size_t semi = header.find(';');
    result.value = ToLower(Trim(header.substr(0, semi)));
    /* Parenthesised comments after the value ("text/plain (comment)") are dropped. */
    size_t paren = result.value.find('(');
    if (paren != std::string::npos)
        result.value = Trim(result.value.substr(0, paren));
    if (semi == std::string::npos)
        return result;

    struct Piece {
        std::string text;
        bool encoded;
    };
    // Pieces are kept by name and by section number; the inner map is ordered, so sections join in
    // numeric order whatever order they came in.
    std::map<std::string, std::map<int, Piece>> continued;
    std::map<std::string, std::string> charsets;
    size_t pos = semi + 1;
    while (pos < header.size()) {
        while (pos < header.size() && (IsBlank(header[pos]) || header[pos] == ';'))
            pos++;
        size_t eq = header.find('=', pos);
        if (eq == std::string::npos)
            break;
        std::string name = ToLower(Trim(header.substr(pos, eq - pos)));
        pos = eq + 1;
        while (pos < header.size() && IsBlank(header[pos]))
            pos++;
        std::string value = ReadParamValue(header, pos);
        while (pos < header.size() && header[pos] != ';')
            pos++;
        // Nameless parameters and names longer than 200 bytes are skipped.
        if (name.empty() || name.size() > 200)
            continue;
        // A trailing "*" marks a percent-encoded piece, which is decoded when the sections are
        // joined.
        bool encoded = !name.empty() && name.back() == '*';
        if (encoded)
            name.pop_back();
        size_t star = name.find('*');
        int section = 0;
        if (star != std::string::npos) {
            // atoi reads the section number after the first "*", giving 0 when no digits follow;
            // numbers outside 0 to 999 drop the piece.
            section = atoi(name.c_str() + star + 1);
            name.erase(star);
            if (section < 0 || section > 999)
                continue;
        }
        // Only an encoded section 0 carries the charset'language' prefix; a value without two
        // quotes is kept whole and no charset is recorded for the name.
        if (encoded && section == 0) {
            /* charset'language'value */
            size_t q1 = value.find('\'');
            size_t q2 = q1 == std::string::npos ? std::string::npos : value.find('\'', q1 + 1);
            if (q2 != std::string::npos) {
                charsets[name] = value.substr(0, q1);
                value = value.substr(q2 + 1);
            }
        }
        continued[name][section] = Piece{ value, encoded };
    }
    // A repeated name and section keeps the last piece given; names with no encoded piece go
    // through DecodeHeaderText instead of a charset conversion.
    for (auto &entry : continued) {
        std::string bytes;
        bool anyEncoded = false;
        for (auto &piece : entry.second) {
            bytes += piece.second.encoded ? PercentDecode(piece.second.text) : piece.second.text;
            anyEncoded = anyEncoded || piece.second.encoded;
        }
        if (anyEncoded)
            result.params[entry.first] = TextToAnsi(charsets[entry.first], bytes);
        else
            result.params[entry.first] = DecodeHeaderText(bytes); /* names often come as encoded words */
    }
    return result;
}

// --- addresses ------------------------------------------------------------------------------------

static void AddMailbox(std::vector<MailAddress> &list, const std::string &display, const std::string &angle,
                       bool hadAngle, const std::string &comment)
{
    // With angle brackets the bracketed text is the address and the text around them the name.
    MailAddress address;
    if (hadAngle) {
        address.address = Trim(angle);
        address.name = Trim(display);
    } else {
        /* "user@host (Name)" or a bare address; a word without "@" is a bare name. */
        std::string bare = Trim(display);
        // A bare word holding "@", or any bare word when there is no comment, is taken as the
        // address; a word without "@" that has a comment beside it is taken as the name.
        if (bare.find('@') != std::string::npos || comment.empty())
            address.address = bare;
        else
            address.name = bare;
        if (address.name.empty())
            address.name = Trim(comment);
        // A bare word with no "@" and no name at all becomes the name, so "undisclosed-recipients"
        // is kept as a name with an empty address.
        if (address.address.find('@') == std::string::npos && !address.address.empty() && address.name.empty()) {
            address.name = address.address;
            address.address.clear();
        }
    }
    /* A route ("@a,@b:user@host") is history; the mailbox is after the colon. */
    size_t colon = address.address.rfind(':');
    if (colon != std::string::npos)
        address.address = address.address.substr(colon + 1);
    address.name = DecodeHeaderText(address.name);
    address.address = TextToAnsi("", address.address);
    // A mailbox with neither name nor address is dropped, so empty entries such as ",," add
    // nothing.
    if (!address.name.empty() || !address.address.empty())
        list.push_back(address);
}

// Walks the value once, gathering a display text, an angle address and the first comment for each
// mailbox, and hands them to AddMailbox at each "," or ";" and at the end. For example "Team: a@x,
// \"B\" <b@y>;" gives a@x and B <b@y>, with the group name dropped.
std::vector<MailAddress> ParseAddressList(const std::string &value)
{
    std::vector<MailAddress> list;
    std::string display, angle, comment;
    bool inAngle = false, hadAngle = false;
    /* Whether display holds an "@", kept as it grows: a search at each ":" of a long list
       would cost the square of its length. */
    bool displayHasAt = false;
    size_t n = value.size();
    for (size_t i = 0; i < n; i++) {
        char c = value[i];
        if (c == '"' && !inAngle) {
            /* The quotes go; what is inside is part of the display name. */
            i++;
            while (i < n && value[i] != '"') {
                if (value[i] == '\\' && i + 1 < n)
                    i++;
                displayHasAt = displayHasAt || value[i] == '@';
                display += value[i++];
            }
        } else if (c == '(') {
            // Nested parentheses are followed by depth, and the loop leaves i on the closing ")"
            // so the for loop steps past it; only the first comment of a mailbox is kept.
            int depth = 1;
            std::string text;
            while (++i < n && depth > 0) {
                if (value[i] == '\\' && i + 1 < n) {
                    text += value[++i];
                    continue;
                }
                if (value[i] == '(')
                    depth++;
                else if (value[i] == ')' && --depth == 0)
                    break;
                text += value[i];
            }
            if (comment.empty())
                comment = text;
        } else if (c == '<' && !inAngle) {
            inAngle = true;
            hadAngle = true;
            angle.clear();
        } else if (c == '>' && inAngle) {
            inAngle = false;
        } else if (inAngle) {
            angle += c;
        } else if (c == ':' && !hadAngle && !displayHasAt) {
            display.clear(); /* a group's name */
            comment.clear();
        } else if (c == ',' || c == ';') {
            AddMailbox(list, display, angle, hadAngle, comment);
            display.clear();
            displayHasAt = false;
            angle.clear();
            comment.clear();
            hadAngle = false;
        } else {
            displayHasAt = displayHasAt || c == '@';
            display += c;
        }
    }
    AddMailbox(list, display, angle, hadAngle, comment);
    return list;
}

// Writes "<address>" alone when the name is empty or the same as the address; otherwise writes the
// name, then " <address>".
std::string FormatAddress(const MailAddress &address, const std::string &charset)
{
    if (address.name.empty() || address.name == address.address)
        return "<" + address.address + ">";
    // Any byte of 0x80 or more or a control byte makes the name go as encoded words; otherwise any
    // of the special bytes makes it go as a quoted string with "\"" and "\\" escaped, and a name
    // with neither goes as it is.
    bool special = false, plain = true;
    for (unsigned char c : address.name) {
        if (c >= 0x80 || c < 0x20)
            plain = false;
        if (strchr("()<>[]:;@\\,.\"", c))
            special = true;
    }
    std::string name;
    if (!plain) {
        name = EncodeHeaderText(address.name, charset);
    } else if (special) {
        name = "\"";
        for (char c : address.name) {
            if (c == '"' || c == '\\')
                name += '\\';
            name += c;
        }
        name += "\"";
    } else {
        name = address.name;
    }
    return name + " <" + address.address + ">";
}
