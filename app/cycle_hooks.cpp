/* What the program hands the check cycle: the new-mail sound, the notice and the read walk. */
#include "app/cycle_hooks.h"
#include "app/app_state.h"
#include "app/settings.h"
#include "app/read_messages.h"
#include "desktop/launch.h"
#include "zurade/sounds.h"
#include "zurade/zurade_box.h"

// Passes SND_ASYNC, with the sound flag and the wave file as the settings hold them at the moment
// the cycle calls this.
static void PlayNewMailSound(void)
{
    PlaySoundEvent(g_app.instance, SOUND_GOT_MAIL, g_settings.soundOn, SND_ASYNC, g_settings.waveFile);
}

// Fills the notice request from the cycle's call and the settings that hide the notice's buttons.
// It then copies the box's acknowledged flag back into the call, so the cycle learns the user's
// answer; the box's own result is returned unchanged.
static INT_PTR RunNotice(NoticeCall &call)
{
    ZuradeRequest request = {};
    request.instance = g_app.instance;
    request.mainWindow = g_app.mainWindow;
    request.unreadCount = call.unreadCount;
    request.hideReadMessages = g_settings.hideReadMessages;
    request.hideOkIKnow = g_settings.hideOkIKnow;
    request.hideDisableZurade = g_settings.hideDisableZurade;
    request.hideRunEmail = g_settings.hideRunEmail;
    request.readMessages = call.readMessages;
    request.runMailClient = LaunchMailClient;
    request.openBox = call.openNotice;
    INT_PTR result = RunZuradeBox(request);
    call.acknowledged = request.acknowledged;
    return result;
}

// The braces fill CycleHooks by position, so this order must follow the order of its members.
CycleHooks ProgramCycleHooks(void)
{
    return CycleHooks{ PlayNewMailSound, RunNotice, ReadMessages, ReadBotherAgainIn, ReadAnnounceAtOnce,
                       ShowZuradeCount };
}
