/* ShowExecError: explains to the user why an attachment's program could not be started. */
#ifndef MAILVANE_EXEC_ERROR_H
#define MAILVANE_EXEC_ERROR_H
#include <windows.h>
/* code: what the shell's open operation returned, below 32. */
void ShowExecError(UINT code);
#endif
