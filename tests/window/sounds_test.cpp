// PlaySoundEvent: which sound is played how, and the beep whenever none can be.
#include "tests/window/in_process.h"

// Each case clears the recorded calls, runs PlaySoundEvent once and compares the whole ordered
// list, so an extra beep or play fails a case just as a missing one does.
TEST_F(InProcess, PlaySoundEventChoosesTheSound)
{
    char existing[MAX_PATH];
    GetWindowsDirectoryA(existing, sizeof existing);
    lstrcatA(existing, "\\win.ini"); // any file that exists stands for a playable one
    struct Case {
        const char *what;
        int soundFlag;
        const char *waveFile;
        const char *sound;
        UINT flags;
        // Expected records, in order. flags=3 is SND_ASYNC with SND_NODEFAULT, so a wave file that
        // cannot be played stays silent, and the beep after it comes from PlaySoundEvent itself.
        std::vector<std::string> calls;
    } cases[] = {
        { "sound off: only the beep", 0, "", SOUND_GOT_MAIL, SND_ASYNC, { "beep 1" } },
        { "sound flag other than 1 counts as off", 2, "", SOUND_GOT_MAIL, SND_ASYNC, { "beep 1" } },
        { "built-in new-mail sound from memory", 1, "", SOUND_GOT_MAIL, SND_ASYNC, { "play memory:GOTMAIL flags=5" } },
        { "the user's wave file, no default sound", 1, existing, SOUND_GOT_MAIL, SND_ASYNC,
          { std::string("play ") + existing + " flags=3" } },
        { "missing wave file: the beep", 1, "C:\\no-such.wav", SOUND_GOT_MAIL, SND_ASYNC,
          { "play C:\\no-such.wav flags=3", "beep 1" } },
        { "the wave file never replaces goodbye", 1, existing, SOUND_GOODBYE, SND_SYNC,
          { "play memory:GOODBYE flags=4" } },
        { "goodbye in any case", 1, existing, "goodbye", SND_SYNC, { "play memory:GOODBYE flags=4" } },
    };
    for (const auto &c : cases) {
        g_soundCalls.clear();
        PlaySoundEvent(GetModuleHandleA(nullptr), c.sound, c.soundFlag, c.flags, c.waveFile);
        EXPECT_EQ(c.calls, g_soundCalls) << c.what;
    }
}

TEST_F(InProcess, SoundThatIsNotThereGivesTheBeep)
{
    // No sound bears this name, so even with sound on and no wave file the only record is the
    // beep. The list is not cleared first, so it must start empty.
    PlaySoundEvent(GetModuleHandleA(nullptr), "NOSUCHSOUND", 1, SND_ASYNC, "");
    EXPECT_EQ(std::vector<std::string>{ "beep 1" }, g_soundCalls);
}
