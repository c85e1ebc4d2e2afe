/* The options dialog as the program runs it: the settings handed in, the user's choices kept. */
#include "app/options.h"
#include "app/app_state.h"
#include "app/settings.h"
#include "desktop/startup_group.h"
#include "mail/check_cycle.h"
#include "zurade/options_dialog.h"

static int InstallProgramInStartupGroup(void)
{
    return InstallInStartupGroup(g_app.mainWindow);
}

/* The dialog is modal to the main window, yet the command can still come from outside while it
   is up (another program posting 1181); a second dialog over the first would save twice. */
static bool s_optionsOpen;

void OpenOptionsDialog(HWND mainWindow)
{
    if (s_optionsOpen)
        return;
    OptionsRequest request = {};
    request.instance = g_app.instance;
    request.owner = mainWindow;
    request.storedBotherAgainIn = ReadBotherAgainIn(DEFAULT_BOTHER_AGAIN_IN);
    request.waveFile = g_settings.waveFile;
    request.installInStartup = g_settings.installInStartup;
    request.storedAnnounceAtOnce = ReadAnnounceAtOnce();
    request.soundOn = &g_settings.soundOn;
    request.stickyIcon = &g_settings.stickyIcon;
    request.optionsOpened = &g_settings.optionsOpened;
    request.installInStartupGroup = InstallProgramInStartupGroup;
    s_optionsOpen = true;
    RunOptionsDialog(request);
    s_optionsOpen = false;

    if (request.botherAgainIn > 0) {
        SetTicksPerCheck(request.botherAgainIn);
        WriteLocalInt("BotherAgainIn", request.botherAgainIn);
    }
    if (request.waveFileChanged)
        SaveWaveFile(request.waveFileEntered);
    /* Written only when the box was changed, so a file without the key keeps the default. */
    if (request.announceAtOnce != request.storedAnnounceAtOnce)
        WriteLocalInt("AnnounceAtOnce", request.announceAtOnce ? 1 : 0);
}
