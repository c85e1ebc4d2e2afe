/* Taking the profile name and password apart from the program's command line. */
#ifndef MAILVANE_COMMAND_LINE_H
#define MAILVANE_COMMAND_LINE_H

#include "app/app_state.h"

/* Copies the command line (cut to fit) into profileName and splits it at the first "-p":
   the password is everything after it, and the character just before it is cut off the
   profile name. Returns true when a "-p" was found, false when the password is still to be
   looked up (password is then empty). */
bool SplitCommandLine(const char *commandLine, char (&profileName)[PROFILE_NAME_SIZE],
                      char (&password)[PASSWORD_SIZE]);

#endif
