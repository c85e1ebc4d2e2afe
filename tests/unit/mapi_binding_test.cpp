// LoadMapi against real libraries through the platform's loader, and ShowMapiError's boxes
// and re-read of the current message through the scripted Simple MAPI double.
#include "mail/mapi_error.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// LoadMapi in a process of its own: the result and the bound entries (one bit each).
struct ProbeResult {
    long result;
    long bound;
};

// Thirty seconds for the probe to run LoadMapi and exit.
ProbeResult Probe(const std::string &probePath, const std::vector<std::string> &environment)
{
    Started probe = StartProgram(probePath, "", environment);
    long code = WaitForExit(probe, 30000);
    // The exit code carries LoadMapi's result above 16 bits and the bound entries' bits below, so
    // 0x407FF gives 4 and 0x7FF. A time-out's -1 splits into result 0 and bound -1, which fails
    // both checks.
    return { code / 0x10000, code % 0x10000 };
}

std::string CopyProbeBeside(const char *library)
{
    // The loader looks beside the program first: give the probe a folder of its own.
    std::string folder = TempPath("mvprobe");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string probe = folder + "\\loadmapi_probe.exe";
    // Existing copies are overwritten, so the folder from an earlier run is reused with the
    // current files.
    CopyFileA(kProbePath, probe.c_str(), FALSE);
    std::string target = folder + "\\MAPI32.DLL";
    CopyFileA(library, target.c_str(), FALSE);
    return probe;
}

} // namespace

TEST(LoadMapi, BindsAllTwelveFromTheSystemLibrary)
{
    ProbeResult r = Probe(kProbePath, {});
    EXPECT_EQ(0, r.result);
    // 0xFFF has all twelve low bits set, one for each entry.
    EXPECT_EQ(0xFFF, r.bound);
}

TEST(LoadMapi, LibraryThatCannotBeLoadedGives2)
{
    // The empty value disables the library for the probe while this object lives.
    ScopedDllOverride disabled("loadmapi_probe.exe", "mapi32", "");
    ProbeResult r = Probe(kProbePath, {});
    EXPECT_EQ(2, r.result);
    EXPECT_EQ(0, r.bound);
}

TEST(LoadMapi, MissingResolveNameGives4WithTheEarlierEntriesBound)
{
    std::string probe = CopyProbeBeside(kIncompleteDoublePath);
    // "native" makes the loader take the copy of the incomplete double beside the probe.
    ScopedDllOverride native("loadmapi_probe.exe", "mapi32", "native");
    ProbeResult r = Probe(probe, {});
    EXPECT_EQ(4, r.result);
    EXPECT_EQ(0x7FF, r.bound); // the first eleven, MAPIResolveName (the twelfth) none
}

class ShowMapiErrorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetDouble();
        ASSERT_EQ(0, LoadMapi());
        ScriptDouble("Message.m1", "Subject", "first");
        // Reads "m1" from the double so that current holds a message. The log is then cleared so
        // that each test counts only its own calls.
        ASSERT_EQ(0u, g_mapi.api.readMail(0, 0, (LPSTR) "m1", 0x20, 0, &current));
        ClearDoubleCalls();
    }
    void TearDown() override
    {
        UnloadMapi();
        ResetDouble();
    }
    // The message a read box would show, and where it came from.
    lpMapiMessage current = nullptr;
    // Points at current so ShowMapiError can swap the message the test holds.
    ShownMessage shown = { &current, "m1", nullptr };
};

TEST_F(ShowMapiErrorTest, BoxesForKnownAndUnknownCodes)
{
    struct Case {
        ULONG code;
        const char *text; // null: no box
        bool rereads;
    } cases[] = {
        { 0, nullptr, false },
        { 1, nullptr, true },
        { 2, "Microsoft Mail returned the following error:\r\n          \"GENERAL MAIL FAILURE\"", true },
        { 19, "Microsoft Mail returned the following error:\r\n          \"INVALID SESSION\"", false },
        { 7, "Microsoft Mail returned an error, but it is unknown and undefined.  Sorry!", false },
        { 26, "Microsoft Mail returned an error, but it is unknown and undefined.  Sorry!", false },
        { 110, "Microsoft Mail returned an error, but it is unknown and undefined.  Sorry!", false },
    };
    // Codes 0 and 1 show no box. Only 1 and 2 read the message again.
    for (const auto &c : cases) {
        ClearDoubleCalls();
        // A fresh answerer per case, so seen holds only this code's box.
        DialogAnswerer answer(IDOK);
        ShowMapiError(c.code, &shown);
        if (c.text) {
            ASSERT_EQ(1u, answer.seen.size()) << c.code;
            EXPECT_EQ(c.text, answer.seen[0].text);
            EXPECT_EQ("Mailvane Cannot Perform Your Request", answer.seen[0].caption);
            EXPECT_NE(0u, answer.seen[0].iconId);
        } else {
            EXPECT_EQ(0u, answer.seen.size()) << c.code;
        }
        EXPECT_EQ(c.rereads ? 1u : 0u, DoubleCallsOf("MAPIReadMail").size()) << c.code;
    }
}

TEST_F(ShowMapiErrorTest, RereadReplacesTheMessageAndFreesTheOldOne)
{
    lpMapiMessage before = current;
    ShowMapiError(1, &shown);
    auto reads = DoubleCallsOf("MAPIReadMail");
    ASSERT_EQ(1u, reads.size());
    EXPECT_NE(std::string::npos, reads[0].find("id=\"m1\" flags=0x20"));
    EXPECT_EQ(std::vector<std::string>{ "MAPIFreeBuffer m1" }, DoubleCallsOf("MAPIFreeBuffer"));
    ASSERT_NE(nullptr, current);
    EXPECT_NE(before, current);
    EXPECT_STREQ("first", current->lpszSubject);
}

TEST_F(ShowMapiErrorTest, FailedRereadKeepsTheMessageItHad)
{
    lpMapiMessage before = current;
    // The double's read now returns 22, so the reread fails and the old message must stay.
    ScriptDouble("Results", "MAPIReadMail", "22");
    DialogAnswerer answer(IDOK);
    ShowMapiError(2, &shown);
    EXPECT_EQ(1u, answer.seen.size());
    EXPECT_EQ(before, current);
    EXPECT_STREQ("first", current->lpszSubject);
    EXPECT_TRUE(DoubleCallsOf("MAPIFreeBuffer").empty());
}

TEST_F(ShowMapiErrorTest, WithoutAShownMessageNothingIsReadAgain)
{
    DialogAnswerer answer(IDOK);
    // Without a shown message, code 2 still shows its box but nothing is read.
    ShowMapiError(1, nullptr);
    ShowMapiError(2, nullptr);
    EXPECT_EQ(1u, answer.seen.size()) << "the general failure's box only";
    EXPECT_TRUE(DoubleCallsOf("MAPIReadMail").empty());
}
