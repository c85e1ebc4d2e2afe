// Start-up in the test's own process, on real windows: the system menu it builds, what it
// reads and writes, and the failure to create the main window.
#include "tests/window/in_process.h"

namespace {

// One expected row of the appended system menu, with its text in each edition's language.
struct MenuRow {
    int id; // -1: separator
    const char *english;
    const char *french;
    const char *german;
    bool greyed;
    bool checked;
};

// The appended part of the system menu, in order, as start-up leaves it (texts in UTF-8).
const MenuRow kMenuAtStart[] = {
    { -1, "", "", "", false, false },
    { 1174, "Run Microsoft &eMail", "&Démarrer MS Mail", "MS Mail &starten", false, false },
    { 1173, "&Send eMail Message", "&Envoi d'un message", "&eMail Nachricht senden", true, false },
    { 1171, "Send eMail &Form", "Envoi d'un &formulaire", "&Formular senden", true, false },
    { 1178, "Re&ad New Messages", "&Lecture nouveaux messages", "&Neue Nachrichten lesen", true, false },
    { 1177, "Show Mailvane Icon &On Top ", "Icône M&ailvane toujours visible", "Icon immer im &Vordergrund", false, false },
    { 1175, "Show Mailvane &Icon on Screen ", "Affic&her icône Mailvane", "Mailvane Icon &anzeigen ", false, true },
    { 1176, "&Turn Notification On or Off", "&Notification Active/Inactive", "Mailvane Meldung &An/Aus", true, false },
    { 1181, "Set &Notification Options", "Inter&valles de notification", "Intervall der Meldung ", false, false },
    { 1172, "A&bout Mailvane", "A propos de Mailvane", "Mailvane Info", false, false },
    { -1, "", "", "", false, false },
    { 1179, "&Log On to eMail", "&Connexion à MS Mail", "Anme&lden bei MS Mail", false, false },
    { 1180, "&Log Off eMail", "Déc&onnexion de MS Mail", "A&bmelden von MS Mail", true, false },
};

// Picks the column for the language the program was built for. Any language number other than
// French or German falls back to English.
const char *EditionText(const MenuRow &row)
{
    switch (EDITION_LANGUAGE_NUMBER) {
    case LANGUAGE_FRENCH: return row.french;
    case LANGUAGE_GERMAN: return row.german;
    default: return row.english;
    }
}

// Reads the item text as wide characters so accents survive, then converts it to UTF-8 to compare
// with the table. Text past 255 characters is cut, and a failed read leaves an empty string.
std::string MenuTextUtf8(HMENU menu, int position)
{
    WCHAR wide[256] = L"";
    GetMenuStringW(menu, position, wide, 256, MF_BYPOSITION);
    char utf8[512];
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

class StartUpInProcess : public InProcess {
protected:
    // The appended rows end the menu, so the first of them sits at the item count minus the
    // table's 13 rows: a menu of 20 items gives position 7.
    int FirstAppendedPosition() { return GetMenuItemCount(g_app.systemMenu) - (int)(sizeof kMenuAtStart / sizeof *kMenuAtStart); }
};

} // namespace

TEST_F(StartUpInProcess, SystemMenuItemsTextsAndStates)
{
    ASSERT_EQ(STARTUP_RUNNING, Start());
    ASSERT_NE(nullptr, g_app.systemMenu);
    int position = FirstAppendedPosition();
    ASSERT_GT(position, 0) << "the standard items come first";
    for (const auto &row : kMenuAtStart) {
        UINT state = GetMenuState(g_app.systemMenu, position, MF_BYPOSITION);
        if (row.id == -1) {
            EXPECT_TRUE(state & MF_SEPARATOR) << "position " << position;
        } else {
            EXPECT_EQ(row.id, (int)GetMenuItemID(g_app.systemMenu, position));
            EXPECT_EQ(EditionText(row), MenuTextUtf8(g_app.systemMenu, position)) << row.id;
            // An item counts as greyed only when both MF_GRAYED and MF_DISABLED are set, the pair
            // that SetMenuItemEnabled sets together.
            EXPECT_EQ(row.greyed, (state & (MF_GRAYED | MF_DISABLED)) == (MF_GRAYED | MF_DISABLED)) << row.id;
            EXPECT_EQ(row.checked, (state & MF_CHECKED) != 0) << row.id;
        }
        position++;
    }
    // Without a TopMost setting, the main window starts minimised and outside the top-most band.
    EXPECT_TRUE(IsIconic(g_app.mainWindow));
    EXPECT_FALSE(GetWindowLongA(g_app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(StartUpInProcess, WritesOnlyTheMailClientEntries)
{
    ASSERT_EQ(STARTUP_RUNNING, Start());
    EXPECT_EQ(NOTESEP_ENTRY, ReadIni("MSMAIL.INI", "Custom Commands", "NoteSep"));
    EXPECT_EQ(VIVIRE_ENTRY, ReadIni("MSMAIL.INI", "Custom Commands", "Vivire"));
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    // Start-up must not create the program's own settings file in the Windows directory.
    // INVALID_FILE_ATTRIBUTES means no such file was found there.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((std::string(windows) + "\\ZURADE.INI").c_str()));
}

TEST_F(StartUpInProcess, TopMostChecksItsItemAndRaisesTheWindow)
{
    WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "TopMost", "1" } });
    ASSERT_EQ(STARTUP_RUNNING, Start());
    EXPECT_TRUE(GetMenuState(g_app.systemMenu, IDM_SYS_ON_TOP, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetWindowLongA(g_app.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(StartUpInProcess, FormsCacheEntryEnablesSendForm)
{
    WriteIni("MSMAIL.INI", "Custom Commands", { { "E-Form Cache", "C:\\forms" } });
    ASSERT_EQ(STARTUP_RUNNING, Start());
    // Only the grey bit is checked: the cache entry alone is enough to make Send Form available at
    // start.
    EXPECT_FALSE(GetMenuState(g_app.systemMenu, IDM_SYS_SEND_FORM, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(StartUpInProcess, PasswordFromTheSettingsReachesTheLogOn)
{
    // The password is keyed by the profile name that Start passes on.
    WriteIni("ZURADE.INI", PASSWORDS_SECTION, { { "alice", "pw-local" } });
    ASSERT_EQ(STARTUP_RUNNING, Start("alice"));
    // The posted enable command logs on as the loop's first work.
    ASSERT_TRUE(PumpUntil([] { return !DoubleCallsOf("MAPILogon").empty(); }, 10000));
    // The logon names the main window for its interface and carries the profile and the password
    // read from the settings.
    EXPECT_EQ("MAPILogon ui=" + HexHandle(g_app.mainWindow) + " profile=\"alice\" password=\"pw-local\" flags=0x1003 reserved=0",
              DoubleCallsOf("MAPILogon")[0]);
    // A successful logon starts the check timer and ticks the notification item.
    EXPECT_NE(0u, g_check.checkTimerId);
    EXPECT_TRUE(GetMenuState(g_app.systemMenu, IDM_SYS_NOTIFY_ONOFF, MF_BYCOMMAND) & MF_CHECKED);
}

static bool g_refuseWindow;
// Refuses only the first window this thread creates while the flag is set. A nonzero return for
// HCBT_CREATEWND makes that creation fail, and clearing the flag lets the error box that follows
// be created.
static LRESULT CALLBACK RefuseFirstWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && g_refuseWindow) {
        g_refuseWindow = false;
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(StartUpInProcess, WindowThatCannotBeCreatedEndsWith200)
{
    g_refuseWindow = true;
    // Hooked for this thread only, so windows of other threads are never refused.
    HHOOK refuse = SetWindowsHookExA(WH_CBT, RefuseFirstWindow, nullptr, GetCurrentThreadId());
    DialogAnswerer answer(IDOK);
    int code = Start();
    // Unhooked before any assertion, since a failing ASSERT returns early and would leave the hook
    // in place.
    UnhookWindowsHookEx(refuse);
    EXPECT_EQ(200, code);
    ASSERT_EQ(1u, answer.seen.size());
    EXPECT_EQ("Cannot create zurade main window", answer.seen[0].caption);
    EXPECT_EQ("Window creation failed!", answer.seen[0].text);
    EXPECT_EQ(nullptr, g_app.mainWindow);
}
