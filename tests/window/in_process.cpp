// The program started inside the test's own process.
#include "tests/window/in_process.h"
#include "app/cycle_hooks.h"

std::vector<std::string> g_soundCalls;
int g_readWalkResult = 1;
int g_readWalkCalls;

// Finds which built-in image a pointer passed with SND_MEMORY points at. It loads each of the two
// WAVEFILE resources from the executable and compares the locked pointer with the one the program
// passed. A match gives "memory:<name>", and no match gives "memory:?". The expected strings can
// therefore name the image and never hold an address.
static std::string NameOfImage(LPCSTR image)
{
    for (const char *name : { SOUND_GOT_MAIL, SOUND_GOODBYE }) {
        HRSRC found = FindResourceA(GetModuleHandleA(nullptr), name, "WAVEFILE");
        if (found && LockResource(LoadResource(GetModuleHandleA(nullptr), found)) == (const void *)image)
            return std::string("memory:") + name;
    }
    return "memory:?";
}

// Has the same shape as sndPlaySoundA so it can sit in g_soundApi. It records each call as one
// line in g_soundCalls and plays nothing.
static BOOL WINAPI RecordPlay(LPCSTR sound, UINT flags)
{
    bool memory = (flags & SND_MEMORY) != 0;
    g_soundCalls.push_back("play " + (memory ? NameOfImage(sound) : std::string(sound)) + " flags=" +
                           std::to_string(flags));
    // A file that does not exist cannot be played; built-in images can.
    return memory || GetFileAttributesA(sound) != INVALID_FILE_ATTRIBUTES;
}

static BOOL WINAPI RecordBeep(UINT type)
{
    g_soundCalls.push_back("beep " + std::to_string(type));
    return TRUE;
}

// Stands in for the read walk. It never opens a box; it only counts its runs and returns
// g_readWalkResult, which SetUp sets back to 1.
static int StandInReadWalk(ULONG readMode, HWND owner, MessageIds &ids)
{
    g_readWalkCalls++;
    return g_readWalkResult;
}

// Puts every process-wide record back to its defaults and deletes both INI files, so each test
// starts as a fresh process would. The recorders are installed before any start-up, so no real
// sound is played during a test.
void InProcess::SetUp()
{
    ResetAppState();
    g_settings = Settings{};
    ResetCheckState();
    g_mapi = MapiBinding{};
    g_session = MailSession{};
    ResetDouble();
    DeleteIniFile("ZURADE.INI");
    DeleteIniFile("MSMAIL.INI");
    g_soundCalls.clear();
    g_soundApi = { RecordPlay, RecordBeep };
    g_readWalkResult = 1;
    g_readWalkCalls = 0;
}

void InProcess::ShutDown()
{
    // Start-up may not have run, or ShutDown may already have run, so the program's shutdown is
    // skipped when no instance is recorded.
    if (g_app.instance)
        ShutDownMailvane(0);
    // The process-wide records start afresh, as in a new process; the cycle's counts stay.
    ResetAppState();
    g_mapi = MapiBinding{};
    g_session = MailSession{};
    g_check.ids = MessageIds{};
}

void InProcess::TearDown()
{
    ShutDown();
    // Drops every message still queued on this thread, such as posted commands, so none reaches
    // the next test.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Puts the real sound functions back once the recorders are no longer wanted.
    g_soundApi = { sndPlaySoundA, MessageBeep };
    DeleteIniFile("ZURADE.INI");
    DeleteIniFile("MSMAIL.INI");
    ResetDouble();
}

int InProcess::Start(const char *commandLine)
{
    int result = StartMailvane(GetModuleHandleA(nullptr), nullptr, commandLine);
    // The program's own hooks, but for the read walk.
    CycleHooks hooks = ProgramCycleHooks();
    // The hooks are set after StartMailvane returns. They are the program's own set with only
    // openReadBox replaced.
    hooks.openReadBox = StandInReadWalk;
    SetCycleHooks(hooks);
    return result;
}

void InProcess::StartRunning(const char *commandLine)
{
    ASSERT_EQ(STARTUP_RUNNING, Start(commandLine));
    // The ASSERTs leave only this helper on failure. The enable command is posted, so the helper
    // pumps for up to 10000 until the check timer exists.
    ASSERT_TRUE(PumpUntil([] { return g_check.checkTimerId != 0; }, 10000)) << "the cycle did not start";
    // The tests deliver the ticks themselves.
    KillTimer(g_app.mainWindow, g_check.checkTimerId);
    // Start-up's own Simple MAPI calls are cleared, so tests see only the calls they cause.
    ClearDoubleCalls();
}

bool InProcess::MenuGreyed(UINT id)
{
    // Only an item with both MF_GRAYED and MF_DISABLED set counts as greyed; one that is only
    // disabled does not.
    return (GetMenuState(g_app.systemMenu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == (MF_GRAYED | MF_DISABLED);
}

bool InProcess::MenuChecked(UINT id)
{
    return (GetMenuState(g_app.systemMenu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}
