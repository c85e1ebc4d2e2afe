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

void OpenOptionsDialog(HWND mainWindow)
{
    OptionsRequest request = {};
    request.instance = g_app.instance;
    request.owner = mainWindow;
    request.storedBotherAgainIn = ReadBotherAgainIn(DEFAULT_BOTHER_AGAIN_IN);
    request.waveFile = g_settings.waveFile;
    request.installInStartup = g_settings.installInStartup;
    request.soundOn = &g_settings.soundOn;
    request.stickyIcon = &g_settings.stickyIcon;
    request.optionsOpened = &g_settings.optionsOpened;
    request.installInStartupGroup = InstallProgramInStartupGroup;
    RunOptionsDialog(request);

    if (request.botherAgainIn > 0) {
        SetTicksPerCheck(request.botherAgainIn);
        WriteLocalInt("BotherAgainIn", request.botherAgainIn);
    }
    if (request.waveFileChanged)
        SaveWaveFile(request.waveFileEntered);
}
