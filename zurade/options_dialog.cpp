/* The options dialog (minutes between checks, sticky icon, sound, wave file, start-up group). */
#include "zurade/options_dialog.h"

void RunOptionsDialog(HWND owner)
{
    /* The dialog arrives with its own change; until then the command does nothing. */
}
