/* Inside the reader: the message a read box shows, and the actions of its buttons. */
#ifndef MAILVANE_READ_BOX_STATE_H
#define MAILVANE_READ_BOX_STATE_H
#include "reader/read_box.h"

/* The read box's creation parameter. The message is the walk's: read by MAPIReadMail, released
   with its temporary files when the box ends; an action may replace it by a fresh read. */
struct ReadBoxState {
    const ReaderOptions *options;
    MessageIds *ids;       /* ids->found names the message shown */
    lpMapiMessage message; /* never null while the box is open */
};

/* The dialog ReadBox; returns 1 for the next message, 0 when the user cancelled, -1 when the
   box could not be made. */
INT_PTR RunReadBox(HWND owner, ReadBoxState &state);
/* The too-large box, then on to the next message. */
void ShowTooLargeBox(HWND box);

/* Reads the shown message again; the record held is kept when the read fails. */
void RereadShownMessage(ReadBoxState &state);
/* ShowMapiError for an action's failure, which may read the message again. */
void ReportActionFailure(ReadBoxState &state, ULONG code);

/* The buttons Reply, Forward, Delete and Copy. */
void ReplyToShownMessage(HWND box, ReadBoxState &state);
void ForwardShownMessage(HWND box, ReadBoxState &state);
void DeleteShownMessage(HWND box, ReadBoxState &state);
void CopyShownText(HWND box);

#endif
