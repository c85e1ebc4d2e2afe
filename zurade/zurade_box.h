/* The zurade box: the notice of new mail. */
#ifndef MAILVANE_ZURADE_BOX_H
#define MAILVANE_ZURADE_BOX_H
#include <windows.h>
/* Runs the box modally, without owner; returns one of the ZURADE_ results. */
INT_PTR RunZuradeBox(int unreadCount);
#endif
