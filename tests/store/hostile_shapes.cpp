// The hostile shapes: each repeats a candidate that a search could restart from.
#include "tests/store/hostile_shapes.h"

// Appends whole copies of piece until the text reaches size, so it can run past size by up to one
// piece less a character. For example, "&a" with size 5 gives "&a&a&a", six characters. A size of
// 0 gives an empty string.
static std::string Repeat(const std::string &piece, size_t size)
{
    std::string text;
    // Room for size plus one more piece covers that overshoot, so the appending never has to grow
    // the buffer.
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

// The blank line that ends the header is written here, so headers must not end in CRLF. A lone
// From line comes first so that every shape is a whole message.
static std::string Message(const std::string &headers, const std::string &body)
{
    return "From: a@example.org\r\n" + headers + "\r\n\r\n" + body;
}

std::vector<HostileShape> HostileShapes(size_t size)
{
    const std::string mime = "Subject: s\r\nMIME-Version: 1.0\r\n";
    // Each shape spends about size bytes on its repeated part. Some split it between two parts:
    // the address list is size/2 letters, then "@b", then size/2 colons. The boundary case is a
    // quarter dashes in the boundary and three quarters dashes in the body.
    return {
        { "HTML of many & without ;", Message(mime + "Content-Type: text/html", Repeat("&a", size)) },
        { "HTML tags, comments and quotes that never end",
          Message(mime + "Content-Type: text/html", Repeat("<p x='<!--<script><a", size)) },
        { "a Subject of encoded-word starts that never close", Message("Subject: " + Repeat("=?a?q?x", size), "b") },
        { "encoded words that close only at the end",
          Message("Subject: " + Repeat("=?a?q?x y ", size) + "?=", "b") },
        { "an address list with a far @ and many :",
          Message("To: " + std::string(size / 2, 'a') + "@b" + Repeat(":", size / 2), "b") },
        { "address comments that never close", Message("To: " + Repeat("(a", size), "b") },
        { "a long boundary over a body of dashes",
          Message(mime + "Content-Type: multipart/mixed; boundary=\"" + std::string(size / 4, '-') + "x\"",
                  std::string(size * 3 / 4, '-')) },
        { "parameters without end",
          Message(mime + "Content-Type: text/plain; " + Repeat("a*1*=x;b=\"", size), "b") },
        { "quoted-printable of many = and blanks",
          Message(mime + "Content-Transfer-Encoding: quoted-printable", Repeat("=  = \t=", size)) },
        { "folded header lines", Message("X-Long: a" + Repeat("\r\n b", size), "b") },
        { "parts beyond the limit",
          Message(mime + "Content-Type: multipart/mixed; boundary=b", Repeat("--b\r\n\r\nx\r\n", size)) },
    };
}

std::string PlainMessage(size_t size)
{
    // Ordinary lines repeated to the same size, so a hostile shape's parsing time can be set
    // against a plain one's.
    return Message("Subject: a plain message",
                   Repeat("The quick brown fox jumps over the lazy dog, and the dog sleeps on.\r\n", size));
}
