/* The settings files: every read and write of "Vivire Options" and "PASSWORDS". */
#include "app/settings.h"

#include <stdio.h>

// Zeroed as a global until ReadStartupSettings and ReadSoundSetting fill it.
Settings g_settings;

int ReadLocalInt(const char *key, int defaultValue)
{
    // GetPrivateProfileInt returns the default for a missing key. A file name without a path is
    // looked up in the Windows directory.
    return (int)GetPrivateProfileIntA(OPTIONS_SECTION, key, defaultValue, LOCAL_SETTINGS_FILE);
}

int ReadSharedInt(const char *key, int defaultValue)
{
    return (int)GetPrivateProfileIntA(OPTIONS_SECTION, key, defaultValue, g_app.sharedSettingsPath);
}

// A local 0 counts as a missing key. For example, a local HideOK=0 with a shared HideOK=1 reads 1,
// so the local file cannot force 0 over a shared non-zero value.
int ReadLocalThenSharedInt(const char *key)
{
    int value = ReadLocalInt(key, 0);
    return value != 0 ? value : ReadSharedInt(key, 0);
}

void ReadLocalThenSharedText(const char *key, char *buffer, int limit)
{
    // The shared file is read only when the local read copies no characters, so an empty local
    // value falls through as well.
    if (GetPrivateProfileStringA(OPTIONS_SECTION, key, "", buffer, limit, LOCAL_SETTINGS_FILE) == 0)
        GetPrivateProfileStringA(OPTIONS_SECTION, key, "", buffer, limit, g_app.sharedSettingsPath);
}

/* Where an integer key is read from. */
enum SettingSource { LOCAL, SHARED, LOCAL_THEN_SHARED };

/* The start-up reads, in their order; each key names the member it fills. */
static const struct {
    const char *key;
    int Settings::*member;
    SettingSource source;
    // Not used for LOCAL_THEN_SHARED, which always falls back to 0.
    int defaultValue; /* for LOCAL and SHARED */
} kStartupInts[] = {
    { "StickyIcon", &Settings::stickyIcon, LOCAL, 0 },
    { "InstallInStartup", &Settings::installInStartup, SHARED, 0 },
    { "GotoProgman", &Settings::gotoProgman, SHARED, 1 },
    { "DisableGoodbye", &Settings::disableGoodbye, LOCAL_THEN_SHARED, 0 },
    { "HideReadMessages", &Settings::hideReadMessages, LOCAL_THEN_SHARED, 0 },
    { "HideDisableZurade", &Settings::hideDisableZurade, LOCAL_THEN_SHARED, 0 },
    { "HideRunEmail", &Settings::hideRunEmail, LOCAL_THEN_SHARED, 0 },
    { "HideOkIKnow", &Settings::hideOkIKnow, LOCAL_THEN_SHARED, 0 },
    { "HideOK", &Settings::hideOK, LOCAL_THEN_SHARED, 0 },
    { "HideCancel", &Settings::hideCancel, LOCAL_THEN_SHARED, 0 },
    { "HideReply", &Settings::hideReply, LOCAL_THEN_SHARED, 0 },
    { "HideDelete", &Settings::hideDelete, LOCAL_THEN_SHARED, 0 },
    { "HideForward", &Settings::hideForward, LOCAL_THEN_SHARED, 0 },
    { "HideFiles", &Settings::hideFiles, LOCAL_THEN_SHARED, 0 },
    { "HideEmail", &Settings::hideEmail, LOCAL_THEN_SHARED, 0 },
};

void ReadStartupSettings(void)
{
    // The table's order is the order of the reads.
    for (const auto &entry : kStartupInts) {
        int value;
        switch (entry.source) {
        case LOCAL: value = ReadLocalInt(entry.key, entry.defaultValue); break;
        case SHARED: value = ReadSharedInt(entry.key, entry.defaultValue); break;
        default: value = ReadLocalThenSharedInt(entry.key); break;
        }
        // The pointer to member writes the value into the field that the entry names.
        g_settings.*entry.member = value;
    }
    // The limit of 35 counts the terminator, so at most 34 characters are read into the 128-byte
    // buffer.
    ReadLocalThenSharedText("WaveFile", g_settings.waveFile, WAVE_FILE_READ_LIMIT);
}

int ReadTopMost(void)
{
    return ReadLocalInt("TopMost", 0);
}

void ReadSoundSetting(void)
{
    // Any non-zero value becomes 1, which keeps soundOn at exactly 0 or 1; a missing key means
    // sound on.
    g_settings.soundOn = ReadLocalInt("Sound", 1) != 0 ? 1 : 0;
}

void LookUpPassword(const char *profileName, char *password)
{
    // Cleared first, so a lookup that fails in both files leaves the password empty.
    password[0] = '\0';
    // The limit of 15 counts the terminator, so at most 14 characters of the password are kept.
    if (GetPrivateProfileStringA(PASSWORDS_SECTION, profileName, "", password, PASSWORD_READ_LIMIT,
                                 LOCAL_SETTINGS_FILE) == 0)
        GetPrivateProfileStringA(PASSWORDS_SECTION, profileName, "", password, PASSWORD_READ_LIMIT,
                                 g_app.sharedSettingsPath);
}

int ReadBotherAgainIn(int defaultValue)
{
    return ReadLocalInt("BotherAgainIn", defaultValue);
}

bool ReadAnnounceAtOnce(void)
{
    return ReadLocalInt("AnnounceAtOnce", 0) != 0;
}

void WriteLocalInt(const char *key, int value)
{
    char text[16];
    // Sixteen bytes hold any int with its sign and the terminator.
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(OPTIONS_SECTION, key, text, LOCAL_SETTINGS_FILE);
}

void SaveWaveFile(const char *waveFile)
{
    // The file is written first; the copy in the settings is then cut to the 128-byte buffer.
    WritePrivateProfileStringA(OPTIONS_SECTION, "WaveFile", waveFile, LOCAL_SETTINGS_FILE);
    lstrcpynA(g_settings.waveFile, waveFile, WAVE_FILE_SIZE);
}
