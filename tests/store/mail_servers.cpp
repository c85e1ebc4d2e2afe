// The tests' Dovecot and Exim, started and stopped from a test.
#include "tests/store/mail_servers.h"
#include "tests/store/hostile_server.h"
#include "tests/store/run_unix.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <stdio.h>
#include <stdlib.h>

// Wine reads the trusted roots once a process, so every start of the servers in one test program
// signs with the CA of its first: kept here, in both forms, until the program ends.
static std::string s_caUnix, s_caWindows;

// Runs at program exit, registered by KeepCa, to remove the kept copy of the CA.
static void ForgetCa()
{
    RemoveTree(s_caWindows);
}

// Copies ca.pem and ca.key into a fresh scratch directory; if either copy fails it returns before
// s_caUnix is set, so the next successful start tries again.
static void KeepCa(const std::string &dirWindows)
{
    std::string name = RunScratchName("mvca");
    std::string windows = "Z:\\tmp\\" + name;
    CreateDirectoryA(windows.c_str(), nullptr);
    for (const char *file : { "\\ca.pem", "\\ca.key" })
        if (!CopyFileA((dirWindows + file).c_str(), (windows + file).c_str(), FALSE))
            return;
    s_caUnix = "/tmp/" + name;
    s_caWindows = windows;
    atexit(ForgetCa);
}

static bool StartWith(const std::string &environment, const char *prefix, std::string &dirUnix,
                      std::string &dirWindows, std::vector<unsigned short> &ports)
{
    std::string name = RunScratchName(prefix);
    dirUnix = "/tmp/" + name;
    dirWindows = "Z:\\tmp\\" + name;
    RemoveTree(dirWindows);
    CreateDirectoryA(dirWindows.c_str(), nullptr);
    // Grows ports to at least four entries and never shrinks it: two become four, six stay six.
    ports.resize(ports.size() > 4 ? ports.size() : 4);
    // Each port goes through ListenOnLoopback and its socket is closed at once, leaving the number
    // free for the script.
    for (auto &port : ports)
        closesocket(ListenOnLoopback(port));
    // The command is the optional MAIL_SERVERS_CA setting, then the caller's environment, then the
    // script with the Unix directory and every port as arguments.
    std::string command = (s_caUnix.empty() ? "" : "MAIL_SERVERS_CA=" + s_caUnix + " ") + environment + "sh " +
                          std::string(kMailServersScript) + " " + dirUnix;
    for (auto port : ports)
        command += " " + std::to_string(port);
    std::string output;
    bool up = RunUnix(command, dirUnix, dirWindows, &output) == 0;
    if (!up)
        fprintf(stderr, "the test mail servers did not start: %s\n", output.c_str());
    else if (s_caUnix.empty())
        KeepCa(dirWindows);
    return up;
}

bool StartMailServers(const char *prefix, std::string &dirUnix, std::string &dirWindows,
                      std::vector<unsigned short> &ports)
{
    return StartWith("", prefix, dirUnix, dirWindows, ports);
}

bool StartMailServersWithOAuth(const char *prefix, std::string &dirUnix, std::string &dirWindows,
                               std::vector<unsigned short> &ports, unsigned short &oauthPort, const char *options)
{
    // The OAuth port is chosen the same way and passed, with options in single quotes, as
    // environment settings before the script.
    closesocket(ListenOnLoopback(oauthPort));
    return StartWith("OAUTH_PORT=" + std::to_string(oauthPort) + " OAUTH_OPTIONS='" + options + "' ", prefix, dirUnix,
                     dirWindows, ports);
}

bool UseTestBrowser(const std::string &dirUnix, const std::string &dirWindows, const char *mode)
{
    // Wine's winebrowser starts the first of these programs that it can, with the URL.
    std::string browser = dirUnix + "/oauth/browser";
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating NUL that REG_SZ data carries.
    bool set = RegSetValueExA(key, "Browsers", 0, REG_SZ, (const BYTE *)browser.c_str(), (DWORD)browser.size() + 1) ==
               ERROR_SUCCESS;
    RegCloseKey(key);
    // The old log is deleted so TestBrowserLog shows only visits made after this call.
    DeleteFileA((dirWindows + "\\oauth\\browser.log").c_str());
    FILE *file = fopen((dirWindows + "\\oauth\\browser-mode").c_str(), "wb");
    if (!file)
        return false;
    fprintf(file, "%s\n", mode);
    // True only if the mode file is written and the registry value was set; the value may be set
    // even when false is returned.
    return fclose(file) == 0 && set;
}

std::string TestBrowserLog(const std::string &dirWindows)
{
    return ReadTextFile(dirWindows + "\\oauth\\browser.log");
}

std::string OAuthProviderLog(const std::string &dirWindows)
{
    return ReadTextFile(dirWindows + "\\oauth\\server.log");
}

void StopMailServers(const std::string &dirUnix, const std::string &dirWindows)
{
    // Stops the servers through the same script with "stop", then deletes the Windows side of the
    // directory.
    RunUnix("sh " + std::string(kMailServersScript) + " " + dirUnix + " stop", dirUnix, dirWindows);
    RemoveTree(dirWindows);
}
