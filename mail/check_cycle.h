/* The new-mail check cycle: the enable/disable command and the timer routine CheckForMail. */
#ifndef MAILVANE_CHECK_CYCLE_H
#define MAILVANE_CHECK_CYCLE_H

#include <windows.h>

struct CheckState {
    UINT_PTR checkTimerId;  /* 0: the cycle is stopped */
    UINT_PTR closeTimerId;
    HWND zuradeBoxWindow;
    int ticksSinceCheck;
    int ticksPerCheck;
    int unreadCount;
    int acknowledgedCount;
    BOOL mailIconShown;
    BOOL restoreConsole;
    BOOL restoreTopmost;
};

extern CheckState g_check;

enum {
    CHECK_TIMER_ID = 100,
    CLOSE_TIMER_ID = 200,
    QUICK_CHECK_PERIOD = 5500,
    SLOW_CHECK_PERIOD = 20000,
    AUTO_CLOSE_DELAY = 20000,
    DEFAULT_BOTHER_AGAIN_IN = 12,
    FALLBACK_BOTHER_AGAIN_IN = 6
};

/* The zurade box's results. */
enum { ZURADE_ESCAPE = 0, ZURADE_OK = 1, ZURADE_RUN_EMAIL = 3, ZURADE_STOP = 4 };

void ResetCheckState(void);

/* Command 5500: stops a running cycle, or logs on when needed and starts a stopped one. */
void ToggleNotification(HWND mainWindow);
void CALLBACK CheckForMail(HWND window, UINT message, UINT_PTR timerId, DWORD time);

/* The ticks between checks after a box, from BotherAgainIn as the file holds it now. */
int TicksAfterBox(void);

#endif
