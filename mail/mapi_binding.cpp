/* Loading MAPI32.DLL and looking up the Simple MAPI functions by name. */
#include "mail/mapi_binding.h"

MapiBinding g_mapi;

int LoadMapi(void)
{
    g_mapi.library = LoadLibraryA("MAPI32.DLL");
    /* Handle values below 32 are the old loader's error codes. */
    if ((ULONG_PTR)g_mapi.library < 32)
        return LOADMAPI_NO_LIBRARY;

    /* Table order; at the first missing name the rest stay unbound (and the library loaded). */
#define MAPI_LOOK_UP(name, field)                                                        \
    g_mapi.api.field = reinterpret_cast<decltype(g_mapi.api.field)>(                     \
        reinterpret_cast<void *>(GetProcAddress(g_mapi.library, #name)));                \
    if (!g_mapi.api.field)                                                               \
        return LOADMAPI_MISSING_FUNCTION;
    MAPI_FUNCTIONS(MAPI_LOOK_UP)
#undef MAPI_LOOK_UP
    return LOADMAPI_OK;
}

int UnloadMapi(void)
{
    g_mapi.api = MapiApi{};
    /* The handle is kept (stale) after release, as the rest of the record is. */
    if ((ULONG_PTR)g_mapi.library >= 32)
        FreeLibrary(g_mapi.library);
    return 0;
}
