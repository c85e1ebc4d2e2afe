/* The options dialog: what its opener hands it, and what it hands back. */
#ifndef MAILVANE_OPTIONS_DIALOG_H
#define MAILVANE_OPTIONS_DIALOG_H
#include <windows.h>

enum { OPTIONS_WAVE_SIZE = 32, OPTIONS_MINUTES_SIZE = 4, TICKS_PER_MINUTE = 3 };

struct OptionsRequest {
    HINSTANCE instance;
    HWND owner;
    int storedBotherAgainIn;    /* as the settings file holds it now: ticks between checks */
    const char *waveFile;       /* the current wave file */
    int installInStartup;       /* non-zero: the start-up group may be reached from here */
    bool storedAnnounceAtOnce;  /* as the settings file holds it now */
    /* The settings that take effect at once, changed in place while the dialog is open. */
    int *soundOn;
    int *stickyIcon;
    int *optionsOpened;         /* set when the dialog opens */
    /* "Add to Windows Startup": non-zero once Program Manager was told. */
    int (*installInStartupGroup)(void);

    /* Handed back when the dialog closes. */
    int botherAgainIn;          /* the new ticks between checks, or 0 to keep them */
    bool waveFileChanged;
    char waveFileEntered[OPTIONS_WAVE_SIZE];
    bool announceAtOnce;        /* the box as it was left */
};

/* Runs the dialog modally, owned by request.owner; returns 1. */
INT_PTR RunOptionsDialog(OptionsRequest &request);
#endif
