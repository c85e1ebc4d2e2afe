// The reader's programs beside the tests: the store, a profile over a Maildir, logged on.
#include "tests/reader/maildir_logon.h"
#include "mail/mail_session.h"
#include "store/accounts/registration.h"

#include <stdio.h>

bool LogOnToMaildir(const std::string &storeDll, const std::string &maildir, const char *profile,
                    ReaderOptions &options)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    // The profile is written to MVSTORE.INI in the Windows folder, under a section named "Profile
    // " plus the profile name, holding the Maildir path, a name and an address.
    std::string ini = std::string(windows) + "\\MVSTORE.INI";
    std::string section = std::string("Profile ") + profile;
    WritePrivateProfileStringA(section.c_str(), "Maildir", maildir.c_str(), ini.c_str());
    WritePrivateProfileStringA(section.c_str(), "Name", "Dana Demo", ini.c_str());
    WritePrivateProfileStringA(section.c_str(), "Address", "dana@example.org", ini.c_str());
    if (!RegisterMailClient(storeDll) || LoadMapi() != LOADMAPI_OK) {
        fprintf(stderr, "the store %s cannot be bound\n", storeDll.c_str());
        return false;
    }
    // The options are reset first, so nothing from an earlier use survives.
    options = ReaderOptions{};
    options.instance = GetModuleHandleA(nullptr);
    // Created without WS_VISIBLE, so the window stays hidden. The log-on below passes an empty
    // password.
    options.mainWindow = CreateWindowExA(0, "STATIC", "Mailvane 32", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                         nullptr, nullptr);
    if (LogOnMail(options.mainWindow, profile, "") != SUCCESS_SUCCESS) {
        fprintf(stderr, "log-on to %s failed\n", maildir.c_str());
        return false;
    }
    return true;
}
