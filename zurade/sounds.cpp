/* PlaySoundEvent: the new-mail and closing sounds, and the beep when they cannot be played. */
#include "zurade/sounds.h"

#include <mmsystem.h>

SoundApi g_soundApi = { sndPlaySoundA, MessageBeep };

static BOOL PlayBuiltInSound(HINSTANCE instance, const char *soundName, UINT playFlags)
{
    HRSRC found = FindResourceA(instance, soundName, "WAVEFILE");
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    /* The image lives as long as the module, which asynchronous playback relies on. */
    const void *image = loaded ? LockResource(loaded) : nullptr;
    if (!image)
        return FALSE;
    return g_soundApi.playSound((LPCSTR)image, playFlags | SND_MEMORY);
}

void PlaySoundEvent(HINSTANCE instance, const char *soundName, int soundFlag, UINT playFlags,
                    const char *waveFile)
{
    if (soundFlag != 1) {
        g_soundApi.messageBeep(1);
        return;
    }
    BOOL played;
    /* The user's wave file replaces only the new-mail sound. */
    if (waveFile && waveFile[0] && lstrcmpiA(soundName, SOUND_GOODBYE) != 0)
        played = g_soundApi.playSound(waveFile, playFlags | SND_NODEFAULT);
    else
        played = PlayBuiltInSound(instance, soundName, playFlags);
    if (!played)
        g_soundApi.messageBeep(1);
}
