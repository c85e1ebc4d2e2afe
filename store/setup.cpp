/* MVSETUP: registers MVSTORE.DLL as the default mail client and writes the store's profiles.
     MVSETUP register [DLL]
     MVSETUP profile NAME MAILDIR [DISPLAY-NAME [ADDRESS]] [/default] [/password PASSWORD] */
#include "store/maildir.h"
#include "store/platform.h"
#include "store/profiles.h"
#include "store/registration.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

// Prints both command forms to the error stream and returns 2, which main passes on as the exit
// code, apart from the 1 of a step that failed.
static int Usage()
{
    fprintf(stderr, "usage: MVSETUP register [DLL]\n"
                    "       MVSETUP profile NAME MAILDIR [DISPLAY-NAME [ADDRESS]] [/default] [/password PASSWORD]\n");
    return 2;
}

// MVSTORE.DLL beside the running executable: a program at D:\Tools\MVSETUP.EXE gives
// D:\Tools\MVSTORE.DLL. When the module path fills the whole buffer it may be cut short, so n
// equals sizeof path, self stays empty and only the bare name comes back, which Register then
// resolves against the current directory.
static std::string DefaultDllPath()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string self(path, n < sizeof path ? n : 0);
    size_t slash = self.find_last_of('\\');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "MVSTORE.DLL";
}

static int Register(const std::vector<std::string> &args)
{
    // The path is made absolute before it is checked and registered; if GetFullPathNameA fails (0)
    // or needs a bigger buffer (n of MAX_PATH or more), the name stays as given.
    std::string dll = args.size() > 2 ? args[2] : DefaultDllPath();
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(dll.c_str(), sizeof full, full, nullptr);
    if (n > 0 && n < sizeof full)
        dll = full;
    if (GetFileAttributesA(dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "MVSETUP: %s not found\n", dll.c_str());
        return 1;
    }
    if (!RegisterMailClient(dll)) {
        fprintf(stderr, "MVSETUP: cannot write the registry\n");
        return 1;
    }
    printf("Registered %s as the default mail client.\n", dll.c_str());
    return 0;
}

static int WriteProfile(const std::vector<std::string> &args)
{
    Profile profile;
    bool makeDefault = false;
    std::vector<std::string> plain;
    // Options may stand anywhere after "profile"; a "/password" with nothing after it falls
    // through and counts as a positional argument.
    for (size_t i = 2; i < args.size(); i++) {
        if (_stricmp(args[i].c_str(), "/default") == 0) {
            makeDefault = true;
        } else if (_stricmp(args[i].c_str(), "/password") == 0 && i + 1 < args.size()) {
            profile.passwordHash = HashPassword(args[++i]);
            if (profile.passwordHash.empty()) {
                fprintf(stderr, "MVSETUP: the crypto API gave no hash\n");
                return 1;
            }
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() < 2)
        return Usage();
    profile.name = plain[0];
    profile.maildir = plain[1];
    // The display name falls back on the profile name and the address on empty, so "profile Work
    // D:\Mail" makes a profile Work, shown as Work, with no address.
    profile.displayName = plain.size() > 2 ? plain[2] : plain[0];
    profile.address = plain.size() > 3 ? plain[3] : std::string();
    // The Maildir is made before the profile is saved, so nothing is written when its folder
    // cannot be made.
    if (!EnsureMaildir(AnsiToWide(MaildirFolderOf(profile)), false)) {
        fprintf(stderr, "MVSETUP: cannot make the Maildir %s\n", profile.maildir.c_str());
        return 1;
    }
    if (!SaveProfile(profile, makeDefault)) {
        fprintf(stderr, "MVSETUP: cannot write %s\n", StoreIniPath().c_str());
        return 1;
    }
    printf("Profile \"%s\" opens %s.\n", profile.name.c_str(), profile.maildir.c_str());
    return 0;
}

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);
    // The command word is matched without regard to case; no word or any other word gets the usage
    // text and exit code 2.
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "register") == 0)
        return Register(args);
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "profile") == 0)
        return WriteProfile(args);
    return Usage();
}
