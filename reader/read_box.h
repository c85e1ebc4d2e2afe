/* The read box: the walk over new messages. */
#ifndef MAILVANE_READ_BOX_H
#define MAILVANE_READ_BOX_H
#include <windows.h>
int OpenReadBox(ULONG readMode, HWND owner);
#endif
