/* The read box: the walk over new messages, one modal box per message. */
#ifndef MAILVANE_READ_BOX_H
#define MAILVANE_READ_BOX_H
#include "mail/mapi_binding.h"

/* What the reader needs from the program, given by its caller. */
struct ReaderOptions {
    HINSTANCE instance; /* holds the ReadBox and Attachments templates */
    HWND mainWindow;    /* the parent of the mail system's own windows when searching and reading */
    /* The buttons that settings hide: NEXT, Cancel, Reply, Delete, Forward, Files, Copy. */
    int hideOK;
    int hideCancel;
    int hideReply;
    int hideDelete;
    int hideForward;
    int hideFiles;
    int hideEmail;
};

/* OpenReadBox's results. */
enum {
    READ_WALK_CANCELLED = 0, /* the user pressed Cancel, or a walk was already running */
    READ_WALK_ENDED = 1      /* no further message: the caller shows the no-mail icon */
};

/* Walks the messages with the caller's message IDs, each box owned by owner: read mode
   MAPI_UNREAD_ONLY starts at the first unread message, 0 at the first of all; the walk goes on
   through the unread ones after it. Only one walk runs at a time. */
int OpenReadBox(ULONG readMode, HWND owner, MessageIds &ids, const ReaderOptions &options);

#endif
