/* Starting the mail client and its forms browser from their fixed places. */
#include "desktop/launch.h"

#include <stdio.h>

enum { WINDOWS_DIR_SIZE = 131, CANDIDATE_SIZE = 144 };

/* Tries the six places in order; only "file not found" and "path not found" go on to the
   next, any other failure ends the search. Returns the last WinExec result. */
static UINT StartFromKnownPlaces(const char *program)
{
    char windowsDir[WINDOWS_DIR_SIZE] = "";
    GetWindowsDirectoryA(windowsDir, WINDOWS_DIR_SIZE);

    /* The places in their order; those that start with the Windows directory say so. */
    static const struct { bool inWindowsDir; const char *folder; } places[] = {
        { true, "\\" }, { true, "\\REMOTE\\" }, { true, "\\MSMAIL\\" },
        { false, "\\MSMAIL\\" }, { false, "" }, { false, "c:\\msmail\\" },
    };
    UINT result = ERROR_FILE_NOT_FOUND;
    for (const auto &place : places) {
        char candidate[CANDIDATE_SIZE];
        int length = snprintf(candidate, sizeof candidate, "%s%s%s", place.inWindowsDir ? windowsDir : "",
                              place.folder, program);
        /* A candidate that does not fit is passed over rather than started cut short. */
        if (length < 0 || length >= CANDIDATE_SIZE)
            continue;
        result = WinExec(candidate, SW_SHOWNORMAL);
        if (result != ERROR_FILE_NOT_FOUND && result != ERROR_PATH_NOT_FOUND)
            break;
    }
    return result;
}

void LaunchMailClient(void)
{
    if (StartFromKnownPlaces("MSMAIL32.EXE") < 32)
        MessageBoxA(GetDesktopWindow(), "Cant find Microsoft Mail.  Make sure its in your path", "Mailvane",
                    MB_ICONEXCLAMATION);
}

void LaunchFormsBrowser(void)
{
    if (StartFromKnownPlaces("MEFBROWS.EXE") < 32)
        MessageBoxA(GetDesktopWindow(), "Cant find Microsoft eForms Browser.  Make sure its in your path",
                    "Mailvane", MB_ICONEXCLAMATION);
}
