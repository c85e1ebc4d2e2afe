/* The global record's storage. */
#include "app/app_state.h"
#include "resources/edition.h"

// Every field starts zeroed, so the handles are null and the strings empty; only the language
// number is set.
static AppState InitialAppState(void)
{
    AppState state = {};
    state.languageNumber = EDITION_LANGUAGE_NUMBER;
    return state;
}

AppState g_app = InitialAppState();

void ResetAppState(void)
{
    g_app = InitialAppState();
}
