/* Starting the mail client and its forms browser. */
#ifndef MAILVANE_LAUNCH_H
#define MAILVANE_LAUNCH_H
#include <windows.h>
void LaunchMailClient(void);
void LaunchFormsBrowser(void);
#endif
