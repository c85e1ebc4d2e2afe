/* Registering the store as the default mail client. */
#include "store/accounts/registration.h"

#include <windows.h>

const char kMailClientName[] = "Mailvane Mail Store";

static bool SetText(HKEY key, const char *name, const std::string &value)
{
    // The length counts the terminating NUL, which REG_SZ data includes; a null name writes the
    // key's default value.
    return RegSetValueExA(key, name, 0, REG_SZ, (const BYTE *)value.c_str(), (DWORD)value.size() + 1) ==
           ERROR_SUCCESS;
}

bool RegisterMailClient(const std::string &dllPath)
{
    HKEY mail, client;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &mail,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    // The client's own key, named by kMailClientName, sits under Clients\Mail.
    if (RegCreateKeyExA(mail, kMailClientName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &client, nullptr) ==
        ERROR_SUCCESS) {
        ok = SetText(client, nullptr, kMailClientName) && SetText(client, "DLLPath", dllPath) &&
             SetText(client, "DLLPathEx", dllPath);
        RegCloseKey(client);
    }
    // The Mail key's default, which names the client, is written only after every client value
    // was, so it never points at a half-written key.
    ok = ok && SetText(mail, nullptr, kMailClientName);
    RegCloseKey(mail);
    return ok;
}
