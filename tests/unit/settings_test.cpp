// The settings files over real INI files: precedence, defaults and limits, the password lookup,
// the shared file's path and the mail client's entries.
#include "app/settings.h"
#include "app/startup.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The shared INI used by every test lives in C:\mvshared, which SetUp creates, and its path is put
// straight into g_app.sharedSettingsPath so the readers find it without LocateSharedSettings.
const char kShared[] = "C:\\mvshared\\redizoru.ini";
const char kLocal[] = "ZURADE.INI";

class SettingsFiles : public testing::Test {
protected:
    // CreateDirectoryA fails without harm when the directory is already there, so its result is
    // ignored.
    void SetUp() override
    {
        CreateDirectoryA("C:\\mvshared", nullptr);
        ResetAppState();
        g_settings = Settings{};
        // lstrcpynA copies at most SHARED_PATH_SIZE - 1 characters and always ends the string with
        // a terminator.
        lstrcpynA(g_app.sharedSettingsPath, kShared, SHARED_PATH_SIZE);
        // All three files are deleted both before and after each test, so keys left by an earlier
        // or failed run cannot change which file wins.
        DeleteIniFile(kLocal);
        DeleteIniFile(kShared);
        DeleteIniFile("MSMAIL.INI");
    }
    void TearDown() override
    {
        DeleteIniFile(kLocal);
        DeleteIniFile(kShared);
        DeleteIniFile("MSMAIL.INI");
    }
};

// One row of the precedence table: the keys written to each file's Options section, a reader that
// turns the field under test into text, and the text expected. Giving every field as a string lets
// int and char fields share one EXPECT_EQ.
struct PrecedenceCase {
    const char *what;
    Keys local;
    Keys shared;
    std::function<std::string()> field;
    std::string expected;
};

std::string Num(int value) { return std::to_string(value); }

} // namespace

TEST_F(SettingsFiles, PrecedenceAndDefaults)
{
    // The readers capture nothing and read g_settings when they are called, so they see the values
    // after the reads in the loop.
    auto hideReply = [] { return Num(g_settings.hideReply); };
    auto waveFile = [] { return std::string(g_settings.waveFile); };
    auto gotoProgman = [] { return Num(g_settings.gotoProgman); };
    auto sound = [] { return Num(g_settings.soundOn); };
    // The rows show several rules. HideReply and DisableGoodbye take the local value only when it
    // is non-zero. WaveFile takes the local value when it is non-empty and keeps 34 characters of
    // it. GotoProgman and InstallInStartup are read from the shared file only, and StickyIcon and
    // Sound from the local file only. Any non-zero Sound becomes 1.
    const PrecedenceCase cases[] = {
        { "local 0 cannot override shared 1", { { "HideReply", "0" } }, { { "HideReply", "1" } }, hideReply, "1" },
        { "local 1 wins", { { "HideReply", "1" } }, { { "HideReply", "0" } }, hideReply, "1" },
        { "neither file: 0", {}, {}, hideReply, "0" },
        { "local non-zero beats shared", { { "DisableGoodbye", "3" } }, { { "DisableGoodbye", "5" } },
          [] { return Num(g_settings.disableGoodbye); }, "3" },
        { "empty local wave file takes the shared one", { { "WaveFile", "" } }, { { "WaveFile", "C:\\chime.wav" } },
          waveFile, "C:\\chime.wav" },
        { "local wave file wins", { { "WaveFile", "C:\\mine.wav" } }, { { "WaveFile", "C:\\chime.wav" } }, waveFile,
          "C:\\mine.wav" },
        { "wave file cut to 34 characters", { { "WaveFile", std::string(40, 'w') } }, {}, waveFile,
          std::string(34, 'w') },
        { "GotoProgman defaults to 1", {}, {}, gotoProgman, "1" },
        { "GotoProgman 2 kept as read", {}, { { "GotoProgman", "2" } }, gotoProgman, "2" },
        { "GotoProgman is shared only", { { "GotoProgman", "0" } }, {}, gotoProgman, "1" },
        { "InstallInStartup is shared only", { { "InstallInStartup", "1" } }, {},
          [] { return Num(g_settings.installInStartup); }, "0" },
        { "InstallInStartup from the shared file", {}, { { "InstallInStartup", "1" } },
          [] { return Num(g_settings.installInStartup); }, "1" },
        { "StickyIcon is local only", {}, { { "StickyIcon", "1" } }, [] { return Num(g_settings.stickyIcon); }, "0" },
        { "StickyIcon kept as read", { { "StickyIcon", "5" } }, {}, [] { return Num(g_settings.stickyIcon); }, "5" },
        { "Sound 7 gives 1", { { "Sound", "7" } }, {}, sound, "1" },
        { "Sound 0 gives 0", { { "Sound", "0" } }, {}, sound, "0" },
        { "Sound defaults to on", {}, {}, sound, "1" },
        { "Sound is local only", { { "Sound", "0" } }, { { "Sound", "1" } }, sound, "0" },
    };
    for (const auto &c : cases) {
        // Both sections are removed first so that keys from the previous row do not carry over,
        // and g_settings is reset so that unset fields show their defaults.
        RemoveIniSection(kLocal, OPTIONS_SECTION);
        RemoveIniSection(kShared, OPTIONS_SECTION);
        WriteIni(kLocal, OPTIONS_SECTION, c.local);
        WriteIni(kShared, OPTIONS_SECTION, c.shared);
        g_settings = Settings{};
        ReadStartupSettings();
        // Sound is read by ReadSoundSetting, not ReadStartupSettings, so every row runs both.
        ReadSoundSetting();
        EXPECT_EQ(c.expected, c.field()) << c.what;
    }
}

TEST_F(SettingsFiles, EveryHideFlagFallsThroughToTheSharedFile)
{
    // The keys are listed in the same order as got[], so index i pairs a key with its field.
    const char *keys[] = { "HideReadMessages", "HideDisableZurade", "HideRunEmail", "HideOkIKnow", "HideOK",
                           "HideCancel", "HideReply", "HideDelete", "HideForward", "HideFiles", "HideEmail" };
    // Each key gets its own value i + 1, so a key read into the wrong field shows up. The local
    // file was deleted in SetUp, so every value can only come from the shared file.
    for (int i = 0; i < 11; i++)
        WriteIni(kShared, OPTIONS_SECTION, { { keys[i], std::to_string(i + 1) } });
    ReadStartupSettings();
    const int got[] = { g_settings.hideReadMessages, g_settings.hideDisableZurade, g_settings.hideRunEmail,
                        g_settings.hideOkIKnow, g_settings.hideOK, g_settings.hideCancel, g_settings.hideReply,
                        g_settings.hideDelete, g_settings.hideForward, g_settings.hideFiles, g_settings.hideEmail };
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(i + 1, got[i]) << keys[i];
}

TEST_F(SettingsFiles, PasswordLocalThenSharedWithLimit15)
{
    struct Case {
        Keys local, shared;
        const char *profile, *expected;
    };
    // The local value wins unless it is empty. A 20-character password comes back as its first 14
    // characters. A profile with no entry in either file gives an empty string.
    const Case cases[] = {
        { { { "alice", "fromlocal" } }, { { "alice", "fromshared" } }, "alice", "fromlocal" },
        { {}, { { "alice", "fromshared" } }, "alice", "fromshared" },
        { { { "alice", "" } }, { { "alice", "fromshared" } }, "alice", "fromshared" },
        { { { "alice", "abcdefghijklmnopqrst" } }, {}, "alice", "abcdefghijklmn" },
        { { { "bob", "other" } }, {}, "alice", "" },
    };
    for (const auto &c : cases) {
        RemoveIniSection(kLocal, PASSWORDS_SECTION);
        RemoveIniSection(kShared, PASSWORDS_SECTION);
        WriteIni(kLocal, PASSWORDS_SECTION, c.local);
        WriteIni(kShared, PASSWORDS_SECTION, c.shared);
        // The buffer is not initialised, so the last row also checks that LookUpPassword writes an
        // empty, terminated string when it finds nothing.
        char password[PASSWORD_SIZE];
        LookUpPassword(c.profile, password);
        EXPECT_STREQ(c.expected, password);
    }
}

TEST_F(SettingsFiles, SharedFileBesideTheMailServer)
{
    // The server path is 49 characters long: the 9 of the server prefix plus 40 of 's'. Only its
    // first 34 are kept before the file name is added.
    const std::string longPath = "\\\\server\\" + std::string(40, 's');
    struct Case {
        const char *serverPath; // null: no key
        std::string expected;
    } cases[] = {
        { "\\\\mailhost\\maildata", "\\\\mailhost\\maildata\\redizoru.ini" },
        { "\\\\mailhost\\maildata\\", "\\\\mailhost\\maildata\\redizoru.ini" },
        { "", "M:redizoru.ini" },
        { nullptr, "M:redizoru.ini" },
        { longPath.c_str(), longPath.substr(0, 34) + "\\redizoru.ini" },
    };
    for (const auto &c : cases) {
        // The section is removed every round, so in the null row the key is really absent.
        RemoveIniSection("MSMAIL.INI", "Microsoft Mail");
        if (c.serverPath)
            WriteIni("MSMAIL.INI", "Microsoft Mail", { { "ServerPath", c.serverPath } });
        LocateSharedSettings();
        EXPECT_EQ(c.expected, g_app.sharedSettingsPath) << (c.serverPath ? c.serverPath : "(none)");
    }
}

TEST_F(SettingsFiles, MailClientEntriesWrittenOnlyWhenTheyDiffer)
{
    // MSMAIL.INI was deleted in SetUp, so both entries are written from nothing.
    RegisterMailClientEntries();
    EXPECT_EQ(NOTESEP_ENTRY, ReadIni("MSMAIL.INI", "Custom Commands", "NoteSep"));
    EXPECT_EQ(VIVIRE_ENTRY, ReadIni("MSMAIL.INI", "Custom Commands", "Vivire"));

    // Differing only in case: left as it is. An older entry: replaced.
    std::string lower = VIVIRE_ENTRY;
    // The lowercase copy differs from VIVIRE_ENTRY only in case, and NoteSep is given a different
    // value.
    for (auto &ch : lower)
        ch = (char)tolower((unsigned char)ch);
    WriteIni("MSMAIL.INI", "Custom Commands", { { "Vivire", lower }, { "NoteSep", "2.0;Mail;;14" } });
    RegisterMailClientEntries();
    EXPECT_EQ(lower, ReadIni("MSMAIL.INI", "Custom Commands", "Vivire"));
    EXPECT_EQ(NOTESEP_ENTRY, ReadIni("MSMAIL.INI", "Custom Commands", "NoteSep"));
}
