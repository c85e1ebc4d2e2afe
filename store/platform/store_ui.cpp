/* The store's dialogs and texts, from the resources of the module this code is linked into, in
   the language of the person: one library serves every edition of the program. */
#include "store/platform/store_ui.h"
#include "store/platform/platform.h"

#include <vector>

extern "C" IMAGE_DOS_HEADER __ImageBase;
HINSTANCE StoreModule() { return (HINSTANCE)&__ImageBase; }

/* A parent that is not a window (Simple MAPI callers pass 0 or stale handles) gives none. */
HWND ParentWindow(HWND parent) { return parent && IsWindow(parent) ? parent : nullptr; }

std::string ControlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    std::vector<char> text(GetWindowTextLengthA(control) + 1);
    GetWindowTextA(control, text.data(), (int)text.size());
    std::string value = text.data();
    SecureZeroMemory(text.data(), text.size());
    return value;
}

static const LANGID ENGLISH = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

LANGID StoreLanguageFor(LANGID userInterface)
{
    switch (PRIMARYLANGID(userInterface)) {
    case LANG_GERMAN:
        return MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
    case LANG_FRENCH:
        return MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
    default:
        return ENGLISH;
    }
}

LANGID StoreLanguage() { return StoreLanguageFor(GetUserDefaultUILanguage()); }

static BOOL CALLBACK NoteLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages)
{
    ((std::vector<LANGID> *)languages)->push_back(language);
    return TRUE;
}

/* The resource in exactly that language, or null. FindResourceEx alone falls back to other
   languages of its own choosing, and then the English fallback would never be reached. */
static const void *ResourceIn(HMODULE module, LPCSTR type, LPCSTR name, LANGID language, DWORD &size)
{
    std::vector<LANGID> languages;
    EnumResourceLanguagesA(module, type, name, NoteLanguage, (LONG_PTR)&languages);
    bool present = false;
    for (LANGID each : languages)
        present = present || each == language;
    HRSRC found = present ? FindResourceExA(module, type, name, language) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    size = loaded ? SizeofResource(module, found) : 0;
    return loaded ? LockResource(loaded) : nullptr;
}

const DLGTEMPLATE *StoreDialogTemplate(HMODULE module, const char *name, LANGID language)
{
    DWORD size;
    return (const DLGTEMPLATE *)ResourceIn(module, RT_DIALOG, name, language, size);
}

/* A string resource is a block of sixteen counted UTF-16 strings; text id is string id & 15 of
   block (id >> 4) + 1. An empty string is one the block does not have. */
static std::wstring StringIn(HMODULE module, UINT id, LANGID language)
{
    DWORD size;
    const WCHAR *block = (const WCHAR *)ResourceIn(module, RT_STRING, MAKEINTRESOURCEA((id >> 4) + 1), language, size);
    size_t words = size / sizeof(WCHAR), at = 0;
    for (UINT skip = id & 15; block && skip > 0 && at < words; skip--)
        at += 1 + block[at];
    if (!block || at >= words || block[at] > words - at - 1)
        return std::wstring();
    return std::wstring(block + at + 1, block[at]);
}

std::string StoreTextIn(HMODULE module, UINT id, LANGID language) { return WideToAnsi(StringIn(module, id, language)); }

/* A language may lack a dialog or a text that English has (one added since it was translated). */
static const DLGTEMPLATE *DialogForPerson(const char *name)
{
    const DLGTEMPLATE *dialog = StoreDialogTemplate(StoreModule(), name, StoreLanguage());
    return dialog ? dialog : StoreDialogTemplate(StoreModule(), name, ENGLISH);
}

INT_PTR StoreDialogBox(HWND parent, const char *name, DLGPROC proc, LPARAM param)
{
    const DLGTEMPLATE *dialog = DialogForPerson(name);
    return dialog ? DialogBoxIndirectParamA(StoreModule(), dialog, ParentWindow(parent), proc, param) : -1;
}

HWND StoreCreateDialog(HWND parent, const char *name, DLGPROC proc, LPARAM param)
{
    const DLGTEMPLATE *dialog = DialogForPerson(name);
    return dialog ? CreateDialogIndirectParamA(StoreModule(), dialog, ParentWindow(parent), proc, param) : nullptr;
}

std::string StoreText(UINT id)
{
    std::string text = StoreTextIn(StoreModule(), id, StoreLanguage());
    return text.empty() ? StoreTextIn(StoreModule(), id, ENGLISH) : text;
}

int StoreMessageBox(HWND parent, const std::string &text, UINT captionId, UINT style)
{
    return MessageBoxA(ParentWindow(parent), text.c_str(), StoreText(captionId).c_str(), style);
}
