/* The main window's system menu: the program's commands in the edition's language. */
#include "app/system_menu.h"
#include "app/app_state.h"
#include "resources/resource.h"
#include "winutil/menu_items.h"

/* Menu texts are at most this long, terminator included. */
enum { MENU_TEXT_SIZE = 128 };

static void AppendMenuText(UINT id, int textOffset)
{
    char text[MENU_TEXT_SIZE] = "";
    LoadStringA(g_app.instance, g_app.languageNumber + textOffset, text, MENU_TEXT_SIZE);
    AppendMenuA(g_app.systemMenu, MF_STRING, id, text);
}

void BuildSystemMenu(void)
{
    /* The items in menu order, each with the offset of its text in the language's bank. */
    static const struct { UINT id; int textOffset; } items[] = {
        { IDM_SYS_RUN_MAIL, OFFSET_MENU_RUN_MAIL },       { IDM_SYS_SEND_MESSAGE, OFFSET_MENU_SEND_MESSAGE },
        { IDM_SYS_SEND_FORM, OFFSET_MENU_SEND_FORM },     { IDM_SYS_READ_NEW, OFFSET_MENU_READ_NEW },
        { IDM_SYS_ON_TOP, OFFSET_MENU_ON_TOP },           { IDM_SYS_SHOW_ICON, OFFSET_MENU_SHOW_ICON },
        { IDM_SYS_NOTIFY_ONOFF, OFFSET_MENU_NOTIFY_ONOFF }, { IDM_SYS_OPTIONS, OFFSET_MENU_OPTIONS },
        { IDM_SYS_ABOUT, OFFSET_MENU_ABOUT },             { 0, 0 },
        { IDM_SYS_LOGON, OFFSET_MENU_LOGON },             { IDM_SYS_LOGOFF, OFFSET_MENU_LOGOFF },
    };
    g_app.systemMenu = GetSystemMenu(g_app.mainWindow, FALSE);
    AppendMenuA(g_app.systemMenu, MF_SEPARATOR, (UINT_PTR)-1, "");
    for (const auto &item : items) {
        if (item.id)
            AppendMenuText(item.id, item.textOffset);
        else
            AppendMenuA(g_app.systemMenu, MF_SEPARATOR, (UINT_PTR)-1, "");
    }

    const UINT greyed[] = { IDM_SYS_SEND_FORM, IDM_SYS_SEND_MESSAGE, IDM_SYS_READ_NEW, IDM_SYS_LOGOFF,
                            IDM_SYS_NOTIFY_ONOFF };
    for (UINT id : greyed)
        SetMenuItemEnabled(g_app.systemMenu, id, false);
    SetMenuItemEnabled(g_app.systemMenu, IDM_SYS_LOGON, true);
}
