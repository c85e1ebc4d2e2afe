// The message parser and writer on their own: the encodings that mail really uses, and a message
// written by the store read back unchanged.
#include "store/maildir/maildir_name.h"
#include "store/format/message_parser.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(MessageParserTest, TransferEncodingsDecodeAndTolerateDamage)
{
    struct Case {
        const char *in, *out;
        bool base64;
    } cases[] = {
        { "SGFsbG8gV2VsdA==", "Hallo Welt", true },
        { "SGFs\r\nbG8g V2Vs*dA", "Hallo Welt", true }, // line breaks and junk in between
        { "SGFsbG8", "Hallo", true },                     // padding missing
        { "Gr=C3=BC=\r\n=C3=9Fe", "Gr\xC3\xBC\xC3\x9F" "e", false },
        { "a=3Db =ZZ c=", "a=b =ZZ c", false },          // a stray "=" stays, a final one goes
        { "soft =  \r\nbreak", "soft break", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.base64 ? DecodeBase64(c.in) : DecodeQuotedPrintable(c.in), c.out) << c.in;
}

// Decoded in pieces, cut anywhere (inside a group, a line break or the padding), base64 gives
// the same bytes as at once.
TEST(MessageParserTest, Base64InPiecesEqualsAtOnce)
{
    const std::string text = "SGFs\r\nbG8g V2Vs*dA==";
    const std::string whole = DecodeBase64(text);
    // The cut runs from 0 to text.size() inclusive, so an empty first or second piece is tried
    // too; the decoder carries a partial group from the first call into the second, and
    // FinishBase64 flushes whatever it still holds.
    for (size_t cut = 0; cut <= text.size(); cut++) {
        std::string out(Base64Room(text.size()) * 2, '\0');
        Base64Decoder decoder;
        char *end = DecodeBase64Piece(decoder, std::string_view(text).substr(0, cut), &out[0]);
        end = DecodeBase64Piece(decoder, std::string_view(text).substr(cut), end);
        end = FinishBase64(decoder, end);
        EXPECT_EQ(std::string(out.data(), end), whole) << cut;
    }
}

// An attachment handed out in pieces, the large base64 one over several (lines of 77 digits, so
// the pieces end inside groups), equals its decoded bytes in every encoding.
TEST(MessageParserTest, AttachmentInPiecesEqualsItsData)
{
    // Three MiB of bytes whose i/251 term shifts the i*7 pattern, so that it does not simply
    // repeat every 256 bytes.
    std::string bytes(3u << 20, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (char)(i * 7 + i / 251);
    // The encoder's own line breaks are stripped and the digits rewrapped at 77, which is not a
    // multiple of 4, so most line ends fall inside a four-digit group.
    std::string digits = EncodeBase64(bytes), lines;
    digits.erase(std::remove(digits.begin(), digits.end(), '\r'), digits.end());
    digits.erase(std::remove(digits.begin(), digits.end(), '\n'), digits.end());
    for (size_t i = 0; i < digits.size(); i += 77)
        lines += digits.substr(i, 77) + "\r\n";
    struct Case {
        std::string encoding, source;
    } cases[] = { { "base64", lines + "==junk" }, { "quoted-printable", "a=3Db=\r\nc" }, { "", "as =3D it is" },
                  { "base64", "" } };
    // Besides the large base64 source with "==junk" after its digits, the cases cover
    // quoted-printable with a soft break, no encoding at all, and an empty base64 source.
    for (const auto &c : cases) {
        ParsedAttachment attachment{ "a.bin", c.source, c.encoding };
        std::string got;
        // The sink appends each decoded piece to the std::string passed as context and returns
        // true so that decoding goes on.
        auto append = [](void *context, const char *data, size_t size) {
            ((std::string *)context)->append(data, size);
            return true;
        };
        EXPECT_TRUE(DecodeAttachment(attachment, append, &got));
        // What arrived in pieces must equal AttachmentData, which gives the decoded bytes at once.
        EXPECT_EQ(got, AttachmentData(attachment)) << c.encoding;
    }
    EXPECT_EQ(AttachmentData({ "a.bin", lines, "base64" }), bytes);
    // A sink that fails (a full disk) stops it.
    auto refuse = [](void *, const char *, size_t) { return false; };
    EXPECT_FALSE(DecodeAttachment({ "a.bin", lines, "base64" }, refuse, nullptr));
}

TEST(MessageParserTest, HeaderWordsParametersAndAddresses)
{
    // Adjacent encoded words separated only by a blank join without it ("ab"), while the blanks
    // around plain "c" stay; the expected bytes such as \xE9 show that decoded text comes out in a
    // single-byte character set rather than UTF-8.
    EXPECT_EQ(DecodeHeaderText("=?iso-8859-1?q?a?= =?iso-8859-1?q?b?= c =?utf-8?B?w6k=?="), "ab c \xE9");
    // An encoded word followed directly by text, and one with an unknown charset, whose text is
    // kept as it stands.
    EXPECT_EQ(DecodeHeaderText("=?utf-8?B?w6k?=x =?unknown?Q?plain?="), "\xE9x plain");
    // A UTF-8 character split over two encoded words joins up.
    EXPECT_EQ(DecodeHeaderText("=?utf-8?Q?=C3?= =?utf-8?Q?=A9?="), "\xE9");

    // Continued parameters join into one value: filename*0* is percent-encoded with charset and
    // language, filename*1 is quoted; blanks before ";" and backslash-escaped quotes inside quotes
    // are also handled.
    HeaderParams params = ParseHeaderParams(
        "attachment; filename*0*=utf-8'de'Gr%C3%BC; filename*1=\"n.txt\"; size=12 ; name=\"a \\\"b\\\"\"");
    EXPECT_EQ(params.value, "attachment");
    EXPECT_EQ(params.Get("filename"), "Gr\xFCn.txt");
    EXPECT_EQ(params.Get("name"), "a \"b\"");
    EXPECT_EQ(params.Get("size"), "12");

    // The group "team: ... ;" gives its member ann without a name; a comment after a display name
    // is dropped, while one after a bare address becomes the name; an encoded word in a phrase is
    // decoded.
    auto list = ParseAddressList("\"Doe, John\" <john@x.org>, team: ann@x.org, Bob (the builder) <bob@x.org>;, "
                                 "carl@x.org (Carl C), =?utf-8?q?J=C3=B6rg?= <j@x.org>");
    ASSERT_EQ(list.size(), 5u);
    const char *expected[][2] = { { "Doe, John", "john@x.org" }, { "", "ann@x.org" }, { "Bob", "bob@x.org" },
                                  { "Carl C", "carl@x.org" },   { "J\xF6rg", "j@x.org" } };
    for (size_t i = 0; i < list.size(); i++) {
        EXPECT_EQ(list[i].name, expected[i][0]) << i;
        EXPECT_EQ(list[i].address, expected[i][1]) << i;
    }
}

TEST(MessageParserTest, LongUniqueNamesMapToShortStableIds)
{
    std::string longName = "1733990000.M1P2Q3." + std::string(100, 'h');
    std::string id = MessageIdOf(longName);
    // The ID keeps the leading time, so TimeFromName still works on it, and it is the same on each
    // call and different when the name changes.
    EXPECT_LE(id.size(), 63u);
    EXPECT_EQ(id, MessageIdOf(longName));
    EXPECT_NE(id, MessageIdOf(longName + "x"));
    long long time = 0;
    EXPECT_TRUE(TimeFromName(id, time));
    EXPECT_EQ(time, 1733990000);
    // A name short enough to need no mapping is its own ID.
    EXPECT_EQ(MessageIdOf("1733990000.M1P2.host"), "1733990000.M1P2.host");
    // The flag goes in sorted among those already there (S before T); an empty suffix gets ":2,"
    // first.
    EXPECT_EQ(SuffixWithFlag(":2,T", 'S'), ":2,ST");
    EXPECT_EQ(SuffixWithFlag("", 'S'), ":2,S");
}

TEST(MessageParserTest, NamesWin32CannotOpenGetPlainOnes)
{
    struct Case {
        std::string name;
        bool reachable;
    } cases[] = {
        { "1700000000.M1P1.host", true },
        { "1700000000.M1P1.host:2,S", true },
        { "1700000000.M1P1.a:b!2,S", true },
        { "1700000000.M1P1.a*b", false },
        { "1700000000.M1P1.a\\b:2,S", false },
        { "1700000000.M1P1.a\x01" "b", false },
        { "1700000000.M1P1.trail.", false },
        { "1700000000.M1P1.trail ", false },
        { std::string(246, 'u'), true },                   // room for ":2," and six flags
        { std::string(247, 'u') + ":2,S", false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsReachableName(c.name), c.reachable) << c.name;
        if (c.reachable)
            continue;
        // Each unreachable name is mapped to a plain one that Win32 can open, that splits as a
        // maildir name, and whose unique part needs no mapping.
        std::string plain = PlainMaildirName(c.name);
        EXPECT_TRUE(IsReachableName(plain)) << plain;
        MaildirName split;
        ASSERT_TRUE(SplitMaildirName(plain, split)) << plain;
        EXPECT_EQ(MessageIdOf(split.unique), split.unique) << "the new name is its own ID";
    }
    // Names that differ only in what is replaced stay apart.
    EXPECT_NE(PlainMaildirName("1700000001.M1P1.a*b"), PlainMaildirName("1700000001.M1P1.a?b"));
    std::string plain = PlainMaildirName("1700000001.M1P1.a*b:2,S");
    // The "*" becomes "_" and a "~" follows it, while the flag suffix ":2,S" is kept at the end.
    EXPECT_EQ(plain.compare(0, 20, "1700000001.M1P1.a_b~"), 0) << plain;
    EXPECT_EQ(plain.substr(plain.size() - 4), ":2,S");
}

TEST(MessageParserTest, WhatTheWriterWritesTheParserReadsBack)
{
    OutgoingMessage out;
    out.from = { "Ann \"the\" Sender", "ann@x.org" };
    out.to = { { "M\xFCller, Hans", "hans@x.org" }, { "", "bo@x.org" } };
    // Text that merely looks like an encoded word must come back literally, along with non-ASCII
    // bytes and a long run of one letter.
    out.subject = "Re: =?not an encoded word?= \xE9t\xE9 " + std::string(80, 'w');
    // A line starting with "From", a line holding only ".", a trailing blank, a 200-character line
    // and non-ASCII bytes must all survive the writing and parsing unchanged.
    out.body = "From the start\r\n.\r\ntrailing blank \r\n" + std::string(200, 'L') + "\r\nend \xFC";
    out.attachments = { { "a b\xE9.bin", std::string("\0\x01\xFF", 3) } };
    out.receiptRequested = true;
    out.date = "Sat, 12 Dec 2026 09:30:00 +0100";
    out.messageId = "1.2@x.org";
    out.charset = "windows-1252";
    out.boundary = "0123456789abcdef";
    std::string raw = ComposeMessage(out);
    // Each CRLF-ended line of the raw message must stay within 998 characters.
    for (size_t start = 0, end; (end = raw.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 998u) << "line too long for transport";

    ParsedMessage in = ParseMessage(raw, PARSE_BODY | PARSE_ATTACHMENTS);
    EXPECT_EQ(in.subject, out.subject);
    // The parsed body carries one more CRLF at its end than the body that was written.
    EXPECT_EQ(in.body, out.body + "\r\n");
    EXPECT_EQ(in.from.name, out.from.name);
    ASSERT_EQ(in.to.size(), 2u);
    // The comma in the display name survives quoting, so the address list still splits into two.
    EXPECT_EQ(in.to[0].name, "M\xFCller, Hans");
    EXPECT_EQ(in.to[1].address, "bo@x.org");
    EXPECT_TRUE(in.receiptRequested);
    EXPECT_EQ(in.messageId, "1.2@x.org");
    ASSERT_EQ(in.attachments.size(), 1u);
    EXPECT_EQ(in.attachments[0].fileName, "a b\xE9.bin");
    EXPECT_EQ(AttachmentData(in.attachments[0]), std::string("\0\x01\xFF", 3));
}
