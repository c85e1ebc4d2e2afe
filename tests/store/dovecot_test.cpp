// Interoperability with Dovecot on one Maildir: what the store marks read, doveadm sees read, and
// what doveadm flags as seen is no longer unread for MAPIFindNext.
#include "tests/store/store_fixture.h"

using Ids = std::vector<std::string>;

class DovecotTest : public StoreTest {
protected:
    std::string scratchUnix, scratchWindows;

    void SetUp() override
    {
        StoreTest::SetUp();
        scratchUnix = unixRoot + "-scratch";
        scratchWindows = root + "-scratch";
        CreateDirectoryA(scratchWindows.c_str(), nullptr);
        // Dovecot will not work on mail as root; it drops to nobody, who needs the Maildir.
        FILE *config = fopen((scratchWindows + "\\dovecot.conf").c_str(), "wb");
        ASSERT_NE(config, nullptr);
        fprintf(config, "mail_location = maildir:%s\nmail_uid = 65534\nmail_gid = 65534\n"
                        "first_valid_uid = 0\nfirst_valid_gid = 0\n",
                unixRoot.c_str());
        fclose(config);
        Put("new", "1700000001.M1P1.host", MailText("From: a@example.org\nSubject: one", "1"));
        Put("new", "1700000002.M2P1.host", MailText("From: a@example.org\nSubject: two", "2"));
        ASSERT_EQ(Doveadm("help >/dev/null; command -v doveadm"), 0) << "doveadm is missing: install dovecot-core";
    }

    void TearDown() override
    {
        StoreTest::TearDown();
        RemoveTree(scratchWindows);
    }

    int Doveadm(const std::string &arguments, std::string *output = nullptr)
    {
        return RunUnix("chmod -R a+rwX " + unixRoot + " && HOME=" + scratchUnix + " USER=mailvane doveadm -c " +
                           scratchUnix + "/dovecot.conf " + arguments,
                       scratchUnix, scratchWindows, output);
    }

    // The subjects of the messages a doveadm search query finds.
    std::string Subjects(const char *query)
    {
        std::string output;
        EXPECT_EQ(Doveadm(std::string("fetch hdr.subject mailbox INBOX ") + query, &output), 0) << output;
        return output;
    }
};

TEST_F(DovecotTest, WhatTheStoreMarksReadDoveadmSeesRead)
{
    // Dovecot has indexed both as unseen before the store reads one.
    std::string before = Subjects("unseen");
    EXPECT_NE(before.find("one"), std::string::npos) << before;
    EXPECT_NE(before.find("two"), std::string::npos) << before;
    LogOn();
    MapiMessage *m = ReadOk("1700000001.M1P1.host", 0);
    ASSERT_NE(m, nullptr);
    Mapi().freeBuffer(m);
    std::string seen = Subjects("seen"), unseen = Subjects("unseen");
    EXPECT_NE(seen.find("one"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("two"), std::string::npos) << seen;
    EXPECT_EQ(unseen.find("one"), std::string::npos) << unseen;
}

TEST_F(DovecotTest, WhatDoveadmFlagsSeenIsNoLongerUnread)
{
    LogOn();
    Ids all = { "1700000001.M1P1.host", "1700000002.M2P1.host" };
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), all);
    std::string output;
    ASSERT_EQ(Doveadm("flags add '\\Seen' mailbox INBOX subject two", &output), 0) << output;
    EXPECT_EQ(FindAll(MAPI_UNREAD_ONLY), Ids{ "1700000001.M1P1.host" });
    // Dovecot's own files beside new/ and cur/ are no messages, and the IDs have not moved.
    EXPECT_EQ(FindAll(0), all);
}
