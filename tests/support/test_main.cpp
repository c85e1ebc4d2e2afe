// The tests' entry point: registers the scripted Simple MAPI double as the default mail client
// (as Wine's MAPI32.DLL expects to find it) before any test runs.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

static void RegisterDoubleAsMailClient()
{
    HKEY mail;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &mail, nullptr) != ERROR_SUCCESS)
        return;
    const char client[] = "Mailvane Test Double";
    RegSetValueExA(mail, nullptr, 0, REG_SZ, (const BYTE *)client, sizeof client);
    HKEY key;
    if (RegCreateKeyExA(mail, client, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        // Wine's MAPI32.DLL sends MAPIFreeBuffer only to the DLLPathEx library.
        RegSetValueExA(key, "DLLPath", 0, REG_SZ, (const BYTE *)kDoublePath, (DWORD)strlen(kDoublePath) + 1);
        RegSetValueExA(key, "DLLPathEx", 0, REG_SZ, (const BYTE *)kDoublePath, (DWORD)strlen(kDoublePath) + 1);
        RegCloseKey(key);
    }
    RegCloseKey(mail);
}

int main(int argc, char **argv)
{
    // One script and log per test run, inherited by every program a test starts.
    char name[64];
    snprintf(name, sizeof name, "mvdouble-%lu", GetCurrentProcessId());
    SetEnvironmentVariableA("MVDOUBLE_SCRIPT", TempPath(std::string(name) + ".ini").c_str());
    SetEnvironmentVariableA("MVDOUBLE_LOG", TempPath(std::string(name) + ".log").c_str());
    RegisterDoubleAsMailClient();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    ResetDouble();
    return result;
}
