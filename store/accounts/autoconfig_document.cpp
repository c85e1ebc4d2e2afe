/* The autoconfiguration document (clientConfig 1.1), read by a small XML reader of its own:
   one pass, no document type, no entities but XML's five and character references, a bounded
   depth, and every malformed document refused whole. What a provider sends is hostile like any
   other byte from outside. */
#include "store/accounts/discovery_steps.h"
#include "store/platform/platform.h"

#include <ctype.h>
#include <string.h>

namespace {

const size_t DEPTH_LIMIT = 16;
const size_t NAME_LIMIT = 64;
const size_t FIELD_LIMIT = 1024;

/* One <incomingServer> or <outgoingServer> while it is read. */
struct ServerBeingRead {
    bool open = false;
    bool outgoing = false;
    std::string type, hostname, port, socketType, username;
};

struct Reader {
    std::string_view text;
    size_t at = 0;
    std::vector<std::string> open; /* the names of the elements around the reader */
    ServerBeingRead server;
    std::string *field = nullptr; /* the server's field whose text is being read */
    const AddressParts *address = nullptr;
    FoundServers found;
    bool imapFound = false, smtpFound = false;

    bool AtEnd() const { return at >= text.size(); }
    bool Next(const char *literal) const { return text.compare(at, strlen(literal), literal) == 0; }
    void SkipSpace()
    {
        while (!AtEnd() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            at++;
    }
    /* Past the next occurrence of the end (a comment's or an instruction's); false without one. */
    bool SkipPast(const char *end)
    {
        size_t found = text.find(end, at);
        if (found == std::string_view::npos)
            return false;
        at = found + strlen(end);
        return true;
    }
};

bool NameChar(char c)
{
    return isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.' || c == ':';
}

bool ReadName(Reader &reader, std::string &name)
{
    size_t start = reader.at;
    while (!reader.AtEnd() && NameChar(reader.text[reader.at]) && reader.at - start <= NAME_LIMIT)
        reader.at++;
    name.assign(reader.text.substr(start, reader.at - start));
    return !name.empty() && name.size() <= NAME_LIMIT && !isdigit((unsigned char)name[0]);
}

/* An entity or character reference at the reader ('&' already passed), decoded into out. */
bool ReadReference(Reader &reader, std::string &out)
{
    static const struct {
        const char *name;
        char c;
    } kEntities[] = { { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' } };
    for (const auto &entity : kEntities)
        if (reader.Next(entity.name)) {
            reader.at += strlen(entity.name);
            out += entity.c;
            return true;
        }
    if (!reader.Next("#"))
        return false; /* an entity of a document type: none is taken */
    reader.at++;
    bool hex = reader.Next("x");
    if (hex)
        reader.at++;
    unsigned long code = 0;
    size_t digits = 0;
    for (; !reader.AtEnd() && reader.text[reader.at] != ';'; reader.at++, digits++) {
        char c = reader.text[reader.at];
        int value = isdigit((unsigned char)c) ? c - '0'
                    : hex && isxdigit((unsigned char)c) ? tolower((unsigned char)c) - 'a' + 10
                                                         : -1;
        if (value < 0 || digits >= 8)
            return false;
        code = code * (hex ? 16 : 10) + (unsigned long)value;
    }
    if (reader.AtEnd() || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    reader.at++;
    AppendUtf8(out, code);
    return true;
}

/* Text up to the next '<' (or an attribute's value up to its quote), references decoded. */
bool ReadText(Reader &reader, char until, std::string &out)
{
    while (!reader.AtEnd() && reader.text[reader.at] != until) {
        char c = reader.text[reader.at++];
        if (c == '&') {
            if (!ReadReference(reader, out))
                return false;
        } else if (c == '<') {
            return false;
        } else {
            out += c;
        }
        if (out.size() > FIELD_LIMIT)
            out.resize(FIELD_LIMIT + 1); /* too long for any field: spoils it, costs nothing more */
    }
    return !reader.AtEnd();
}

std::string Trimmed(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t\r\n"), last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool Is(const std::string &text, const char *word)
{
    size_t n = strlen(word);
    if (text.size() != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)text[i]) != tolower((unsigned char)word[i]))
            return false;
    return true;
}

/* A server just closed: kept when it is the first usable one of its kind. */
void TakeServer(Reader &reader)
{
    ServerBeingRead &s = reader.server;
    bool &taken = s.outgoing ? reader.smtpFound : reader.imapFound;
    if (taken || !Is(s.type, s.outgoing ? "smtp" : "imap"))
        return;
    ServerSettings settings;
    /* Providers that serve many domains name their hosts after the address's ("mail.%EMAILDOMAIN%"). */
    settings.host = FillUserName(Trimmed(s.hostname), *reader.address);
    std::string socketType = Trimmed(s.socketType);
    if (Is(socketType, "SSL") || Is(socketType, "TLS"))
        settings.security = SECURITY_TLS;
    else if (Is(socketType, "STARTTLS"))
        settings.security = SECURITY_STARTTLS;
    else
        return; /* plain text, or nothing said: never offered */
    unsigned long port = 0;
    if (!PlainHostName(settings.host) || settings.host.back() == '.' || !DecimalNumber(Trimmed(s.port), port) ||
        port == 0 || port > 65535)
        return;
    settings.port = (unsigned short)port;
    std::string user = Trimmed(s.username);
    settings.user = FillUserName(user.empty() ? "%EMAILADDRESS%" : user, *reader.address);
    (s.outgoing ? reader.found.smtp : reader.found.imap) = settings;
    taken = true;
}

bool ReadStartTag(Reader &reader)
{
    std::string name;
    if (!ReadName(reader, name) || reader.open.size() >= DEPTH_LIMIT)
        return false;
    if (reader.open.empty() && name != "clientConfig")
        return false;
    std::string type;
    for (int attributes = 0;; attributes++) {
        size_t before = reader.at;
        reader.SkipSpace();
        if (reader.Next("/>") || reader.Next(">"))
            break;
        std::string attribute, value;
        if (reader.at == before || attributes >= 16 || !ReadName(reader, attribute))
            return false;
        reader.SkipSpace();
        if (!reader.Next("="))
            return false;
        reader.at++;
        reader.SkipSpace();
        if (reader.AtEnd() || (reader.text[reader.at] != '"' && reader.text[reader.at] != '\''))
            return false;
        char quote = reader.text[reader.at++];
        if (!ReadText(reader, quote, value))
            return false;
        reader.at++;
        if (attribute == "type")
            type = value;
    }
    bool empty = reader.Next("/>");
    reader.at += empty ? 2 : 1;
    size_t depth = reader.open.size();
    if (depth == 2 && reader.open[1] == "emailProvider" && (name == "incomingServer" || name == "outgoingServer")) {
        reader.server = ServerBeingRead();
        reader.server.open = true;
        reader.server.outgoing = name == "outgoingServer";
        reader.server.type = type;
    }
    reader.field = nullptr;
    if (depth == 3 && reader.server.open) {
        ServerBeingRead &s = reader.server;
        reader.field = name == "hostname" ? &s.hostname : name == "port" ? &s.port
                       : name == "socketType"               ? &s.socketType
                       : name == "username"                 ? &s.username
                                                            : nullptr;
    }
    if (empty) {
        reader.field = nullptr;
        if (depth == 2 && reader.server.open) {
            TakeServer(reader);
            reader.server.open = false;
        }
        return true;
    }
    reader.open.push_back(name);
    return true;
}

bool ReadEndTag(Reader &reader)
{
    std::string name;
    if (!ReadName(reader, name) || reader.open.empty() || reader.open.back() != name)
        return false;
    reader.SkipSpace();
    if (!reader.Next(">"))
        return false;
    reader.at++;
    reader.open.pop_back();
    reader.field = nullptr;
    if (reader.open.size() == 2 && reader.server.open) {
        TakeServer(reader);
        reader.server.open = false;
    }
    return true;
}

} // namespace

bool ParseAutoconfig(std::string_view document, const AddressParts &address, FoundServers &found)
{
    Reader reader;
    reader.text = document;
    reader.address = &address;
    if (reader.Next("\xEF\xBB\xBF"))
        reader.at = 3;
    bool rootSeen = false;
    while (!reader.AtEnd()) {
        if (reader.open.empty()) {
            reader.SkipSpace();
            if (reader.AtEnd())
                break;
        }
        if (reader.Next("<!--")) {
            if (!reader.SkipPast("-->"))
                return false;
        } else if (reader.Next("<?")) {
            if (!reader.SkipPast("?>"))
                return false;
        } else if (reader.Next("<!")) {
            return false; /* a document type (with its entities) or CDATA: no provider needs them */
        } else if (reader.Next("</")) {
            reader.at += 2;
            if (!ReadEndTag(reader))
                return false;
        } else if (reader.Next("<")) {
            reader.at++;
            if (rootSeen && reader.open.empty())
                return false; /* a second root */
            rootSeen = true;
            if (!ReadStartTag(reader))
                return false;
        } else {
            if (reader.open.empty())
                return false; /* text outside the root */
            std::string text;
            if (!ReadText(reader, '<', text))
                return false;
            if (reader.field) {
                *reader.field += text;
                if (reader.field->size() > FIELD_LIMIT)
                    reader.field->resize(FIELD_LIMIT + 1);
            }
        }
    }
    if (!rootSeen || !reader.open.empty() || !reader.imapFound)
        return false;
    reader.found.step = STEP_AUTOCONFIG;
    found = reader.found;
    return true;
}
