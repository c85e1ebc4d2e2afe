// The IMAP response framer and parser on their own: what real servers send, cut anywhere, and
// what a hostile one sends.
#include "store/imap/imap_arrivals.h"
#include "store/imap/imap_response.h"

#include <gtest/gtest.h>

// Feeds the bytes in pieces of chunk bytes. After each piece it takes every complete response, so
// a response cut across pieces comes out only once its last byte has arrived. For example, 47
// bytes at chunk 13 go in as 13, 13, 13 and 8.
static std::vector<std::string> Frame(const std::string &bytes, size_t chunk)
{
    ImapFramer framer;
    std::vector<std::string> out;
    std::string response;
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        framer.Add(bytes.data() + i, std::min(chunk, bytes.size() - i));
        // One piece can complete several responses, so the framer is drained until it has none
        // ready.
        while (framer.Take(response))
            out.push_back(response);
    }
    EXPECT_FALSE(framer.broken);
    return out;
}

TEST(ImapResponseTest, FramesWholeResponsesWhereverTheBytesAreCut)
{
    // The literal {12} counts "ab\r\n\r\n{3}\r\ncd" exactly. Its CRLFs and the "{3}" inside it are
    // content, not line ends or a second literal, and the response ends only at the CRLF after
    // "(\\Seen))".
    const std::string bytes = "* OK ready\r\n"
                              "* 1 FETCH (UID 7 BODY[] {12}\r\nab\r\n\r\n{3}\r\ncd FLAGS (\\Seen))\r\n"
                              "* SEARCH 1 2\r\n"
                              "a1 OK done\r\n";
    // Each response keeps the CRLFs inside its literal and loses only its closing CRLF.
    const std::vector<std::string> expected = { "* OK ready",
                                                "* 1 FETCH (UID 7 BODY[] {12}\r\nab\r\n\r\n{3}\r\ncd FLAGS (\\Seen))",
                                                "* SEARCH 1 2", "a1 OK done" };
    // Chunk 1 cuts between every pair of bytes, including inside "{12}" and its CRLF; 1000 hands
    // over everything at once.
    for (size_t chunk : { 1, 2, 5, 13, 1000 })
        EXPECT_EQ(Frame(bytes, chunk), expected) << chunk;
}

TEST(ImapResponseTest, ParsesStatusesCodesAndData)
{
    ImapResponse r;
    std::string error;
    // Parentheses and quotes in the text after the response code stay as written, not parsed as
    // values.
    ASSERT_TRUE(ParseImapResponse("* OK [UIDVALIDITY 1700] UIDs valid (don't \"worry\"", r, error)) << error;
    EXPECT_EQ(r.kind, "OK");
    ASSERT_NE(r.code.After("UIDVALIDITY"), nullptr);
    EXPECT_EQ(r.code.After("UIDVALIDITY")->text, "1700");
    EXPECT_EQ(r.text, "UIDs valid (don't \"worry\"");

    // The lower-case "fetch" is expected back as "FETCH", and the literal {5} gives the five bytes
    // "Hello" as text.
    ASSERT_TRUE(ParseImapResponse("* 3 fetch (UID 9 FLAGS (\\Seen $Junk) INTERNALDATE \"17-Jul-2023 10:00:00 +0000\" "
                                  "BODY[] {5}\r\nHello BODY[HEADER.FIELDS (A B)] NIL)",
                                  r, error))
        << error;
    EXPECT_EQ(r.number, 3u);
    EXPECT_EQ(r.kind, "FETCH");
    ASSERT_EQ(r.values.size(), 1u);
    const ImapValue &fetch = r.values[0];
    EXPECT_EQ(fetch.After("UID")->text, "9");
    EXPECT_TRUE(fetch.After("FLAGS")->items[0].Is("\\seen"));
    EXPECT_EQ(fetch.After("INTERNALDATE")->text, "17-Jul-2023 10:00:00 +0000");
    EXPECT_EQ(fetch.After("BODY[]")->text, "Hello");
    EXPECT_EQ(fetch.After("BODY[HEADER.FIELDS (A B)]")->kind, ImapValue::NIL);

    // A quoted string comes back with its backslash escapes removed.
    ASSERT_TRUE(ParseImapResponse("* LIST (\\HasNoChildren \\Trash) \"/\" \"Deleted \\\"Items\\\"\"", r, error));
    EXPECT_EQ(r.kind, "LIST");
    ASSERT_EQ(r.values.size(), 3u);
    EXPECT_EQ(r.values[2].text, "Deleted \"Items\"");

    ASSERT_TRUE(ParseImapResponse("+ go ahead", r, error));
    EXPECT_EQ(r.tag, "+");
    EXPECT_EQ(r.text, "go ahead");
}

TEST(ImapResponseTest, RefusesDamageWithAReason)
{
    const char *bad[] = {
        "",
        "* 3 FETCH (UID 9",                      // list not closed
        "* 1 FETCH (BODY[] \"cut",               // quoted string not closed
        "* 1 FETCH (BODY[] {9}\r\nshort)",       // literal cut short
        "* 1 FETCH (BODY[] {x}\r\n)",            // count no number
        "* 99999999999 EXISTS",                   // number beyond 32 bits
    };
    for (const char *text : bad) {
        ImapResponse r;
        std::string error;
        EXPECT_FALSE(ParseImapResponse(text, r, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Nesting beyond the limit is refused rather than followed down the stack.
    ImapResponse r;
    std::string error;
    // A hundred thousand unclosed parentheses must fail without recursing once per level.
    EXPECT_FALSE(ParseImapResponse("* X " + std::string(100000, '(') , r, error));

    // A literal beyond the limit, or an endless line, breaks the connection's framing.
    for (std::string bytes : { std::string("* 1 FETCH (BODY[] {999999999999}\r\n"),
                               std::string(IMAP_LINE_LIMIT + 10, 'a') }) {
        ImapFramer framer;
        framer.Add(bytes.data(), bytes.size());
        std::string response;
        EXPECT_FALSE(framer.Take(response));
        EXPECT_TRUE(framer.broken);
    }
}

TEST(ImapResponseTest, QuotesOnlyWhatAQuotedStringCanHold)
{
    std::string quoted;
    // A quote and a backslash are each escaped with a backslash; CR and LF cannot be quoted at
    // all, so the call fails.
    EXPECT_TRUE(QuoteImap("pa\"ss\\word", quoted));
    EXPECT_EQ(quoted, "\"pa\\\"ss\\\\word\"");
    EXPECT_FALSE(QuoteImap("a\r\nb", quoted));
}

TEST(ImapResponseTest, InternalDatesInTheirZones)
{
    // The zone is taken off the local time. 02:00 at +0200 is 00:00 UTC, that is 0, and a day may
    // be written with a leading space. 23:59:59 at -0130 is 1 h 30 min, or 5400 s, later in UTC.
    struct Case {
        const char *text;
        bool ok;
        long long time;
    } cases[] = {
        { "17-Jul-2023 10:00:00 +0000", true, 1689588000 },
        { " 1-Jan-1970 02:00:00 +0200", true, 0 },
        { "29-Feb-2024 23:59:59 -0130", true, 1709251199 + 5400 },
        { "17-Jux-2023 10:00:00 +0000", false, 0 },
        { "17-Jul-2023 10:00", false, 0 },
    };
    for (const auto &c : cases) {
        long long time = -1;
        EXPECT_EQ(ParseImapDate(c.text, time), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(time, c.time) << c.text;
        }
    }
}

// The UIDs a FETCH names are written as ranges, cut where the line would grow too long, and each
// piece once.
TEST(ImapArrivalsTest, UidSetsAreRangesWithinTheLineLimit)
{
    std::vector<unsigned long> uids;
    for (unsigned long uid = 1; uid <= 500; uid++)
        uids.push_back(uid);
    uids.push_back(502);
    for (unsigned long uid = 510; uid <= 600; uid++)
        uids.push_back(uid);
    // With a limit of 9, "1:500,502" fits exactly and ",510:600" would pass it, so a second set
    // begins. With a limit of 3, even "1:500" is too long, yet it goes alone rather than being
    // dropped.
    struct Case {
        std::vector<unsigned long> uids;
        size_t longest;
        std::vector<std::string> sets;
    } cases[] = {
        { uids, 8000, { "1:500,502,510:600" } },
        { uids, 9, { "1:500,502", "510:600" } },
        { uids, 3, { "1:500", "502", "510:600" } }, // a range longer than the limit still goes
        { { 7 }, 8000, { "7" } },
        { { 4294967294, 4294967295 }, 8000, { "4294967294:4294967295" } },
        { {}, 8000, {} },
    };
    for (const auto &c : cases) {
        std::vector<std::string> sets;
        // Each call returns one set and moves from past the UIDs it wrote. An empty list gives no
        // sets.
        for (size_t from = 0; from < c.uids.size();)
            sets.push_back(ImapUidSet(c.uids, from, c.longest));
        EXPECT_EQ(sets, c.sets) << c.longest;
    }
}

// What a server answers to a FETCH of arrival times is taken only as a well-written date of a
// UID that was asked for; the first word of a server that names a UID twice stands.
TEST(ImapArrivalsTest, OnlyWellWrittenTimesOfUidsAskedForAreTaken)
{
    const std::vector<unsigned long> asked = { 3, 8 };
    // Only UIDs 3 and 8 are asked for. The second case is 12:00 at +0200, the same moment as the
    // first, and its UID comes after the date. Cases with a UID not asked for, a UID past 32 bits,
    // a bad month, NIL, a list, a quoted UID, no date, or a response other than FETCH take
    // nothing.
    struct Case {
        const char *response;
        unsigned long uid; // 0: nothing taken
        long long time;
    } cases[] = {
        { "* 1 FETCH (UID 3 INTERNALDATE \"17-Jul-2023 10:00:00 +0000\")", 3, 1689588000 },
        { "* 2 FETCH (INTERNALDATE \"17-Jul-2023 12:00:00 +0200\" FLAGS (\\Seen) UID 8)", 8, 1689588000 },
        { "* 1 FETCH (UID 4 INTERNALDATE \"17-Jul-2023 10:00:00 +0000\")", 0, 0 },
        { "* 1 FETCH (UID 99999999999 INTERNALDATE \"17-Jul-2023 10:00:00 +0000\")", 0, 0 },
        { "* 1 FETCH (UID 3 INTERNALDATE \"31-Foo-2023 10:00:00 +0000\")", 0, 0 },
        { "* 1 FETCH (UID 3 INTERNALDATE NIL)", 0, 0 },
        { "* 1 FETCH (UID 3 INTERNALDATE (\"17-Jul-2023 10:00:00 +0000\"))", 0, 0 },
        { "* 1 FETCH (UID \"3\" INTERNALDATE \"17-Jul-2023 10:00:00 +0000\")", 0, 0 },
        { "* 1 FETCH (UID 3)", 0, 0 },
        { "* SEARCH 3 8", 0, 0 },
        { "* 3 EXISTS", 0, 0 },
    };
    for (const auto &c : cases) {
        ImapResponse response;
        std::string error;
        ASSERT_TRUE(ParseImapResponse(c.response, response, error)) << c.response << ": " << error;
        ImapArrivals arrivals;
        ImapTakeArrival(response, asked, arrivals);
        EXPECT_EQ(arrivals.size(), c.uid ? 1u : 0u) << c.response;
        if (c.uid) {
            EXPECT_EQ(arrivals[c.uid], c.time) << c.response;
        }
    }
    // The second FETCH names UID 3 again with another date; the first date kept is not replaced.
    ImapArrivals arrivals;
    for (const char *time : { "17-Jul-2023 10:00:00 +0000", "01-Jan-2000 00:00:00 +0000" }) {
        ImapResponse response;
        std::string error;
        ASSERT_TRUE(ParseImapResponse(std::string("* 1 FETCH (UID 3 INTERNALDATE \"") + time + "\")", response, error));
        ImapTakeArrival(response, asked, arrivals);
    }
    EXPECT_EQ(arrivals, (ImapArrivals{ { 3, 1689588000 } }));
}
