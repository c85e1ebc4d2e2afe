/* Delete: removes the message shown from the store, unless its sender asked for a receipt. */
#include "reader/read_box_state.h"
#include "mail/mail_session.h"

void DeleteShownMessage(HWND box, ReadBoxState &state)
{
    if (!(state.message->flFlags & MAPI_RECEIPT_REQUESTED)) {
        ULONG result = g_mapi.api.deleteMail(g_session.handle, (ULONG_PTR)box, state.ids->found, 0, 0);
        if (result != SUCCESS_SUCCESS)
            ReportActionFailure(state, result);
    }
    /* Deleted or not, the box goes on to the next message. */
    EndDialog(box, 1);
}
