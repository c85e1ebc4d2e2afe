/* SetTopMost: moves a window into or out of the top-most band. */
#include "winutil/top_most.h"

void SetTopMost(HWND window, bool topMost)
{
    SetWindowPos(window, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
