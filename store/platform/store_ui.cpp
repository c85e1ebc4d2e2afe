/* The store's dialogs and texts, from the resources of the module this code is linked into. */
#include "store/platform/store_ui.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;
HINSTANCE StoreModule() { return (HINSTANCE)&__ImageBase; }

/* A parent that is not a window (Simple MAPI callers pass 0 or stale handles) gives none. */
HWND ParentWindow(HWND parent) { return parent && IsWindow(parent) ? parent : nullptr; }

INT_PTR StoreDialogBox(HWND parent, const char *name, DLGPROC proc, LPARAM param)
{
    return DialogBoxParamA(StoreModule(), name, ParentWindow(parent), proc, param);
}

HWND StoreCreateDialog(HWND parent, const char *name, DLGPROC proc, LPARAM param)
{
    return CreateDialogParamA(StoreModule(), name, ParentWindow(parent), proc, param);
}

std::string StoreText(UINT id)
{
    char text[1024];
    int length = LoadStringA(StoreModule(), id, text, sizeof text);
    return std::string(text, length > 0 ? length : 0);
}

int StoreMessageBox(HWND parent, const std::string &text, UINT captionId, UINT style)
{
    return MessageBoxA(ParentWindow(parent), text.c_str(), StoreText(captionId).c_str(), style);
}
