/* The settings files: every read and write of "Vivire Options" and "PASSWORDS". */
#include "app/settings.h"

#include <stdio.h>

Settings g_settings;

int ReadLocalInt(const char *key, int defaultValue)
{
    return (int)GetPrivateProfileIntA(OPTIONS_SECTION, key, defaultValue, LOCAL_SETTINGS_FILE);
}

int ReadSharedInt(const char *key, int defaultValue)
{
    return (int)GetPrivateProfileIntA(OPTIONS_SECTION, key, defaultValue, g_app.sharedSettingsPath);
}

int ReadLocalThenSharedInt(const char *key)
{
    int value = ReadLocalInt(key, 0);
    return value != 0 ? value : ReadSharedInt(key, 0);
}

void ReadLocalThenSharedText(const char *key, char *buffer, int limit)
{
    if (GetPrivateProfileStringA(OPTIONS_SECTION, key, "", buffer, limit, LOCAL_SETTINGS_FILE) == 0)
        GetPrivateProfileStringA(OPTIONS_SECTION, key, "", buffer, limit, g_app.sharedSettingsPath);
}

void ReadStartupSettings(void)
{
    g_settings.stickyIcon = ReadLocalInt("StickyIcon", 0);
    g_settings.installInStartup = ReadSharedInt("InstallInStartup", 0);
    g_settings.gotoProgman = ReadSharedInt("GotoProgman", 1);
    g_settings.disableGoodbye = ReadLocalThenSharedInt("DisableGoodbye");
    g_settings.hideReadMessages = ReadLocalThenSharedInt("HideReadMessages");
    g_settings.hideDisableZurade = ReadLocalThenSharedInt("HideDisableZurade");
    g_settings.hideRunEmail = ReadLocalThenSharedInt("HideRunEmail");
    g_settings.hideOkIKnow = ReadLocalThenSharedInt("HideOkIKnow");
    g_settings.hideOK = ReadLocalThenSharedInt("HideOK");
    g_settings.hideCancel = ReadLocalThenSharedInt("HideCancel");
    g_settings.hideReply = ReadLocalThenSharedInt("HideReply");
    g_settings.hideDelete = ReadLocalThenSharedInt("HideDelete");
    g_settings.hideForward = ReadLocalThenSharedInt("HideForward");
    g_settings.hideFiles = ReadLocalThenSharedInt("HideFiles");
    g_settings.hideEmail = ReadLocalThenSharedInt("HideEmail");
    ReadLocalThenSharedText("WaveFile", g_settings.waveFile, WAVE_FILE_READ_LIMIT);
}

int ReadTopMost(void)
{
    return ReadLocalInt("TopMost", 0);
}

void ReadSoundSetting(void)
{
    g_settings.soundOn = ReadLocalInt("Sound", 1) != 0 ? 1 : 0;
}

void LookUpPassword(const char *profileName, char *password)
{
    password[0] = '\0';
    if (GetPrivateProfileStringA(PASSWORDS_SECTION, profileName, "", password, PASSWORD_READ_LIMIT,
                                 LOCAL_SETTINGS_FILE) == 0)
        GetPrivateProfileStringA(PASSWORDS_SECTION, profileName, "", password, PASSWORD_READ_LIMIT,
                                 g_app.sharedSettingsPath);
}

int ReadBotherAgainIn(int defaultValue)
{
    return ReadLocalInt("BotherAgainIn", defaultValue);
}

void WriteLocalInt(const char *key, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(OPTIONS_SECTION, key, text, LOCAL_SETTINGS_FILE);
}
