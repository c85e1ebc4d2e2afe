/* The zurade box: the notice of new mail. */
#ifndef MAILVANE_ZURADE_BOX_H
#define MAILVANE_ZURADE_BOX_H
#include <windows.h>

/* The read walk the box starts; tests put a stand-in here. */
struct ZuradeBoxApi {
    int (*openReadBox)(ULONG readMode, HWND owner);
};
extern ZuradeBoxApi g_zuradeBoxApi;

/* Runs the box modally, without owner; returns one of the ZURADE_ results. */
INT_PTR RunZuradeBox(int unreadCount);
#endif
