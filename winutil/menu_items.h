/* The state of one menu item, found by its command id. */
#ifndef MAILVANE_MENU_ITEMS_H
#define MAILVANE_MENU_ITEMS_H
#include <windows.h>
void SetMenuItemEnabled(HMENU menu, UINT id, bool enabled);
void SetMenuItemChecked(HMENU menu, UINT id, bool checked);
bool IsMenuItemChecked(HMENU menu, UINT id);
#endif
