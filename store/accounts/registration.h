/* Registering the store as the default mail client, where MAPI32.DLL looks for it. */
#ifndef MVSTORE_REGISTRATION_H
#define MVSTORE_REGISTRATION_H

#include <string>

extern const char kMailClientName[];

/* HKLM\Software\Clients\Mail: the default value names the client; the client's key holds
   DLLPath and DLLPathEx, both the store's DLL, since MAPI32.DLL sends MAPIFreeBuffer (with
   MAPIAllocateBuffer and MAPIAllocateMore) only to the DLLPathEx library. */
bool RegisterMailClient(const std::string &dllPath);

#endif
