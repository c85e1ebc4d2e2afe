/* SetTopMost: moves a window into or out of the top-most band. */
#ifndef MAILVANE_TOP_MOST_H
#define MAILVANE_TOP_MOST_H
#include <windows.h>
void SetTopMost(HWND window, bool topMost);
#endif
