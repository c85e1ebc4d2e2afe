/* Starting the mail client and its forms browser, and explaining failed starts. */
#ifndef MAILVANE_LAUNCH_H
#define MAILVANE_LAUNCH_H
#include <windows.h>
void LaunchMailClient(void);
void LaunchFormsBrowser(void);
void ShowExecError(UINT code);
#endif
