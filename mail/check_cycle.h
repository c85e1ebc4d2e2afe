/* The new-mail check cycle: the enable/disable command and the timer routine CheckForMail. */
#ifndef MAILVANE_CHECK_CYCLE_H
#define MAILVANE_CHECK_CYCLE_H

#include "mail/mapi_binding.h"

/* Written by the cycle only. */
struct CheckState {
    UINT_PTR checkTimerId;  /* 0: the cycle is stopped */
    UINT_PTR closeTimerId;
    HWND zuradeBoxWindow;   /* the open notice, as the notice reports it */
    int ticksSinceCheck;
    int ticksPerCheck;
    int unreadCount;
    int acknowledgedCount;
    /* With AnnounceAtOnce: the count last told, and the fast ticks since a notice last closed. */
    int announcedCount;
    int ticksSinceAnnounce;
    BOOL mailIconShown;     /* which icon the cycle last showed */
    BOOL restoreConsole;
    BOOL restoreTopmost;
    MessageIds ids;         /* shared with the read walk, which the cycle is stopped around */
};

extern CheckState g_check;

enum {
    CHECK_TIMER_ID = 100,
    CLOSE_TIMER_ID = 200,
    QUICK_CHECK_PERIOD = 5500,
    SLOW_CHECK_PERIOD = 20000,
    AUTO_CLOSE_DELAY = 20000,
    DEFAULT_BOTHER_AGAIN_IN = 12,
    FALLBACK_BOTHER_AGAIN_IN = 6,
    MAX_BOTHER_AGAIN_IN = 24 * 60 * 3 /* one day of 20-second ticks */
};

/* What the user did in a notice, as the notice hands it back. */
struct NoticeCall {
    int unreadCount;
    /* The notice's "Read Messages": returns non-zero when every message was read. */
    int (*readMessages)(HWND notice);
    HWND *openNotice;   /* the notice keeps its window here while it is open */
    bool acknowledged;  /* set by the notice when the user says they know */
};

/* What the cycle needs from the rest of the program; the program hands them over at start-up. */
struct CycleHooks {
    void (*playNewMailSound)(void);
    /* Runs the notice modally; returns one of the zurade box's results. */
    INT_PTR (*runNotice)(NoticeCall &call);
    /* The read walk over the unread messages, with the cycle's message IDs. */
    int (*openReadBox)(ULONG readMode, HWND owner, MessageIds &ids);
    /* BotherAgainIn as the settings file holds it now, or the default given. */
    int (*readBotherAgainIn)(int defaultValue);
    /* AnnounceAtOnce as the settings file holds it now; null: off. */
    bool (*readAnnounceAtOnce)(void);
    /* Shows a new count in the open notice. */
    void (*showNoticeCount)(HWND notice, int count);
};

void SetCycleHooks(const CycleHooks &hooks);
void ResetCheckState(void);

/* Command 5500: stops a running cycle, or logs on when needed and starts a stopped one.
   gotoProgman is the setting of that name: 1 brings Program Manager forward after a log-on. */
void ToggleNotification(HWND mainWindow, int gotoProgman);
void CALLBACK CheckForMail(HWND window, UINT message, UINT_PTR timerId, DWORD time);

/* A new interval chosen by the user; the next tick is measured against it. */
void SetTicksPerCheck(int ticks);

/* The icon a read walk leaves when it has shown every message. */
void ShowNoMailIcon(HWND mainWindow);

/* The ticks between checks after a box, from BotherAgainIn as the file holds it now. */
int TicksAfterBox(void);

/* With AnnounceAtOnce: the fast ticks before the same unacknowledged mail is told again, as
   long as BotherAgainIn slow ticks. */
int ReminderTicks(void);

#endif
