/* Putting the program into Program Manager's start-up group, over DDE. */
#ifndef MAILVANE_STARTUP_GROUP_H
#define MAILVANE_STARTUP_GROUP_H
#include <windows.h>
#include <stddef.h>

enum { EXECUTE_DATA_LENGTH = 100 };

/* One DDE conversation with Program Manager: creates (or opens) the edition's start-up group
   and adds the running program to it. Returns 1 once the conversation was opened and both
   commands were sent, whatever Program Manager made of them; 0 when the DDE library could not
   be initialised or no Program Manager answered (the latter shown in a box owned by owner). */
int InstallInStartupGroup(HWND owner);

/* The item command for the program at programPath, quoted where Program Manager would split
   it; false when it does not fit in size bytes. */
bool BuildItemCommand(const char *programPath, char *command, size_t size);
/* The length a command is sent with: the fixed length where it fits, else its own with NUL. */
DWORD ExecuteDataLength(const char *command);
#endif
