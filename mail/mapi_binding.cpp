/* Loading MAPI32.DLL and looking up the Simple MAPI functions by name. */
#include "app/app_state.h"

int LoadMapi(void)
{
    g_app.mapiLibrary = LoadLibraryA("MAPI32.DLL");
    /* Handle values below 32 are the old loader's error codes. */
    if ((ULONG_PTR)g_app.mapiLibrary < 32)
        return LOADMAPI_NO_LIBRARY;

    /* Table order; at the first missing name the rest stay unbound (and the library loaded). */
#define MAPI_LOOK_UP(name, field)                                                        \
    g_app.mapi.field = reinterpret_cast<decltype(g_app.mapi.field)>(                     \
        reinterpret_cast<void *>(GetProcAddress(g_app.mapiLibrary, #name)));             \
    if (!g_app.mapi.field)                                                               \
        return LOADMAPI_MISSING_FUNCTION;
    MAPI_FUNCTIONS(MAPI_LOOK_UP)
#undef MAPI_LOOK_UP
    return LOADMAPI_OK;
}

int UnloadMapi(void)
{
    g_app.mapi = MapiApi{};
    /* The handle is kept (stale) after release, as the rest of the record is. */
    if ((ULONG_PTR)g_app.mapiLibrary >= 32)
        FreeLibrary(g_app.mapiLibrary);
    return 0;
}
