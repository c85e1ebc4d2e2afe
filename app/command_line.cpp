/* Taking the profile name and password apart from the program's command line. */
#include "app/command_line.h"

#include <string.h>

bool SplitCommandLine(const char *commandLine, char (&profileName)[PROFILE_NAME_SIZE],
                      char (&password)[PASSWORD_SIZE])
{
    /* A longer command line is cut rather than overflowing the profile name. */
    lstrcpynA(profileName, commandLine ? commandLine : "", PROFILE_NAME_SIZE);
    password[0] = '\0';

    char *dashP = strstr(profileName, "-p");
    if (!dashP)
        return false;

    /* The password fits: it is a tail of the already cut profile name. */
    lstrcpynA(password, dashP + 2, PASSWORD_SIZE);
    /* The character before "-p" is normally the separating blank; with "-p" at the very
       start there is none, and the profile name is empty. */
    if (dashP == profileName)
        profileName[0] = '\0';
    else
        dashP[-1] = '\0';
    return true;
}
