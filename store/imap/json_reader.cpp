/* A strict reader of one JSON object's members: recursive descent, with the depth bounded so that
   a hostile document cannot exhaust the stack. */
#include "store/imap/json_reader.h"
#include "store/platform/platform.h"

namespace {

struct Reader {
    std::string_view text;
    size_t at = 0;
    std::string error;

    bool Fail(const char *why)
    {
        if (error.empty())
            error = why;
        return false;
    }
    void SkipSpace()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            at++;
    }
    bool Take(char c)
    {
        SkipSpace();
        if (at < text.size() && text[at] == c) {
            at++;
            return true;
        }
        return false;
    }
    int Hex4()
    {
        if (text.size() - at < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; i++) {
            char c = text[at++];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }
    /* A \u escape after its backslash and u, a surrogate pair taken whole. */
    bool Unicode(std::string &out)
    {
        int high = Hex4();
        if (high < 0)
            return Fail("a \\u escape is not four hexadecimal digits");
        unsigned long code = (unsigned long)high;
        if (high >= 0xDC00 && high <= 0xDFFF)
            return Fail("a \\u escape is half a character");
        if (high >= 0xD800 && high <= 0xDBFF) {
            if (text.size() - at < 2 || text[at] != '\\' || text[at + 1] != 'u')
                return Fail("a \\u escape is half a character");
            at += 2;
            int low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                return Fail("a \\u escape is half a character");
            code = 0x10000 + (((unsigned long)high - 0xD800) << 10) + ((unsigned long)low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }
    /* A string from its opening quote. */
    bool String(std::string &out)
    {
        if (!Take('"'))
            return Fail("a string was expected");
        for (;;) {
            if (at >= text.size())
                return Fail("a string does not end");
            char c = text[at++];
            if (c == '"')
                return true;
            if ((unsigned char)c < 0x20)
                return Fail("a string holds a control character");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= text.size())
                return Fail("a string does not end");
            char escaped = text[at++];
            switch (escaped) {
            case '"': case '\\': case '/': out += escaped; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!Unicode(out))
                    return false;
                break;
            default: return Fail("a string holds an unknown escape");
            }
        }
    }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }
    bool Digits()
    {
        size_t from = at;
        while (at < text.size() && Digit(text[at]))
            at++;
        return at > from;
    }
    /* -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)? */
    bool Number(std::string &out)
    {
        size_t from = at;
        if (at < text.size() && text[at] == '-')
            at++;
        if (at < text.size() && text[at] == '0')
            at++;
        else if (!Digits())
            return Fail("a number is not well formed");
        if (at < text.size() && text[at] == '.' && (++at, !Digits()))
            return Fail("a number is not well formed");
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            at++;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                at++;
            if (!Digits())
                return Fail("a number is not well formed");
        }
        out.assign(text.substr(from, at - from));
        return true;
    }
    bool Word(const char *word, std::string &out)
    {
        std::string_view expected(word);
        if (text.substr(at, expected.size()) != expected)
            return Fail("a value is not well formed");
        at += expected.size();
        out = word;
        return true;
    }
    /* Any value; objects and arrays are read through and left out. */
    bool Value(JsonMember &member, int depth)
    {
        SkipSpace();
        if (at >= text.size())
            return Fail("a value is missing");
        char c = text[at];
        member.text.clear();
        if (c == '"') {
            member.kind = JsonMember::STRING;
            return String(member.text);
        }
        if (c == '{' || c == '[') {
            member.kind = JsonMember::NESTED;
            if (depth >= JSON_DEPTH)
                return Fail("objects or arrays nest too deeply");
            return c == '{' ? Object(nullptr, depth + 1) : Array(depth + 1);
        }
        if (c == '-' || Digit(c)) {
            member.kind = JsonMember::NUMBER;
            return Number(member.text);
        }
        member.kind = JsonMember::LITERAL;
        return Word(c == 't' ? "true" : c == 'f' ? "false" : "null", member.text);
    }
    bool Array(int depth)
    {
        Take('[');
        if (Take(']'))
            return true;
        do {
            JsonMember ignored;
            if (!Value(ignored, depth))
                return false;
        } while (Take(','));
        return Take(']') || Fail("an array does not end");
    }
    /* An object; its members go to members when given. */
    bool Object(std::map<std::string, JsonMember> *members, int depth)
    {
        if (!Take('{'))
            return Fail("an object was expected");
        if (Take('}'))
            return true;
        do {
            std::string name;
            JsonMember member;
            SkipSpace();
            if (!String(name))
                return false;
            if (!Take(':'))
                return Fail("a member has no value");
            if (!Value(member, depth))
                return false;
            if (members && !members->emplace(name, member).second)
                return Fail("a member is named twice");
        } while (Take(','));
        return Take('}') || Fail("an object does not end");
    }
};

} // namespace

bool ReadJsonObject(std::string_view text, std::map<std::string, JsonMember> &members, std::string &error)
{
    members.clear();
    if (text.size() > JSON_LIMIT) {
        error = "the document is too large";
        return false;
    }
    Reader reader{ text };
    bool ok = reader.Object(&members, 1);
    reader.SkipSpace();
    if (ok && reader.at != text.size())
        ok = reader.Fail("something follows the object");
    if (!ok) {
        members.clear();
        error = reader.error;
    }
    return ok;
}
