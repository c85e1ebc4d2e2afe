/* What every window of the store stands on: the module whose resources hold its dialogs and
   texts, and the way a dialog, a text or a message box of the store is made, so that they all
   come in the person's language. */
#ifndef MVSTORE_STORE_UI_H
#define MVSTORE_STORE_UI_H

#include <windows.h>

#include <string>

/* The module whose resources hold the store's dialogs, and a parent fit to own one. */
HINSTANCE StoreModule();
HWND ParentWindow(HWND parent);

/* The language the store speaks to a person whose Windows speaks userInterface: German for any
   German, French for any French, else English; StoreLanguage() for the person at hand. */
LANGID StoreLanguageFor(LANGID userInterface);
LANGID StoreLanguage();

/* A dialog template or a text of a module's resources in exactly that language (null and ""
   where it has none); the store's own dialogs and texts fall back on English. */
const DLGTEMPLATE *StoreDialogTemplate(HMODULE module, const char *name, LANGID language);
std::string StoreTextIn(HMODULE module, UINT id, LANGID language);

/* A dialog of the store's resources, run modally (its EndDialog value) or made modeless. */
INT_PTR StoreDialogBox(HWND parent, const char *name, DLGPROC proc, LPARAM param);
HWND StoreCreateDialog(HWND parent, const char *name, DLGPROC proc, LPARAM param);

/* What a control of a dialog holds; the copy it passed through is wiped, since it may be a
   password. */
std::string ControlText(HWND dialog, int id);

/* A text of the store's string table ("" when there is none). */
std::string StoreText(UINT id);

/* A message box of the store: its text and caption from the string table. */
int StoreMessageBox(HWND parent, const std::string &text, UINT captionId, UINT style);

#endif
