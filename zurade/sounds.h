/* PlaySoundEvent: the new-mail and closing sounds, and the beep when they cannot be played. */
#ifndef MAILVANE_SOUNDS_H
#define MAILVANE_SOUNDS_H

#include <windows.h>
#include <mmsystem.h>

/* The platform's sound calls, swapped by tests: a sound cannot be heard there. */
struct SoundApi {
    BOOL(WINAPI *playSound)(LPCSTR sound, UINT flags);
    BOOL(WINAPI *messageBeep)(UINT type);
};
extern SoundApi g_soundApi;

#define SOUND_GOT_MAIL "GOTMAIL"
#define SOUND_GOODBYE "GOODBYE"

/* soundFlag is the sound setting (1: on); waveFile, when not empty, replaces the new-mail sound. */
void PlaySoundEvent(HINSTANCE instance, const char *soundName, int soundFlag, UINT playFlags,
                    const char *waveFile);

#endif
