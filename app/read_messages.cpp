/* The read walk as the program runs it: the reader gets what it needs from the settings, and
   the icon it leaves is the cycle's to record. */
#include "app/read_messages.h"
#include "app/app_state.h"
#include "app/settings.h"
#include "mail/check_cycle.h"
#include "reader/read_box.h"

static ReaderOptions ReaderOptionsFromSettings(void)
{
    ReaderOptions options = {};
    options.instance = g_app.instance;
    options.mainWindow = g_app.mainWindow;
    options.hideOK = g_settings.hideOK;
    options.hideCancel = g_settings.hideCancel;
    options.hideReply = g_settings.hideReply;
    options.hideDelete = g_settings.hideDelete;
    options.hideForward = g_settings.hideForward;
    options.hideFiles = g_settings.hideFiles;
    options.hideEmail = g_settings.hideEmail;
    return options;
}

int ReadMessages(ULONG readMode, HWND owner, MessageIds &ids)
{
    ReaderOptions options = ReaderOptionsFromSettings();
    int result = OpenReadBox(readMode, owner, ids, options);
    if (result == READ_WALK_ENDED)
        ShowNoMailIcon(g_app.mainWindow);
    return result;
}
