/* Parsing RFC 5322 / MIME messages into the fields that Simple MAPI hands out. */
#include "store/format/message_parser.h"
#include "common/attachment_name.h"

#include <ctype.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* Bounds that keep hostile messages cheap; real mail stays far below them. */
const int MAX_DEPTH = 16;
// Counts every entity walked, containers included, and the parts a split keeps; anything past it
// is counted in leftOut instead.
const int MAX_PARTS = 1000;
// Fields past this count are still read so that the body start is found, but they are not kept.
const size_t MAX_FIELDS = 10000;
const size_t LONGEST_ATTACHMENT_NAME = 255;

// Fields keep their order in the message; Find and Get return the first of repeated names.
struct Headers {
    std::vector<std::pair<std::string, std::string>> fields; /* lower-case name, unfolded value */

    const std::string *Find(const char *name) const
    {
        for (const auto &field : fields)
            if (field.first == name)
                return &field.second;
        return nullptr;
    }
    std::string Get(const char *name) const
    {
        const std::string *value = Find(name);
        return value ? *value : std::string();
    }
    /* Every occurrence joined, for address fields that a sender repeated. */
    std::string GetAll(const char *name) const
    {
        std::string all;
        for (const auto &field : fields)
            if (field.first == name)
                all += (all.empty() ? "" : ", ") + field.second;
        return all;
    }
};

// Printable ASCII except space and colon, so a line starting with a blank or a colon is never a
// field name.
bool IsFieldNameChar(unsigned char c) { return c > 32 && c < 127 && c != ':'; }

/* Whether text holds piece at pos; false where it would run past the end. */
bool HasAt(std::string_view text, size_t pos, std::string_view piece)
{
    // Compares sizes instead of adding pos + piece.size(), so no sum can wrap.
    return pos <= text.size() && text.size() - pos >= piece.size() && text.compare(pos, piece.size(), piece) == 0;
}

/* Reads the header block of an entity; returns where its body starts. A first line that is not a
   header field means there are no headers; the text is all body. */
size_t ReadHeaders(std::string_view raw, Headers &headers)
{
    size_t pos = 0, n = raw.size();
    /* An mbox envelope line ("From sender date") is no header. */
    if (HasAt(raw, 0, "From ")) {
        size_t nl = raw.find('\n');
        pos = nl == std::string::npos ? n : nl + 1;
    }
    while (pos < n) {
        size_t nl = raw.find('\n', pos);
        size_t next = nl == std::string::npos ? n : nl + 1;
        size_t end = nl == std::string::npos ? n : nl;
        // Lines may end in LF or CRLF; the CR is not part of the line.
        if (end > pos && raw[end - 1] == '\r')
            end--;
        // The empty line ends the header block, and the body starts after it.
        if (end == pos)
            return next; /* the empty line */
        char first = raw[pos];
        // A folded line is appended as it stands, leading blank included; a blank-led line before
        // any field fails the name check below and starts the body.
        if ((first == ' ' || first == '\t') && !headers.fields.empty()) {
            headers.fields.back().second.append(raw.substr(pos, end - pos));
            pos = next;
            continue;
        }
        size_t colon = pos;
        while (colon < end && IsFieldNameChar((unsigned char)raw[colon]))
            colon++;
        // "Hello world" stops at the space, which is no colon, so the body starts at this line and
        // the fields read so far remain.
        if (colon == pos || colon >= end || raw[colon] != ':')
            return pos; /* not a header line: the body starts here */
        if (headers.fields.size() < MAX_FIELDS) {
            std::string name = ToLower(std::string(raw.substr(pos, colon - pos)));
            headers.fields.emplace_back(name, std::string(raw.substr(colon + 1, end - colon - 1)));
        }
        pos = next;
    }
    // No empty line was found: the text was all headers, and the body is empty.
    return n;
}

// Each CR, LF or CRLF becomes one CRLF: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
std::string ToCrlf(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                i++;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

/* RFC 3676: joins the soft line breaks of format=flowed text and undoes space-stuffing. */
std::string Unflow(const std::string &text, bool delSp)
{
    std::string out;
    size_t pos = 0;
    // The loop runs while pos <= size so a last line without a newline is handled too; the break
    // below ends it.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Space-stuffing comes off before the soft test, so a stuffed line that was a lone space
        // becomes empty and hard.
        if (!line.empty() && line[0] == ' ')
            line.erase(0, 1);
        // The signature separator and the last line are always hard: "Hello \nworld\n" gives
        // "Hello world\r\n", or "Helloworld\r\n" with delSp.
        bool soft = !line.empty() && line.back() == ' ' && line != "-- " && nl != std::string::npos;
        if (soft && delSp)
            line.pop_back();
        out += line;
        if (!soft && nl != std::string::npos)
            out += "\r\n";
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return out;
}

/* Where the next c is in text from pos on, or its size. The C library's memchr goes byte by byte
   on some platforms; this one looks at 16 bytes at a time, and a large attachment is millions. */
size_t FindByte(std::string_view text, size_t pos, char c)
{
    const char *data = text.data();
    size_t n = text.size();
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; pos + 16 <= n; pos += 16) {
        // Each set bit of the mask marks a matching byte, and its lowest bit is the first: mask
        // 0b1000 gives pos + 3.
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(data + pos)), wanted));
        if (mask)
            return pos + (size_t)__builtin_ctz((unsigned)mask);
    }
#endif
    // The bytes the 16-byte loop left over, or all bytes without SSE2.
    for (; pos < n; pos++)
        if (data[pos] == c)
            return pos;
    return n;
}

/* The parts of a multipart body, as views into it; empty when no delimiter line is found. Only
   line starts are compared with the delimiter, and a comparison cannot run past its line, so the
   search is linear in the body whatever the boundary. Parts beyond the limit are counted in
   leftOut. */
std::vector<std::string_view> SplitMultipart(std::string_view body, const std::string &boundary, size_t &leftOut)
{
    std::vector<std::string_view> parts;
    std::string delimiter = "--" + boundary;
    size_t partStart = std::string::npos;
    auto addPart = [&](size_t end) {
        if (parts.size() < (size_t)MAX_PARTS)
            parts.push_back(body.substr(partStart, end - partStart));
        else
            leftOut++;
    };
    /* Candidates are the dashes that start a line: a base64 body has none, so its lines are
       passed over at the speed of one search for a byte. */
    for (size_t at = 0; at < body.size();) {
        size_t line = FindByte(body, at, '-');
        if (line >= body.size())
            break;
        at = line + 1;
        // Only a dash at a line start followed by the full delimiter counts; the search goes on
        // one byte further.
        if ((line != 0 && body[line - 1] != '\n') || !HasAt(body, line, delimiter))
            continue;
        size_t nl = body.find('\n', line);
        size_t next = nl == std::string::npos ? body.size() : nl + 1;
        // "--boundary--" closes the multipart, and whatever follows, the epilogue, is dropped.
        bool closing = HasAt(body, line + delimiter.size(), "--");
        if (partStart != std::string::npos) {
            // The line break before a delimiter belongs to the delimiter, so LF and then CR are
            // taken off the part's end.
            size_t end = line;
            if (end > partStart && body[end - 1] == '\n')
                end--;
            if (end > partStart && body[end - 1] == '\r')
                end--;
            addPart(end);
        }
        if (closing)
            return parts;
        // Text before the first delimiter never becomes a part, because partStart is npos until a
        // delimiter is seen.
        partStart = next;
        at = next;
    }
    // A body that ends without a closing delimiter keeps its last part; nothing is added if it
    // would be empty.
    if (partStart != std::string::npos && partStart < body.size())
        addPart(body.size()); /* no closing delimiter: the rest is the last part */
    return parts;
}

// Only for names made up for unnamed parts; an unknown type gets ".bin".
const char *ExtensionOf(const std::string &type)
{
    static const struct {
        const char *type, *extension;
    } table[] = {
        { "message/rfc822", ".eml" },  { "text/plain", ".txt" },       { "text/html", ".htm" },
        { "text/calendar", ".ics" },   { "application/pdf", ".pdf" },  { "image/jpeg", ".jpg" },
        { "image/png", ".png" },       { "image/gif", ".gif" },        { "application/zip", ".zip" },
        { "message/delivery-status", ".txt" },
    };
    for (const auto &entry : table)
        if (type == entry.type)
            return entry.extension;
    return ".bin";
}

// Shared by the whole recursion: parts counts entities against MAX_PARTS, wanted holds the PARSE_
// flags, and body and attachments collect in document order.
struct Walk {
    int parts;
    int wanted;
    std::string body;
    bool hasBody = false;
    std::vector<ParsedAttachment> attachments;
    size_t leftOut = 0; /* parts beyond MAX_PARTS */
};

std::string DecodeTransfer(const std::string &encoding, std::string_view body)
{
    // Any other encoding, such as 7bit, 8bit, binary, none or unknown, is handed back as it
    // stands.
    if (encoding == "base64")
        return DecodeBase64(body);
    if (encoding == "quoted-printable")
        return DecodeQuotedPrintable(body);
    return std::string(body);
}

std::string TransferEncodingOf(const Headers &headers)
{
    return ToLower(Trim(headers.Get("content-transfer-encoding")));
}

/* The alternative to show: plain text first, then HTML, then whatever comes first. */
size_t ChooseAlternative(const std::vector<std::string_view> &parts)
{
    // parts.size() marks that no such part has been found yet.
    size_t html = parts.size(), other = parts.size();
    for (size_t i = 0; i < parts.size(); i++) {
        Headers headers;
        ReadHeaders(parts[i], headers);
        std::string type = ParseHeaderParams(headers.Get("content-type")).value;
        // A part without Content-Type counts as plain text: for [text/html, text/plain] the result
        // is 1.
        if (type.empty() || type == "text/plain")
            return i;
        if (type == "text/html" && html == parts.size())
            html = i;
        if (type.compare(0, 10, "multipart/") == 0 && other == parts.size())
            other = i;
    }
    if (html < parts.size())
        return html;
    // Without a text or multipart part, the first part is walked.
    return other < parts.size() ? other : 0;
}

void WalkEntity(const Headers &headers, std::string_view body, int depth, Walk &walk, const char *defaultType)
{
    if (++walk.parts > MAX_PARTS) {
        walk.leftOut++;
        return;
    }
    HeaderParams contentType = ParseHeaderParams(headers.Get("content-type"));
    std::string type = contentType.value;
    // A missing type, or one without a slash, takes the context's default: text/plain, or
    // message/rfc822 inside a digest.
    if (type.empty() || type.find('/') == std::string::npos)
        type = defaultType;

    if (type.compare(0, 10, "multipart/") == 0) {
        std::string boundary = contentType.Get("boundary");
        std::vector<std::string_view> parts;
        // Past MAX_DEPTH, or without a boundary, parts stays empty and the body is shown below as
        // plain text.
        if (!boundary.empty() && depth < MAX_DEPTH)
            parts = SplitMultipart(body, boundary, walk.leftOut);
        if (!parts.empty()) {
            size_t first = 0, last = parts.size();
            // Of an alternative, only the chosen part is walked, so its siblings add neither text
            // nor attachments.
            if (type == "multipart/alternative") {
                first = ChooseAlternative(parts);
                last = first + 1;
            }
            const char *inner = type == "multipart/digest" ? "message/rfc822" : "text/plain";
            for (size_t i = first; i < last; i++) {
                Headers partHeaders;
                size_t start = ReadHeaders(parts[i], partHeaders);
                WalkEntity(partHeaders, parts[i].substr(start), depth + 1, walk, inner);
            }
            return;
        }
        type = "text/plain"; /* a multipart without parts: show what there is as text */
    }

    HeaderParams disposition = ParseHeaderParams(headers.Get("content-disposition"));
    std::string fileName = disposition.Get("filename");
    if (fileName.empty())
        fileName = contentType.Get("name");
    // Text goes to the body unless marked attachment or named without an inline disposition:
    // text/plain with a filename and no disposition is an attachment, and with "inline" it is
    // body.
    bool textual = (type == "text/plain" || type == "text/html") && disposition.value != "attachment" &&
                   (fileName.empty() || disposition.value == "inline");

    if (textual) {
        // Body parts are skipped when no body is wanted; they never turn into attachments.
        if (!(walk.wanted & PARSE_BODY))
            return;
        std::string text = TextToAnsi(contentType.Get("charset"), DecodeTransfer(TransferEncodingOf(headers), body));
        if (type == "text/html")
            text = HtmlToText(text);
        else if (ToLower(contentType.Get("format")) == "flowed")
            text = Unflow(text, ToLower(contentType.Get("delsp")) == "yes");
        text = ToCrlf(text);
        // Texts of several parts are joined with one CRLF; an empty text adds no separator.
        if (walk.hasBody && !text.empty() && !walk.body.empty())
            walk.body += "\r\n";
        walk.body += text;
        walk.hasBody = true;
        return;
    }
    if (!(walk.wanted & PARSE_ATTACHMENTS))
        return;
    ParsedAttachment attachment;
    fileName = Trim(fileName);
    // A part without a name gets a numbered one: a third attachment of type image/png, with two
    // before it, becomes "attachment-3.png".
    if (fileName.empty())
        fileName = std::string(type == "message/rfc822" ? "message-" : "attachment-") +
                   std::to_string(walk.attachments.size() + 1) + ExtensionOf(type);
    /* Callers use the name as a file name: whatever path the sender wrote stays out of it. */
    attachment.fileName = AttachmentFileName(fileName.c_str(), LONGEST_ATTACHMENT_NAME);
    attachment.source = body;
    // The encoding is kept so that decoding waits for AttachmentData or DecodeAttachment.
    attachment.encoding = TransferEncodingOf(headers);
    walk.attachments.push_back(std::move(attachment));
}

std::string StripAngles(const std::string &text)
{
    // Text between the first "<" and the ">" after it: "<a@b> <c@d>" gives "a@b". Without a pair,
    // the trimmed text is kept whole.
    size_t open = text.find('<');
    size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
    if (close != std::string::npos)
        return text.substr(open + 1, close - open - 1);
    return Trim(text);
}

} // namespace

std::string AttachmentData(const ParsedAttachment &attachment)
{
    return DecodeTransfer(attachment.encoding, attachment.source);
}

bool DecodeAttachment(const ParsedAttachment &attachment, AttachmentSink sink, void *context)
{
    if (attachment.encoding == "base64") {
        /* A piece of the text at a time, into one buffer that the sink empties. */
        const size_t piece = 2u << 20;
        std::vector<char> buffer(Base64Room(piece));
        Base64Decoder decoder;
        std::string_view text = attachment.source;
        // The decoder carries partial groups across pieces and stops the loop once it has seen the
        // end of the data.
        for (size_t at = 0; at < text.size() && !decoder.ended; at += piece) {
            char *end = DecodeBase64Piece(decoder, text.substr(at, piece), buffer.data());
            // A sink that returns false stops the decoding, and the call returns false.
            if (end != buffer.data() && !sink(context, buffer.data(), (size_t)(end - buffer.data())))
                return false;
        }
        // Flushes what the decoder held back after the last piece.
        char *end = FinishBase64(decoder, buffer.data());
        return end == buffer.data() || sink(context, buffer.data(), (size_t)(end - buffer.data()));
    }
    // Neither base64 nor quoted-printable: the source bytes go out as they are, and an empty
    // source never calls the sink and counts as success.
    if (attachment.encoding != "quoted-printable")
        return attachment.source.empty() || sink(context, attachment.source.data(), attachment.source.size());
    // Quoted-printable is decoded whole before one call of the sink.
    std::string data = AttachmentData(attachment);
    return data.empty() || sink(context, data.data(), data.size());
}

ParsedMessage ParseMessage(std::string_view raw, int parts)
{
    ParsedMessage message;
    Headers headers;
    size_t bodyStart = ReadHeaders(raw, headers);

    // hasSubject tells an empty Subject from a missing one.
    if (const std::string *subject = headers.Find("subject")) {
        message.hasSubject = true;
        message.subject = Trim(DecodeHeaderText(*subject));
    }
    // The first of From, Sender and Return-Path that yields an address is the sender.
    for (const char *name : { "from", "sender", "return-path" }) {
        auto list = ParseAddressList(headers.Get(name));
        if (!list.empty()) {
            message.from = list[0];
            break;
        }
    }
    // Repeated To, Cc and Bcc fields are joined by GetAll before parsing, so no recipients are
    // lost.
    message.to = ParseAddressList(headers.GetAll("to"));
    message.cc = ParseAddressList(headers.GetAll("cc"));
    message.bcc = ParseAddressList(headers.GetAll("bcc"));
    message.receiptRequested = headers.Find("disposition-notification-to") || headers.Find("return-receipt-to");
    message.messageId = StripAngles(TextToAnsi("", headers.Get("message-id")));
    std::string thread = headers.Get("references");
    if (thread.empty())
        thread = headers.Get("in-reply-to");
    // The thread ID is the first ID of References, else of In-Reply-To, else the message's own ID,
    // so a message that starts a thread shares its ID with its replies.
    message.conversationId = thread.empty() ? message.messageId : StripAngles(TextToAnsi("", thread));

    // Body and attachments are walked only when asked for; the header fields above are always
    // filled.
    if (parts & (PARSE_BODY | PARSE_ATTACHMENTS)) {
        Walk walk;
        walk.parts = 0;
        walk.wanted = parts;
        // Without MIME headers, the walk gets empty headers, so a stray Content-Transfer-Encoding
        // or Content-Disposition has no effect.
        if (!headers.Find("mime-version") && !headers.Find("content-type")) {
            /* Plain RFC 5322 text: no MIME to look into. */
            Headers plain;
            WalkEntity(plain, std::string_view(raw).substr(bodyStart), 0, walk, "text/plain");
        } else {
            WalkEntity(headers, std::string_view(raw).substr(bodyStart), 0, walk, "text/plain");
        }
        // Only a reader who asked for the body gets the note.
        if (walk.leftOut && (parts & PARSE_BODY)) {
            /* Said, not silently dropped: the reader learns that the message holds more. */
            if (!walk.body.empty())
                walk.body += "\r\n\r\n";
            walk.body += "[" + std::to_string(walk.leftOut) + " more parts of this message were left out: a message is read up to " +
                         std::to_string(MAX_PARTS) + " parts.]";
            walk.hasBody = true;
        }
        message.hasBody = walk.hasBody;
        message.body = std::move(walk.body);
        message.partsLeftOut = walk.leftOut;
        message.attachments = std::move(walk.attachments);
    }
    return message;
}

// --- HTML -------------------------------------------------------------------------------------------

namespace {

// The lookup is case-sensitive ("Auml" and "auml" differ); 0 means unknown, and nbsp maps to a
// plain space here.
unsigned long NamedEntity(const std::string &name)
{
    static const struct {
        const char *name;
        unsigned long cp;
    } table[] = {
        { "amp", '&' },     { "lt", '<' },      { "gt", '>' },       { "quot", '"' },     { "apos", '\'' },
        { "nbsp", ' ' },    { "copy", 0xA9 },   { "reg", 0xAE },     { "euro", 0x20AC },  { "pound", 0xA3 },
        { "auml", 0xE4 },   { "ouml", 0xF6 },   { "uuml", 0xFC },    { "Auml", 0xC4 },    { "Ouml", 0xD6 },
        { "Uuml", 0xDC },   { "szlig", 0xDF },  { "eacute", 0xE9 },  { "Eacute", 0xC9 },  { "egrave", 0xE8 },
        { "ecirc", 0xEA },  { "euml", 0xEB },   { "agrave", 0xE0 },  { "acirc", 0xE2 },   { "ccedil", 0xE7 },
        { "Ccedil", 0xC7 }, { "icirc", 0xEE },  { "iuml", 0xEF },    { "ocirc", 0xF4 },   { "ugrave", 0xF9 },
        { "ucirc", 0xFB },  { "laquo", 0xAB },  { "raquo", 0xBB },   { "hellip", 0x2026 }, { "ndash", 0x2013 },
        { "mdash", 0x2014 }, { "lsquo", 0x2018 }, { "rsquo", 0x2019 }, { "ldquo", 0x201C }, { "rdquo", 0x201D },
        { "bull", 0x2022 }, { "middot", 0xB7 }, { "deg", 0xB0 },     { "times", 0xD7 },   { "shy", 0xAD },
    };
    for (const auto &entry : table)
        if (name == entry.name)
            return entry.cp;
    return 0;
}

// Collects the text of a page while HtmlToText walks it; pre is on between <pre> and </pre>.
struct TextOut {
    std::string text;
    bool pre = false;

    void TrimLineEnd()
    {
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    }
    // Counts up to two line breaks already at the end and adds the rest up to wanted: "a\n" with
    // wanted 2 becomes "a\n\n". Nothing is added at the start of the text.
    void Newlines(int wanted)
    {
        TrimLineEnd();
        if (text.empty())
            return;
        int have = 0;
        for (size_t i = text.size(); i > 0 && text[i - 1] == '\n' && have < 2; i--)
            have++;
        for (; have < wanted; have++)
            text += '\n';
    }
    // A run of blanks becomes one space, and no space is put at the start or after a space or line
    // break.
    void Blank()
    {
        if (!text.empty() && text.back() != ' ' && text.back() != '\n')
            text += ' ';
    }
    void Put(const std::string &piece) { text += piece; }
};

bool IsEntityNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

/* The characters at which the text of a page stops being copied as it stands. */
bool IsHtmlMarkup(char c)
{
    return c == '<' || c == '&' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

} // namespace

std::string HtmlToText(const std::string &html)
{
    TextOut out;
    size_t n = html.size();
    size_t i = 0;
    while (i < n) {
        char c = html[i];
        if (c == '<') {
            // Comments are skipped whole, and an unclosed one ends the page.
            if (html.compare(i, 4, "<!--") == 0) {
                size_t end = html.find("-->", i + 4);
                i = end == std::string::npos ? n : end + 3;
                continue;
            }
            size_t j = i + 1;
            bool closing = j < n && html[j] == '/';
            if (closing)
                j++;
            std::string name;
            while (j < n && isalnum((unsigned char)html[j]))
                name += (char)tolower((unsigned char)html[j++]);
            // A "<" followed by neither a letter, digit, "/" nor "!" is text, as in "a < b";
            // "<!DOCTYPE ...>" goes on to be skipped as a tag.
            if (name.empty() && !closing && (j >= n || html[j] != '!')) {
                out.Put("<"); /* a lone "<" in text */
                i++;
                continue;
            }
            /* The tag ends at the first ">" outside quoted attribute values. */
            char quote = 0;
            // A ">" inside a quoted attribute value does not end the tag.
            while (j < n && (quote || html[j] != '>')) {
                if (quote && html[j] == quote)
                    quote = 0;
                else if (!quote && (html[j] == '"' || html[j] == '\''))
                    quote = html[j];
                j++;
            }
            // An unclosed tag takes the rest of the page.
            i = j < n ? j + 1 : n;
            // The contents of script, style, head and title are dropped up to the matching close
            // tag, matched without regard to case, or to the end of the page.
            if (!closing && (name == "script" || name == "style" || name == "head" || name == "title")) {
                std::string lower;
                size_t end = std::string::npos;
                // The bound keeps html[k + 1] and the substring inside the text.
                for (size_t k = i; k + name.size() + 2 <= n; k++) {
                    if (html[k] == '<' && html[k + 1] == '/' &&
                        ToLower(html.substr(k + 2, name.size())) == name) {
                        end = k;
                        break;
                    }
                }
                if (end == std::string::npos) {
                    i = n;
                } else {
                    size_t gt = html.find('>', end);
                    i = gt == std::string::npos ? n : gt + 1;
                }
                continue;
            }
            // Opening and closing tags break lines alike; only li (its bullet) and pre (its mode)
            // tell them apart.
            if (name == "br") {
                out.TrimLineEnd();
                out.Put("\n");
            } else if (name == "p" || name == "h1" || name == "h2" || name == "h3" || name == "h4" ||
                       name == "h5" || name == "h6" || name == "blockquote" || name == "table" || name == "ul" ||
                       name == "ol") {
                out.Newlines(2);
            } else if (name == "div" || name == "tr" || name == "dt" || name == "dd" || name == "hr" ||
                       name == "section" || name == "article" || name == "header" || name == "footer" ||
                       name == "address") {
                out.Newlines(1);
            } else if (name == "li") {
                out.Newlines(1);
                if (!closing)
                    out.Put("* ");
            } else if (name == "td" || name == "th") {
                out.Blank();
            } else if (name == "pre") {
                out.Newlines(1);
                out.pre = !closing;
            }
        } else if (c == '&') {
            /* An entity is short: looking further for its ";" would make a text of many "&"
               cost the square of its length. */
            size_t end = i + 1, limit = n - i < 10 ? n : i + 10;
            while (end < limit && IsEntityNameChar(html[end]))
                end++;
            size_t semi = end < n && html[end] == ';' ? end : std::string::npos;
            unsigned long cp = 0;
            if (semi != std::string::npos) {
                std::string entity = html.substr(i + 1, semi - i - 1);
                // "&#233;" is decimal and "&#xE9;" hex; "&#;" has a one-character name, goes to
                // the table, and gives 0.
                if (entity.size() > 1 && entity[0] == '#') {
                    if (entity[1] == 'x' || entity[1] == 'X')
                        cp = strtoul(entity.c_str() + 2, nullptr, 16);
                    else
                        cp = strtoul(entity.c_str() + 1, nullptr, 10);
                } else {
                    cp = NamedEntity(entity);
                }
            }
            // A code point of 0, from an unknown or unterminated entity, keeps the "&" as text and
            // goes on right after it.
            if (cp) {
                if (cp == 0xA0)
                    cp = ' ';
                out.Put(CodePointToAnsi(cp));
                i = semi + 1;
            } else {
                out.text += '&';
                i++;
            }
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            // Inside pre, blanks and line breaks stay and CRs are dropped; elsewhere each one only
            // asks Blank for a space.
            if (out.pre) {
                if (c == '\n')
                    out.Put("\n");
                else if (c != '\r')
                    out.Put(std::string(1, c));
            } else {
                out.Blank();
            }
            i++;
        } else {
            /* Plain text goes over in runs: it is most of a page. */
            size_t run = i + 1;
            // The run stops at the next character that could start markup or whitespace, so it is
            // copied with one append.
            while (run < n && !IsHtmlMarkup(html[run]))
                run++;
            if (run == i + 1)
                out.text += c;
            else
                out.text.append(html.data() + i, run - i);
            i = run;
        }
    }
    std::string text = std::move(out.text);
    /* No blank at the start of a line, no blank lines at either end. */
    std::string clean;
    clean.reserve(text.size());
    // Blanks at the start of every line are dropped, including after the line breaks a tag put in.
    bool lineStart = true;
    for (char ch : text) {
        if (lineStart && ch == ' ')
            continue;
        clean += ch;
        lineStart = ch == '\n';
    }
    // A text of nothing but line breaks gives an empty result.
    size_t start = clean.find_first_not_of('\n');
    if (start == std::string::npos)
        return std::string();
    // Trailing line breaks and blanks come off, so the text ends on its last visible character.
    size_t end = clean.find_last_not_of("\n ");
    return clean.substr(start, end - start + 1);
}
