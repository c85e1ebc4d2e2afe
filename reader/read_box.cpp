/* The read box: the walk over new messages. */
#include "reader/read_box.h"

int OpenReadBox(ULONG readMode, HWND owner, MessageIds &ids)
{
    /* The reader arrives with its own change; until then there is nothing to show. */
    return 1;
}
