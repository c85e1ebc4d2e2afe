/* The settings files: the local ZURADE.INI (read and written) and the shared redizoru.ini (read only). */
#ifndef MAILVANE_SETTINGS_H
#define MAILVANE_SETTINGS_H

#include "app/app_state.h"

#define OPTIONS_SECTION "Vivire Options"
#define PASSWORDS_SECTION "PASSWORDS"

enum { WAVE_FILE_SIZE = 128, WAVE_FILE_READ_LIMIT = 35, PASSWORD_READ_LIMIT = 15 };
enum { NO_STORED_POSITION = 9999 };

struct Settings {
    int soundOn;           /* exactly 0 or 1 */
    int stickyIcon;
    int installInStartup;
    int gotoProgman;
    int disableGoodbye;
    int hideReadMessages;
    int hideDisableZurade;
    int hideRunEmail;
    int hideOkIKnow;
    int hideOK;
    int hideCancel;
    int hideReply;
    int hideDelete;
    int hideForward;
    int hideFiles;
    int hideEmail;
    char waveFile[WAVE_FILE_SIZE];
    int optionsOpened;     /* set by the options dialog, never cleared */
};

extern Settings g_settings;

/* Integer keys of "Vivire Options". "Local then shared": a local 0 falls through to the shared file. */
int ReadLocalInt(const char *key, int defaultValue);
int ReadSharedInt(const char *key, int defaultValue);
int ReadLocalThenSharedInt(const char *key);
/* Text key of "Vivire Options", local then shared: an empty local value falls through. */
void ReadLocalThenSharedText(const char *key, char *buffer, int limit);

/* The start-up reads, in their order: sticky icon to wave file. */
void ReadStartupSettings(void);
int ReadTopMost(void);
/* Sets the sound flag from Sound (read after the window is shown). */
void ReadSoundSetting(void);
/* The "PASSWORDS" entry of the profile, local then shared, limit 15. */
void LookUpPassword(const char *profileName, char *password);
/* BotherAgainIn as the local file holds it, with the caller's default. */
int ReadBotherAgainIn(int defaultValue);
/* AnnounceAtOnce as the local file holds it: new mail announced at the next check, whatever
   was shown before (0, the default: the cycle as it always was). */
bool ReadAnnounceAtOnce(void);

void WriteLocalInt(const char *key, int value);
/* A wave file chosen by the user: stored, and played from the next sound on. */
void SaveWaveFile(const char *waveFile);

#endif
