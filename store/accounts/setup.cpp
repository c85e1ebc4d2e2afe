/* MVSETUP: registers MVSTORE.DLL as the default mail client and writes the store's profiles.
     MVSETUP register [DLL]
     MVSETUP profile NAME MAILDIR [DISPLAY-NAME [ADDRESS]] [/default] [/password PASSWORD]
     MVSETUP profile NAME imaps://USER@HOST[:PORT] [DISPLAY-NAME [ADDRESS]] [/default]
             [/password PASSWORD] [/folder FOLDER] [/smtp smtps://USER@HOST[:PORT]] [/plain]
   imaps:// and smtps:// are TLS from the start, imap:// and smtp:// STARTTLS; /plain allows a
   connection without TLS and the password over it. */
#include "store/maildir/maildir.h"
#include "store/platform/platform.h"
#include "store/accounts/profiles.h"
#include "store/accounts/registration.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

static int Usage()
{
    fprintf(stderr, "usage: MVSETUP register [DLL]\n"
                    "       MVSETUP profile NAME MAILDIR [DISPLAY-NAME [ADDRESS]] [/default] [/password PASSWORD]\n"
                    "       MVSETUP profile NAME imaps://USER@HOST[:PORT] [DISPLAY-NAME [ADDRESS]] [/default]\n"
                    "               [/password PASSWORD] [/folder FOLDER] [/smtp smtps://USER@HOST[:PORT]] [/plain]\n");
    return 2;
}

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

static int SaveImapProfile(const Profile &profile, bool makeDefault)
{
    if (!SaveProfile(profile, makeDefault)) {
        fprintf(stderr, "MVSETUP: cannot write %s\n", StoreIniPath().c_str());
        return 1;
    }
    printf("Profile \"%s\" opens %s on %s:%u.\n", profile.name.c_str(), profile.folder.c_str(),
           profile.imap.host.c_str(), (unsigned)profile.imap.port);
    return 0;
}

static int WriteProfile(const std::vector<std::string> &args)
{
    Profile profile;
    bool makeDefault = false, noTls = false;
    std::string password, smtp;
    std::vector<std::string> plain;
    for (size_t i = 2; i < args.size(); i++) {
        const char *arg = args[i].c_str();
        bool hasValue = i + 1 < args.size();
        if (_stricmp(arg, "/default") == 0)
            makeDefault = true;
        else if (_stricmp(arg, "/plain") == 0)
            noTls = true;
        else if (_stricmp(arg, "/password") == 0 && hasValue)
            password = args[++i];
        else if (_stricmp(arg, "/folder") == 0 && hasValue)
            profile.folder = args[++i];
        else if (_stricmp(arg, "/smtp") == 0 && hasValue)
            smtp = args[++i];
        else
            plain.push_back(args[i]);
    }
    if (plain.size() < 2)
        return Usage();
    profile.name = plain[0];
    profile.displayName = plain.size() > 2 ? plain[2] : plain[0];
    profile.address = plain.size() > 3 ? plain[3] : std::string();
    bool imap = ParseServerUrl(plain[1], false, profile.imap);
    if (!imap && plain[1].find("://") != std::string::npos) {
        fprintf(stderr, "MVSETUP: %s is no imaps:// or imap:// address\n", plain[1].c_str());
        return 1;
    }
    if (!smtp.empty() && (!imap || !ParseServerUrl(smtp, true, profile.smtp))) {
        fprintf(stderr, "MVSETUP: /smtp takes an smtps:// or smtp:// address, with an IMAP account\n");
        return 1;
    }
    if (noTls) {
        profile.imap.security = profile.smtp.security = SECURITY_NONE;
        profile.plainLogin = true;
    }
    if (profile.folder.empty())
        profile.folder = "INBOX";
    /* The IMAP password must be given to the server, so it is kept encrypted for this Windows
       user; the store's own password is only ever compared, so it is kept as a hash. */
    if (!password.empty() && imap && !ProtectPassword(password, profile.protectedPassword)) {
        fprintf(stderr, "MVSETUP: the password cannot be encrypted\n");
        return 1;
    }
    if (!password.empty() && !imap && (profile.passwordHash = HashPassword(password)).empty()) {
        fprintf(stderr, "MVSETUP: the crypto API gave no hash\n");
        return 1;
    }
    if (imap)
        return SaveImapProfile(profile, makeDefault);
    profile.maildir = plain[1];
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
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "register") == 0)
        return Register(args);
    if (args.size() >= 2 && _stricmp(args[1].c_str(), "profile") == 0)
        return WriteProfile(args);
    return Usage();
}
