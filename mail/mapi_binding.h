/* The binding to the mail client's Simple MAPI library, loaded at run time. */
#ifndef MAILVANE_MAPI_BINDING_H
#define MAILVANE_MAPI_BINDING_H

#include <windows.h>
#include <mapi.h>

/* One entry per Simple MAPI function, in the order they are looked up. Each entry's type is
   taken from the published prototype, so a mismatch cannot compile. */
#define MAPI_FUNCTIONS(X)               \
    X(MAPILogon, logon)                 \
    X(MAPILogoff, logoff)               \
    X(MAPISendMail, sendMail)           \
    X(MAPISendDocuments, sendDocuments) \
    X(MAPIFindNext, findNext)           \
    X(MAPIReadMail, readMail)           \
    X(MAPISaveMail, saveMail)           \
    X(MAPIDeleteMail, deleteMail)       \
    X(MAPIFreeBuffer, freeBuffer)       \
    X(MAPIAddress, address)             \
    X(MAPIDetails, details)             \
    X(MAPIResolveName, resolveName)

struct MapiApi {
#define MAPI_DECLARE_ENTRY(name, field) decltype(&::name) field;
    MAPI_FUNCTIONS(MAPI_DECLARE_ENTRY)
#undef MAPI_DECLARE_ENTRY
};

/* The library and its functions, written by LoadMapi and UnloadMapi only. */
struct MapiBinding {
    HMODULE library;
    MapiApi api;
};
extern MapiBinding g_mapi;

enum { MAPI_MESSAGE_ID_SIZE = 512 };

/* The found and seed message IDs of a walk over the mailbox: MAPIFindNext starts after the
   seed and hands back the found ID. */
struct MessageIds {
    char found[MAPI_MESSAGE_ID_SIZE];
    char seed[MAPI_MESSAGE_ID_SIZE];
};

/* LoadMapi's results. */
enum { LOADMAPI_OK = 0, LOADMAPI_NO_LIBRARY = 2, LOADMAPI_MISSING_FUNCTION = 4 };

int LoadMapi(void);
int UnloadMapi(void);

#endif
