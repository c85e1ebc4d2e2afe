/* Start-up, the message loop and shutdown. */
#ifndef MAILVANE_STARTUP_H
#define MAILVANE_STARTUP_H

#include <windows.h>

enum { STARTUP_RUNNING = -1 };
enum { EXIT_NORMAL = 0, EXIT_NO_MAPI = 2, EXIT_NO_WINDOW = 200 };

/* Start-up up to the message loop. Returns STARTUP_RUNNING, or the exit code when start-up ended. */
int StartMailvane(HINSTANCE instance, HINSTANCE previous, const char *commandLine);
/* Returns the quit message's parameter. */
int RunMessageLoop(void);
/* Releases what the program holds; returns the exit code. */
int ShutDownMailvane(int quitCode);
/* The whole run: what WinMain does. */
int RunMailvane(HINSTANCE instance, HINSTANCE previous, const char *commandLine);

/* Steps of start-up that tests reach on their own. */
void LocateSharedSettings(void);
void RegisterMailClientEntries(void);

#define NOTESEP_ENTRY "3.0;Mail;;15"
#define VIVIRE_ENTRY \
    "3.0;Mail;N&ew Mail Notification;16;APPEXEC32.DLL;note.exe;;Enable Mailvane to alert of new Messages;;;"

#endif
