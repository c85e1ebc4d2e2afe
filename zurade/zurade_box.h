/* The zurade box: the notice of new mail. */
#ifndef MAILVANE_ZURADE_BOX_H
#define MAILVANE_ZURADE_BOX_H
#include <windows.h>

/* Everything the box shows and does, given by its caller, and what the user did, handed back. */
struct ZuradeRequest {
    HINSTANCE instance;
    HWND mainWindow;        /* centred over; its first window-extra value shows the count */
    int unreadCount;
    int hideReadMessages;
    int hideOkIKnow;
    int hideDisableZurade;
    int hideRunEmail;
    /* "Read Messages": returns non-zero when every message was read, which ends the box. */
    int (*readMessages)(HWND box);
    /* "Run eMail", called once the box has been told to end. */
    void (*runMailClient)(void);
    HWND *openBox;          /* holds the box's window while it is open; may be null */
    bool acknowledged;      /* handed back: the user pressed "OK, I know!" */
};

/* Runs the box modally, without owner; returns one of the ZURADE_ results. */
INT_PTR RunZuradeBox(ZuradeRequest &request);
/* Shows another count in an open box, as its first line and in the main window's value. */
void ShowZuradeCount(HWND box, int count);
#endif
