/* The zurade box: the notice of new mail. */
#include "zurade/zurade_box.h"
#include "mail/check_cycle.h"

INT_PTR RunZuradeBox(int unreadCount)
{
    /* The notice box arrives with its own change; until then an announcement counts as seen. */
    return ZURADE_ESCAPE;
}
