/* Writing RFC 5322 / MIME messages for the Sent and Drafts folders and for delivery. */
#include "store/format/message_parser.h"

#include <ctype.h>
#include <string.h>

namespace {

// Joins the addresses with ",\r\n " so each one after the first sits on its own folded
// continuation line; an empty list gives an empty string, which ComposeMessage never writes since
// it checks for empty lists first.
std::string AddressLine(const std::vector<MailAddress> &list, const std::string &charset)
{
    std::string line;
    for (const auto &address : list)
        line += (line.empty() ? "" : ",\r\n ") + FormatAddress(address, charset);
    return line;
}

// Turns CRLF and any lone CR into LF, and adds a final LF when the text lacks one, so that later
// steps see one kind of line break; an empty body stays empty. For example "a\r\nb\rc" becomes
// "a\nb\nc\n".
std::string NormalizedBody(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                i++;
            out += '\n';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    return out;
}

// Reports whether the LF-normalized text can go as 7bit: it cannot if it holds a byte of 0x80 or
// more, a control byte other than LF or tab, a line longer than 76 bytes, a blank just before a
// line break, or a line that starts with "." or "From ".
bool NeedsQuotedPrintable(const std::string &text)
{
    size_t column = 0;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 0x80 || (c < 0x20 && c != '\n' && c != '\t'))
            return true;
        // Column counts the bytes of the current line, the LF itself counting as 0, so column 1 is
        // the first byte of a line.
        column = c == '\n' ? 0 : column + 1;
        if (column > 76)
            return true;
        if (c == '\n' && i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t'))
            return true;
        if (column == 1 && (c == '.' || text.compare(i, 5, "From ") == 0))
            return true;
    }
    return false;
}

// The text is normalized first so that both encodings below see LF breaks only; the charset is
// labelled "us-ascii" whenever every byte is ASCII, whatever the caller's charset.
std::string TextPart(const std::string &body, const std::string &charset)
{
    std::string text = NormalizedBody(body);
    std::string part = "Content-Type: text/plain; charset=" + (IsAscii(text) ? std::string("us-ascii") : charset) + "\r\n";
    if (NeedsQuotedPrintable(text))
        return part + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + EncodeQuotedPrintable(text);
    // The 7bit path writes the LF breaks as CRLF itself; EncodeQuotedPrintable already emits CRLF
    // for each LF.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return part + "Content-Transfer-Encoding: 7bit\r\n\r\n" + crlf;
}

std::string QuotedParam(const std::string &value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// An ASCII name goes as quoted name and filename parameters; any other name goes as an encoded
// word in name and as an RFC 2231 filename* ("charset''percent-bytes"). The data is always base64.
std::string AttachmentPart(const OutgoingAttachment &attachment, const std::string &charset)
{
    std::string nameParam, fileParam;
    if (IsAscii(attachment.fileName)) {
        nameParam = "name=" + QuotedParam(attachment.fileName);
        fileParam = "filename=" + QuotedParam(attachment.fileName);
    } else {
        static const char hex[] = "0123456789ABCDEF";
        std::string encoded;
        for (unsigned char c : attachment.fileName) {
            // Bytes outside this set, including blanks and quotes, become %XX with upper-case hex,
            // so a byte 0xE9 becomes "%E9".
            if (isalnum(c) || strchr("!#$&+-.^_`|~", c)) {
                encoded += (char)c;
            } else {
                encoded += '%';
                encoded += hex[c >> 4];
                encoded += hex[c & 15];
            }
        }
        nameParam = "name=\"" + EncodeHeaderText(attachment.fileName, charset) + "\"";
        fileParam = "filename*=" + charset + "''" + encoded;
    }
    return "Content-Type: application/octet-stream;\r\n " + nameParam +
           "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n " + fileParam + "\r\n\r\n" +
           EncodeBase64(attachment.data);
}

} // namespace

// Writes the headers in a fixed order, then either a single text part right after them or, when
// there are attachments, a multipart/mixed body whose first part is the text and the rest one part
// per attachment.
std::string ComposeMessage(const OutgoingMessage &message)
{
    const std::string &charset = message.charset;
    std::string out;
    out += "Date: " + message.date + "\r\n";
    out += "From: " + FormatAddress(message.from, charset) + "\r\n";
    if (!message.to.empty())
        out += "To: " + AddressLine(message.to, charset) + "\r\n";
    if (!message.cc.empty())
        out += "Cc: " + AddressLine(message.cc, charset) + "\r\n";
    if (message.includeBcc && !message.bcc.empty())
        out += "Bcc: " + AddressLine(message.bcc, charset) + "\r\n";
    out += "Subject: " + EncodeHeaderText(message.subject, charset) + "\r\n";
    out += "Message-ID: <" + message.messageId + ">\r\n";
    // Both headers name the same single message id, the conversation to join.
    if (!message.inReplyTo.empty()) {
        out += "In-Reply-To: <" + message.inReplyTo + ">\r\n";
        out += "References: <" + message.inReplyTo + ">\r\n";
    }
    if (message.receiptRequested)
        out += "Disposition-Notification-To: " + FormatAddress(message.from, charset) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    if (message.attachments.empty())
        return out + TextPart(message.body, charset);

    // With the "=_" prefix the boundary cannot show up inside a part: quoted-printable output puts
    // only two hex digits or a line break after "=", and base64 output has "=" only as end
    // padding.
    std::string boundary = "=_mv" + message.boundary;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + TextPart(message.body, charset);
    for (const auto &attachment : message.attachments)
        out += "\r\n--" + boundary + "\r\n" + AttachmentPart(attachment, charset);
    // The closing delimiter, with "--" after the boundary, ends the multipart body.
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}
