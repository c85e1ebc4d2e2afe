/* IMAP responses: framing and parsing (RFC 3501 section 9, as servers send it). */
#include "store/imap/imap_response.h"

#include <stdio.h>
#include <string.h>

namespace {

// ParseList refuses lists nested deeper than this, which bounds the recursion a server's nested
// parentheses or brackets can cause through ParseValue.
const int MAX_DEPTH = 32;

// Only ASCII a to z are folded to upper case, and the lengths must match exactly, so "nil" and
// "Nil" equal "NIL" but "NILS" does not.
bool SameNoCase(const std::string &text, const char *word)
{
    size_t n = strlen(word);
    if (text.size() != n)
        return false;
    for (size_t i = 0; i < n; i++) {
        char a = text[i], b = word[i];
        if (a >= 'a' && a <= 'z')
            a = (char)(a - 32);
        if (b >= 'a' && b <= 'z')
            b = (char)(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

/* The literal count that ends a line ("{123}" or "{123+}"), looking back from its end. */
bool LiteralAtEnd(const std::string &buffer, size_t lineStart, size_t lineEnd, size_t &count, bool &bad)
{
    // Walks back from lineEnd over '}', an optional '+', at most 12 digits, then '{'. For "* 1
    // FETCH (BODY[] {123}" the count is 123. Without a count it returns false with bad untouched;
    // bad is set only for a count over IMAP_LITERAL_LIMIT, which makes the framer give up.
    size_t p = lineEnd;
    if (p <= lineStart || buffer[p - 1] != '}')
        return false;
    p--;
    if (p > lineStart && buffer[p - 1] == '+')
        p--;
    size_t digitsEnd = p;
    while (p > lineStart && buffer[p - 1] >= '0' && buffer[p - 1] <= '9' && digitsEnd - p < 12)
        p--;
    if (p == digitsEnd || p <= lineStart || buffer[p - 1] != '{')
        return false;
    count = 0;
    for (size_t i = p; i < digitsEnd; i++) {
        count = count * 10 + (size_t)(buffer[i] - '0');
        // Checking after every digit stops the count before it can grow far past the limit, let
        // alone overflow.
        if (count > IMAP_LITERAL_LIMIT) {
            bad = true;
            return false;
        }
    }
    return true;
}

// Reads text from at onward; error keeps the first failure only, because Fail never overwrites it.
struct Cursor {
    const std::string &text;
    size_t at;
    std::string error;

    bool AtEnd() const { return at >= text.size(); }
    char Peek() const { return at < text.size() ? text[at] : '\0'; }
    void SkipSpaces()
    {
        while (at < text.size() && text[at] == ' ')
            at++;
    }
    bool Fail(const char *why)
    {
        if (error.empty())
            error = why;
        return false;
    }
};

/* Inside brackets ("BODY[HEADER.FIELDS (A B)]") blanks and parentheses belong to the atom. */
bool IsAtomChar(char c, bool inBrackets)
{
    // Line breaks and NUL end an atom even inside brackets, so a bracket left open cannot swallow
    // the rest of the response.
    if (c == '\r' || c == '\n' || c == '\0')
        return false;
    if (inBrackets)
        return true;
    // Outside brackets ']' ends an atom, so in "[UIDNEXT 5]" the atom "5" stops and the code's
    // list can close.
    return c != ' ' && c != '(' && c != ')' && c != '"' && c != '{' && c != ']';
}

bool ParseValue(Cursor &cursor, ImapValue &value, int depth);

/* Items up to the closing character; the opening one is already taken. */
bool ParseList(Cursor &cursor, ImapValue &list, char close, int depth)
{
    // Depth grows by one for each nested value; a status code starts at 1.
    if (depth > MAX_DEPTH)
        return cursor.Fail("lists nested too deeply");
    list.kind = ImapValue::LIST;
    for (;;) {
        cursor.SkipSpaces();
        if (cursor.AtEnd())
            return cursor.Fail("a list is not closed");
        if (cursor.Peek() == close) {
            cursor.at++;
            return true;
        }
        list.items.emplace_back();
        if (!ParseValue(cursor, list.items.back(), depth + 1))
            return false;
    }
}

bool ParseQuoted(Cursor &cursor, ImapValue &value)
{
    value.kind = ImapValue::STRING;
    // Skips the opening quote. A backslash takes the next character as it stands, and a line break
    // inside the quotes counts as an unclosed string.
    cursor.at++;
    while (!cursor.AtEnd()) {
        char c = cursor.text[cursor.at++];
        if (c == '"')
            return true;
        if (c == '\\' && !cursor.AtEnd())
            c = cursor.text[cursor.at++];
        if (c == '\r' || c == '\n')
            break;
        value.text += c;
    }
    return cursor.Fail("a quoted string is not closed");
}

bool ParseLiteral(Cursor &cursor, ImapValue &value)
{
    value.kind = ImapValue::STRING;
    // The cursor stands on '{'. The framer already kept the literal's bytes after "}\r\n" inside
    // the response, so "{5}\r\nhello" gives "hello", taken by count and not scanned.
    size_t count = 0, p = cursor.at + 1, digits = 0;
    while (p < cursor.text.size() && cursor.text[p] >= '0' && cursor.text[p] <= '9' && digits < 12) {
        count = count * 10 + (size_t)(cursor.text[p++] - '0');
        digits++;
    }
    if (p < cursor.text.size() && cursor.text[p] == '+')
        p++;
    if (digits == 0 || count > IMAP_LITERAL_LIMIT || cursor.text.compare(p, 3, "}\r\n") != 0)
        return cursor.Fail("a literal's count is not well formed");
    p += 3;
    // After the comparison succeeds, p is at most the text's size, so this subtraction cannot
    // wrap.
    if (cursor.text.size() - p < count)
        return cursor.Fail("a literal is cut short");
    value.text.assign(cursor.text, p, count);
    cursor.at = p + count;
    return true;
}

/* An atom; a bracket inside it ("BODY[HEADER.FIELDS (A B)]") runs to its close. */
bool ParseAtom(Cursor &cursor, ImapValue &value)
{
    value.kind = ImapValue::ATOM;
    size_t begin = cursor.at;
    // While brackets is above zero, every character but a line break or NUL belongs to the atom,
    // so "BODY[HEADER.FIELDS (A B)]" stays one atom.
    int brackets = 0;
    while (!cursor.AtEnd() && IsAtomChar(cursor.Peek(), brackets > 0)) {
        char c = cursor.Peek();
        if (c == '[')
            brackets++;
        else if (c == ']')
            brackets--;
        cursor.at++;
    }
    if (cursor.at == begin)
        return cursor.Fail("an unexpected character");
    value.text.assign(cursor.text, begin, cursor.at - begin);
    // NIL in any case becomes a NIL value with empty text, which callers can tell apart from the
    // quoted string "NIL".
    if (SameNoCase(value.text, "NIL")) {
        value.kind = ImapValue::NIL;
        value.text.clear();
    }
    return true;
}

bool ParseValue(Cursor &cursor, ImapValue &value, int depth)
{
    char c = cursor.Peek();
    if (c == '(' || c == '[') {
        cursor.at++;
        // The opening character is kept as the list's text, so callers can tell a parenthesised
        // list from a bracketed one.
        value.text = std::string(1, c);
        return ParseList(cursor, value, c == '(' ? ')' : ']', depth);
    }
    if (c == '"')
        return ParseQuoted(cursor, value);
    if (c == '{')
        return ParseLiteral(cursor, value);
    return ParseAtom(cursor, value);
}

/* The rest of a status: an optional response code, then free text. */
bool ParseStatusText(Cursor &cursor, ImapResponse &parsed)
{
    // With no bracket, code stays an empty list, which is how callers know there was no response
    // code.
    parsed.code.kind = ImapValue::LIST;
    cursor.SkipSpaces();
    if (cursor.Peek() == '[') {
        cursor.at++;
        parsed.code.text = "[";
        if (!ParseList(cursor, parsed.code, ']', 1))
            return false;
        cursor.SkipSpaces();
    }
    parsed.text.assign(cursor.text, cursor.at, std::string::npos);
    return true;
}

bool IsStatus(const std::string &kind)
{
    return kind == "OK" || kind == "NO" || kind == "BAD" || kind == "BYE" || kind == "PREAUTH";
}

// Stops at a space, '(' or '[', so "OK[ALERT] x" gives "OK" and leaves the bracket for
// ParseStatusText.
std::string UpperWord(Cursor &cursor)
{
    std::string word;
    while (!cursor.AtEnd() && cursor.Peek() != ' ' && cursor.Peek() != '(' && cursor.Peek() != '[') {
        char c = cursor.text[cursor.at++];
        word += (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    }
    return word;
}

} // namespace

bool ImapValue::Is(const char *atom) const
{
    return kind == ATOM && SameNoCase(text, atom);
}

const ImapValue *ImapValue::After(const char *atom) const
{
    for (size_t i = 0; i + 1 < items.size(); i++)
        if (items[i].Is(atom))
            return &items[i + 1];
    return nullptr;
}

void ImapFramer::Add(const char *data, size_t size)
{
    /* What was handed out goes once it is most of the buffer, so each byte moves a bounded
       number of times. */
    if (start > 65536 && start > buffer.size() / 2) {
        // scan and lineStart are offsets into buffer, so they shift down with the erased prefix.
        buffer.erase(0, start);
        scan -= start;
        lineStart -= start;
        start = 0;
    }
    buffer.append(data, size);
}

bool ImapFramer::Take(std::string &response)
{
    // start is where the pending response begins, lineStart where its current line begins (past
    // any literal), and scan where the search for the next line feed resumes. A line ending in a
    // literal count makes the response run on past that many bytes.
    while (!broken) {
        size_t lf = buffer.find('\n', scan);
        if (lf == std::string::npos) {
            scan = buffer.size();
            // A line still without its line feed may grow only to IMAP_LINE_LIMIT; past that the
            // framer stays broken.
            broken = scan - lineStart > IMAP_LINE_LIMIT;
            return false;
        }
        // A carriage return before the line feed is dropped, and a bare line feed is accepted as
        // well.
        size_t lineEnd = lf > lineStart && buffer[lf - 1] == '\r' ? lf - 1 : lf;
        size_t count = 0;
        bool bad = false;
        if (LiteralAtEnd(buffer, lineStart, lineEnd, count, bad)) {
            if (buffer.size() - (lf + 1) < count) {
                scan = lf; /* the count is read again, a few bytes, once the rest is here */
                return false;
            }
            // Skips the literal's bytes; the line after them still belongs to the same response.
            scan = lineStart = lf + 1 + count;
            continue;
        }
        if (bad)
            break;
        // The response runs from start, through every inner line and literal, up to but not
        // including the final line break.
        response.assign(buffer, start, lineEnd - start);
        start = lineStart = scan = lf + 1;
        return true;
    }
    broken = true;
    return false;
}

bool ParseImapResponse(const std::string &response, ImapResponse &parsed, std::string &error)
{
    parsed = ImapResponse();
    Cursor cursor{ response, 0, std::string() };
    // The tag is everything before the first space; "+" marks a continuation request, whose rest
    // is kept as text only.
    while (!cursor.AtEnd() && cursor.Peek() != ' ')
        parsed.tag += cursor.text[cursor.at++];
    if (parsed.tag.empty()) {
        error = "a response without a tag";
        return false;
    }
    cursor.SkipSpaces();
    if (parsed.tag == "+") {
        parsed.text.assign(response, cursor.at, std::string::npos);
        return true;
    }
    parsed.kind = UpperWord(cursor);
    // An untagged response that starts with a digit carries a message number: "* 12 FETCH (...)"
    // gives number 12 and kind FETCH.
    if (parsed.tag == "*" && !parsed.kind.empty() && parsed.kind[0] >= '0' && parsed.kind[0] <= '9') {
        unsigned long number = 0;
        for (char c : parsed.kind) {
            if (c < '0' || c > '9' || number > 429496729ul) {
                error = "a message number is not well formed";
                return false;
            }
            number = number * 10 + (unsigned long)(c - '0');
        }
        parsed.number = number;
        cursor.SkipSpaces();
        parsed.kind = UpperWord(cursor);
    }
    if (parsed.kind.empty()) {
        error = "a response without a kind";
        return false;
    }
    // Status responses (OK, NO, BAD, BYE, PREAUTH) carry a code and text rather than values.
    if (IsStatus(parsed.kind)) {
        if (!ParseStatusText(cursor, parsed)) {
            error = cursor.error;
            return false;
        }
        return true;
    }
    for (;;) {
        cursor.SkipSpaces();
        if (cursor.AtEnd())
            return true;
        parsed.values.emplace_back();
        if (!ParseValue(cursor, parsed.values.back(), 0)) {
            error = cursor.error;
            return false;
        }
    }
}

// Backslash and quote are escaped; a line break or NUL cannot go inside a quoted string, so the
// result is false. For example, a"b becomes "a\"b".
bool QuoteImap(const std::string &text, std::string &quoted)
{
    quoted = "\"";
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return true;
}

bool ParseImapDate(const std::string &text, long long &unixTime)
{
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, zone = 0;
    char month[4] = "", sign = '+';
    // Leading spaces go first, since a day of one digit may come padded with a space.
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed[0] == ' ')
        trimmed.erase(0, 1);
    // %3c reads three characters without adding a NUL; month[3] stays zero from its initialiser,
    // so strstr sees a proper string.
    if (sscanf(trimmed.c_str(), "%2d-%3c-%4d %2d:%2d:%2d %c%4d", &day, month, &year, &hour, &minute, &second, &sign,
               &zone) != 8)
        return false;
    const char *found = strstr(months, month);
    // A match must start at a multiple of three, since strstr can also find "anF" across two
    // names. A second of 60 lets a leap second through.
    if (!found || (found - months) % 3 != 0 || (sign != '+' && sign != '-') || day < 1 || day > 31 ||
        year < 1970 || year > 9999 || hour > 23 || minute > 59 || second > 60 || zone > 1400 || zone < 0)
        return false;
    int m = (int)(found - months) / 3 + 1;
    /* Days since 1970 of a civil date (the proleptic Gregorian calendar). */
    int y = year - (m <= 2);
    int era = y / 400;
    int yearOfEra = y - era * 400;
    int dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Subtracting 719468 moves the count of days from this March-based reckoning onto days since
    // 1970.
    long long days = (long long)era * 146097 + dayOfEra - 719468;
    // A zone of "+0130" gives 1 * 3600 + 30 * 60 = 5400 seconds; a plus zone is ahead of UTC, so
    // the offset is subtracted.
    long long offset = (zone / 100) * 3600 + (zone % 100) * 60;
    unixTime = days * 86400 + hour * 3600 + minute * 60 + second - (sign == '+' ? offset : -offset);
    return true;
}
