/* The main window's system menu: the program's commands in the edition's language. */
#ifndef MAILVANE_SYSTEM_MENU_H
#define MAILVANE_SYSTEM_MENU_H

/* Appends the commands to the main window's system menu, greyed as before log-on. */
void BuildSystemMenu(void);

#endif
