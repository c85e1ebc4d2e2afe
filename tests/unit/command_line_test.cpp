// Taking the command line apart into profile name and password.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

struct SplitCase {
    const char *commandLine;
    bool found;
    const char *profile;
    const char *password;
};

TEST(SplitCommandLine, TableOfCases)
{
    const SplitCase cases[] = {
        { "", false, "", "" },
        { "alice", false, "alice", "" },
        { "alice -psecret", true, "alice", "secret" },
        { "alice -p secret", true, "alice", " secret" },   // the blank belongs to the password
        { "alice-psecret", true, "alic", "secret" },       // glued: the last character is lost
        { "alice -pone-ptwo", true, "alice", "one-ptwo" }, // the first "-p" splits
        { "ann-pierre", true, "an", "ierre" },             // a "-p" inside the name splits too
        { "alice -Psecret", false, "alice -Psecret", "" }, // "-P" is not recognised
        { "-psecret", true, "", "secret" },                // nothing before "-p": empty profile
        { "alice ", false, "alice ", "" },                 // trailing blanks stay
    };
    for (const auto &c : cases) {
        char profile[PROFILE_NAME_SIZE];
        char password[PASSWORD_SIZE];
        memset(password, 'x', sizeof password);
        EXPECT_EQ(c.found, SplitCommandLine(c.commandLine, profile, password)) << c.commandLine;
        EXPECT_STREQ(c.profile, profile) << c.commandLine;
        EXPECT_STREQ(c.password, password) << c.commandLine;
    }
}

TEST(SplitCommandLine, LongCommandLineIsCutTo127Characters)
{
    char profile[PROFILE_NAME_SIZE + 8];
    char password[PASSWORD_SIZE];
    memset(profile, '#', sizeof profile);
    std::string longName(300, 'n');
    EXPECT_FALSE(SplitCommandLine(longName.c_str(), *reinterpret_cast<char (*)[PROFILE_NAME_SIZE]>(profile), password));
    EXPECT_EQ(std::string(127, 'n'), profile);
    // Nothing past the buffer was touched.
    for (int i = PROFILE_NAME_SIZE; i < PROFILE_NAME_SIZE + 8; i++)
        EXPECT_EQ('#', profile[i]);

    // The split happens within the kept 127 characters: a "-p" beyond them is gone.
    std::string name = std::string(120, 'n') + " -psecretpassword";
    SplitCommandLine(name.c_str(), *reinterpret_cast<char (*)[PROFILE_NAME_SIZE]>(profile), password);
    EXPECT_EQ(std::string(120, 'n'), profile);
    EXPECT_STREQ("secr", password); // 120 + " -p" + 4 = 127
}
