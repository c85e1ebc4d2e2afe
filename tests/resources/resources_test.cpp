// The edition's resources as the platform hands them to the program: the string table, the dialog
// templates, the menu, the icon groups and the sounds.
#include "app/app_state.h"
#include "resources/edition.h"
#include "resources/resource.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <algorithm>
#include <set>
#include <string.h>

namespace {

// The enumerators double as indexes: kEdition picks a Text field and an element of
// kLanguageNumber, so ENGLISH, GERMAN, FRENCH must stay in this order to match those arrays.
enum Edition { ENGLISH, GERMAN, FRENCH };
#if defined(MAILVANE_EDITION_DE)
// The edition macro fixes kEdition at compile time. With neither the German nor the French macro
// defined, every test expects the English texts.
const Edition kEdition = GERMAN;
#elif defined(MAILVANE_EDITION_FR)
const Edition kEdition = FRENCH;
#else
const Edition kEdition = ENGLISH;
#endif

// A text in the three editions (UTF-8); a missing translation means the English text.
struct Text {
    // english is always set and serves as the fallback for both translations.
    const char *english;
    const char *german = nullptr;
    const char *french = nullptr;
    // Brace lists of one to three strings build a Text. For example, { "Ok" } leaves german and
    // french null, so every edition expects "Ok".
    Text(const char *en, const char *de = nullptr, const char *fr = nullptr) : english(en), german(de), french(fr) {}
    // A German build with german null finds text null and returns english. An English build always
    // passes nullptr and so also returns english.
    std::string Edition() const
    {
        const char *text = kEdition == GERMAN ? german : kEdition == FRENCH ? french : nullptr;
        return text ? text : english;
    }
};

// GetModuleHandleA(nullptr) is the running executable, so every lookup below searches the test
// program's own resources.
HINSTANCE Self() { return GetModuleHandleA(nullptr); }

// length counts UTF-16 units, and each unit yields at most three UTF-8 bytes (a surrogate pair's
// two units yield four), so length * 3 + 1 bytes always suffice. The string is then cut to the n
// bytes actually written.
std::string Utf8(const WCHAR *wide, int length)
{
    std::string text(length * 3 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, &text[0], (int)text.size(), nullptr, nullptr);
    text.resize(n);
    return text;
}

// Goes through UTF-16 because the platform converts between code pages only via wide characters.
// Passing -1 makes n include the terminator, so bytes ends in a null and builds the std::string.
// For example, é becomes the single byte 0xE9.
std::string Cp1252(const std::string &utf8)
{
    WCHAR wide[512];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 512);
    char bytes[512];
    WideCharToMultiByte(1252, 0, wide, n, bytes, sizeof bytes, nullptr, nullptr);
    return bytes;
}

// A string of the table exactly as stored (trailing blanks and all), or "<absent>".
std::string StoredString(UINT id)
{
    // Keeps the stored text byte for byte, so trailing blanks that the expectations contain must
    // really be in the table.
    const WCHAR *text = nullptr;
    // With a buffer length of 0, LoadStringW stores a pointer to the read-only, unterminated
    // resource text and returns its length. A missing or empty string returns 0 and is reported as
    // "<absent>".
    int length = LoadStringW(Self(), id, (LPWSTR)&text, 0);
    return length > 0 ? Utf8(text, length) : "<absent>";
}

// A resource's bytes, empty when there is none.
std::string ResourceBytes(const char *name, const char *type)
{
    // Returns "" for a missing resource, so callers cannot tell a missing resource from one of
    // zero size.
    HRSRC found = FindResourceA(Self(), name, type);
    if (!found)
        return "";
    // The resource text is copied by its SizeofResource length rather than up to a null, so
    // embedded zero bytes survive.
    const char *data = (const char *)LockResource(LoadResource(Self(), found));
    return std::string(data, SizeofResource(Self(), found));
}

// Reads a T at any byte offset through memcpy, so alignment does not matter. A read that would
// pass the end yields a value-initialised (zero) T, so a short resource fails an expectation
// instead of reading past its bytes.
template <typename T> T At(const std::string &bytes, size_t offset)
{
    T value{};
    if (offset + sizeof value <= bytes.size())
        memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// --- String table --------------------------------------------------------------------------------

struct MenuText {
    // Added to the bank's base: the edition's language number + 1000, or 4000, 5000 or 6000
    // directly.
    int offset;
    Text text; // English, German, French
};

// The system-menu texts by offset from the language number + 1000.
const MenuText kMenuTexts[] = {
    { 0, { "Run Microsoft &eMail", "MS Mail &starten", "&Démarrer MS Mail" } },
    { 1, { "&Send eMail Message", "&eMail Nachricht senden", "&Envoi d'un message" } },
    { 2, { "Send eMail &Form", "&Formular senden", "Envoi d'un &formulaire" } },
    { 3, { "Re&ad New Messages", "&Neue Nachrichten lesen", "&Lecture nouveaux messages" } },
    { 4, { "Show Mailvane Icon &On Top ", "Icon immer im &Vordergrund", "Icône M&ailvane toujours visible" } },
    { 5, { "Show Mailvane &Icon on Screen ", "Mailvane Icon &anzeigen ", "Affic&her icône Mailvane" } },
    { 6, { "&Turn Notification On or Off", "Mailvane Meldung &An/Aus", "&Notification Active/Inactive" } },
    { 7, { "Set &Notification Options", "Intervall der Meldung ", "Inter&valles de notification" } },
    { 8, { "&Log On to eMail", "Anme&lden bei MS Mail", "&Connexion à MS Mail" } },
    { 9, { "&Log Off eMail", "A&bmelden von MS Mail", "Déc&onnexion de MS Mail" } },
    { 10, { "A&bout Mailvane", "Mailvane Info", "A propos de Mailvane" } },
};

// The banks start at 4000 (English), 5000 (French) and 6000 (German) with offsets 0 to 10. The
// absent offset 11 in each bank shows that no bank holds more than the eleven rows.
TEST(StringTable, EveryEditionCarriesAllThreeSystemMenuBanks)
{
    for (const auto &row : kMenuTexts) {
        EXPECT_EQ(row.text.english, StoredString(4000 + row.offset)) << row.offset;
        EXPECT_EQ(row.text.french, StoredString(5000 + row.offset)) << row.offset;
        EXPECT_EQ(row.text.german, StoredString(6000 + row.offset)) << row.offset;
    }
    EXPECT_EQ("<absent>", StoredString(4011));
    EXPECT_EQ("<absent>", StoredString(5011));
    EXPECT_EQ("<absent>", StoredString(6011));
}

// Start-up adds 1000 to the language number. English 3000 + 1000 reaches the 4000 bank, German
// 5000 reaches 6000, and French 4000 reaches 5000. For example, French offset 4 loads string 5004.
TEST(StringTable, LanguageNumberPicksTheEditionsOwnBank)
{
    const int kLanguageNumber[] = { 3000, 5000, 4000 }; // English, German, French
    // Stops the test if the header's language number disagrees with the edition, since every id
    // below derives from it.
    ASSERT_EQ(kLanguageNumber[kEdition], EDITION_LANGUAGE_NUMBER);
    for (const auto &row : kMenuTexts) {
        // Loaded as start-up loads it: single-byte, into 128 characters.
        char loaded[128] = "";
        // LoadStringA converts to the system ANSI code page, so the expectation holds only where
        // that code page is 1252. Texts of 128 or more bytes would be cut to 127.
        LoadStringA(Self(), EDITION_LANGUAGE_NUMBER + 1000 + row.offset, loaded, sizeof loaded);
        EXPECT_EQ(Cp1252(row.text.Edition()), loaded) << row.offset;
    }
}

// A string-table id paired with its exact stored text.
struct StoredText {
    UINT id;
    const char *text;
};

// Ids missing between these entries are checked for absence in GapsStayEmpty.
const StoredText kFixedStrings[] = {
    { 110, "System was out of memory, executable file was corrupt, or relocations were invalid." },
    { 112, "File was not found." },
    { 113, "Path was not found." },
    { 115, "Attempt was made to dynamically link to a task, or there was a sharing or network-protection error." },
    { 116, "Library required separate data segments for each task." },
    { 118, "There was insufficient memory to start the application." },
    { 120, "Windows version was incorrect." },
    { 121, "Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE image." },
    { 122, "Application was designed for a different operating system." },
    { 123, "Application was designed for MS-DOS 4.0." },
    { 124, "Type of executable file was unknown." },
    { 125, "Attempt was made to load a real-mode application (developed for an earlier version of Windows)." },
    { 126, "Attempt was made to load a second instance of an executable file containing multiple data segments that were not marked read-only." },
    { 129, "Attempt was made to load a compressed executable file. The file must be decompressed before it can be loaded." },
    { 130, "Dynamic-link library (DLL) file was invalid. One of the DLLs required to run this application was corrupt." },
    { 131, "Application requires Windows 32-bit extensions." },
    { 200, "Window creation failed!" },
    { 201, "Error registering window class" },
    { 1000, "All Files(*.*)|*.*|Office Files|*.xls;*.doc;*.ppt;*.sam;*.wk?*.rtf;*.txt;|Graphics Files|*.bmp;*.tif;*.jpg;*.gif;*.tga;*.clp;*.wmf;*.pcx;*.img;*.cdr;*.drw|DOS/Win Executables|*.exe;*.com;*.bat;*.pif|Zip Files(*.ZIP)|*.zip|" },
};

// Each entry must match the table byte for byte, trailing blanks included.
TEST(StringTable, StartErrorTextsAndTheOtherFixedStrings)
{
    for (const auto &row : kFixedStrings) {
        EXPECT_EQ(row.text, StoredString(row.id)) << row.id;
        // Only for the save filter's row: LoadStringA returns the number of characters copied, so
        // a text of 350 or more bytes would be cut to 349 and the count would differ.
        if (row.id == IDS_SAVE_FILTER) { // it fits the save dialog's 350-character buffer whole
            char filter[350];
            EXPECT_EQ(strlen(row.text), (size_t)LoadStringA(Self(), row.id, filter, sizeof filter));
        }
    }
}

TEST(StringTable, GapsStayEmpty)
{
    // Expects absence exactly at id 7 and presence at every other id from 1 to 25.
    for (UINT id = 1; id <= 25; id++) // the names of the Simple MAPI errors, which have no 7
        EXPECT_EQ(id == 7, StoredString(id) == "<absent>") << id;
    // These ids bracket each present range: 0 and 26 around 1–25, 199 and 202 around 200–201, 999
    // and 1001 around 1000, 3999 below the first menu bank and 7000 above the last.
    const UINT absent[] = { 0, 26, 109, 111, 114, 117, 119, 127, 128, 132, 199, 202, 999, 1001, 3999, 7000 };
    for (UINT id : absent)
        EXPECT_EQ("<absent>", StoredString(id)) << id;
}

// --- Texts of the code ---------------------------------------------------------------------------

// The twelve texts that the code takes from the edition's header, as UTF-8; the code holds them
// in code page 1252. The formats drop the F of "%Fs", which has no effect.
const Text kCodeTexts[] = {
    { "You Have %i New Messages Waiting", "Sie haben %i neue Nachrichten", "Vous avez %i nouveaux messages" },
    { "New Message from ", "Neue Nachrichten von ", "Info Messagerie de " },
    { " to ", " an ", " à " },
    { "From:", "Von:", "De:" },
    { "%s %s\r\nTo: %s\r\nDate: %s\r\nSubject: %s\r\n\r\n", "%s %s\r\nAn: %s\r\nDatum: %s\r\nBetreff: %s\r\n\r\n",
      "%s %s\r\nA: %s\r\nDate: %s\r\nObjet: %s\r\n\r\n" },
    { "%s %s\r\nTo: %s\r\nDate: %s\r\nSubject: (none)\r\n\r\n", "%s %s\r\nAn: %s\r\nDatum: %s\r\nBetreff: (nine)\r\n\r\n",
      "%s %s\r\nA: %s\r\nDate: %s\r\nObjet: (Ne)\r\n\r\n" },
    { "  \r\n\r\n\r\nReply of eMail from: %s, dated: %s\r\n____________________________________\r\n%s",
      "  \r\n\r\n\r\nAntworten de eMail von: %s, datum: %s\r\n____________________________________\r\n%s",
      "  \r\n\r\n\r\nRépondre of Envoi de: %s, dated: %s\r\n____________________________________\r\n%s" },
    { "  \r\n\r\n\r\nReply of eMail from: %s, dated: %s\r\n", "  \r\n\r\n\r\nAntworten de eMail von: %s, datum: %s\r\n",
      "  \r\n\r\n\r\nRépondre of Envoi de: %s, dated: %s\r\n" },
    { "Forwarded Message", "Weiterleiten Nachricht", "Transférer Message" },
    { "\r\n\r\nOriginal From: %s\r\nOriginal To: %s\r\nOriginal Date: %s\r\nOriginal Message From: %s:\r\n\r\n%s",
      "\r\n\r\nOriginal Von: %s\r\nOriginal An: %s\r\nOriginal Datum: %s\r\n\r\nOriginal Nachricht An: %s\r\n\r\n%s",
      "\r\n\r\nOriginal De: %s\r\nOriginal A: %s\r\nOriginal Date: %s\r\n\r\nOriginal Message De: %s\r\n\r\n%s" },
    { "\r\n\r\nOriginal From: %s\r\nOriginal To: %s\r\nOriginal Date: %s\r\n\r\nOriginal Message From: %s\r\n",
      "\r\n\r\nOriginal Von: %s\r\nOriginal An: %s\r\nOriginal Datum: %s\r\n\r\nOriginal Nachricht An: %s\r\n",
      "\r\n\r\nOriginal De: %s\r\nOriginal A: %s\r\nOriginal Date: %s\r\n\r\nOriginal Message De: %s\r\n" },
    { "[CreateGroup(Startup)]", "[CreateGroup(Autostart)]", "[CreateGroup(Démarrage)]" },
};

// Compares the header's macros with the table by index, each converted from UTF-8 to code page
// 1252.
TEST(CodeTexts, TheEditionsTwelveTextsInCodePage1252)
{
    // Kept in the same order as kCodeTexts, since element i of each array is compared with element
    // i of the other.
    const char *const inCode[] = {
        TEXT_COUNT_LINE, TEXT_READ_CAPTION, TEXT_READ_CAPTION_TO, TEXT_FROM_LABEL, TEXT_HEADER,
        TEXT_HEADER_NO_SUBJECT, TEXT_REPLY, TEXT_REPLY_NO_TEXT, TEXT_FORWARD_SUBJECT, TEXT_FORWARD,
        TEXT_FORWARD_NO_TEXT, TEXT_STARTUP_GROUP,
    };
    // A text added to one list but not the other fails here before any pairing goes astray.
    ASSERT_EQ(sizeof kCodeTexts / sizeof *kCodeTexts, sizeof inCode / sizeof *inCode);
    for (size_t i = 0; i < sizeof inCode / sizeof *inCode; i++)
        EXPECT_EQ(Cp1252(kCodeTexts[i].Edition()), inCode[i]) << i;
    // Checks the French é against a literal byte, independent of Cp1252. For the other editions
    // this repeats the table comparison of the last text.
    EXPECT_EQ(kEdition == FRENCH ? "[CreateGroup(D\xE9marrage)]" : kCodeTexts[11].Edition(), TEXT_STARTUP_GROUP);
}

// --- Menu ----------------------------------------------------------------------------------------

TEST(Menu, ZuradeHoldsTheCommandsButNoWindowCanShowIt)
{
    // Items are recorded in walk order. Their texts go into a separate vector, because text stays
    // null while the walk runs.
    struct Item { int popup; const char *text; int id; }; // popup -1: on the bar; id 0: separator
    // Order matters: popups sit at bar positions 0, 2 and 3, with plain commands at positions 1
    // and 4.
    const Item expected[] = {
        { 0, "&Log On", 1050 }, { 0, "Log &Off", 1100 }, { 0, "View &New Messages", 1101 },
        { 0, "View &All Messages", 1102 }, { 0, "&Run Microsoft Mail", 1103 }, { 0, "", 0 },
        { 0, "&About", 9000 }, { 0, "", 0 }, { 0, "E&xit", 9001 },
        { -1, "&Send Mail", 2050 },
        { 2, "&Find First", 3040 }, { 2, "Find &Next", 3050 }, { 2, "&Read", 3100 }, { 2, "&Delete", 3150 },
        { 3, "&Enable Notification", 5500 }, { 3, "&Change Notification Options", 5700 },
        { -1, "E&xit", 9001 },
    };
    // The menu is built directly from the resource and owned by no window.
    HMENU bar = LoadMenuA(Self(), "ZURADE");
    ASSERT_NE(nullptr, bar);
    std::vector<Item> items;
    std::vector<std::string> texts, popups;
    // Longer item texts would be truncated to 63 characters. Separators read as "".
    char text[64];
    // Flattens the bar one level deep. A plain bar command is recorded with popup -1. A popup's
    // name goes to popups and its items carry the popup's bar position i. A nested popup would
    // appear with GetMenuItemID's -1.
    for (int i = 0; i < GetMenuItemCount(bar); i++) {
        GetMenuStringA(bar, i, text, sizeof text, MF_BYPOSITION);
        HMENU popup = GetSubMenu(bar, i);
        if (!popup) {
            texts.push_back(text);
            items.push_back({ -1, nullptr, (int)GetMenuItemID(bar, i) });
            continue;
        }
        popups.push_back(text);
        for (int j = 0; j < GetMenuItemCount(popup); j++) {
            GetMenuStringA(popup, j, text, sizeof text, MF_BYPOSITION);
            texts.push_back(text);
            items.push_back({ i, nullptr, (int)GetMenuItemID(popup, j) });
        }
    }
    // The loaded menu belongs to no window, so it is freed here.
    DestroyMenu(bar);
    EXPECT_EQ((std::vector<std::string>{ "&Mail", "&Manipulate", "&Vivire" }), popups);
    // Asserted because the loop indexes expected by the positions of items.
    ASSERT_EQ(sizeof expected / sizeof *expected, items.size());
    for (size_t i = 0; i < items.size(); i++) {
        EXPECT_EQ(expected[i].popup, items[i].popup) << i;
        EXPECT_EQ(expected[i].text, texts[i]) << i;
        EXPECT_EQ(expected[i].id, items[i].id) << i;
    }
    // The main window's class names its menu after itself, and no menu bears that name.
    EXPECT_EQ(nullptr, FindResourceA(Self(), MAIN_CLASS_NAME, (LPCSTR)RT_MENU));
}

// --- Dialog templates ----------------------------------------------------------------------------

struct Control {
    // Compared as a WORD, so -1 stands for the 0xFFFF id that unnamed statics carry.
    int id;
    // Compared case-insensitively with the stored or created class.
    const char *kind; // window class
    DWORD style;
    Text text;
    // Dialog units, in template order.
    short x, y, cx, cy;
};

struct Template {
    // Also the test-case name, so it may contain only letters, digits and underscores.
    const char *name; // as the code names it
    const char *caption;
    // Excludes DS_SETFONT, which the test adds whenever font is set.
    DWORD style;
    short x, y, cx, cy;
    // Only when this is set does the template carry a point size and face after the caption.
    const char *font; // nullptr: the system font
    // Listed in template order, which the byte walk and the child-window walk both follow.
    std::vector<Control> controls;
};

// The style every control is expected to carry beneath its own flags.
const DWORD CHILD = WS_CHILD | WS_VISIBLE;

// Each entry becomes one case of both DialogTemplate tests. Texts with translations must appear in
// the built edition's language.
const Template kTemplates[] = {
    { "AboutBox", "Mailvane NT 3.62", WS_POPUP | WS_CAPTION, 18, 18, 142, 96, "Arial", {
        { -1, "Static", CHILD | SS_CENTER, { "New eMail Message Notification" }, 25, 5, 89, 19 },
        { IDOK, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "Ok" }, 1, 82, 142, 14 },
    } },
    { "Attachments", "Attached Files and Objects", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
      18, 18, 138, 92, nullptr, {
        { 400, "ListBox", CHILD | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, { "" }, 7, 11, 75, 74 },
        { 401, "Button", CHILD | BS_DEFPUSHBUTTON, { "&View!" }, 94, 12, 40, 14 },
        { 409, "Button", CHILD | BS_PUSHBUTTON, { "View &ALL!" }, 94, 31, 40, 14 },
        { 402, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "&Save" }, 94, 50, 40, 14 },
        { IDCANCEL, "Button", CHILD | BS_PUSHBUTTON, { "E&xit" }, 94, 69, 40, 14 },
    } },
    { "ZuradeBox", "Mailvane NT 3.62", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_NOIDLEMSG, 37, 55, 205, 56,
      "MS Sans Serif", {
        { 103, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "&Read Messages", "&Nachrichten lesen", "&Lire les messages" }, 67, 38, 64, 15 },
        { IDOK, "Button", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, { "&OK, I know!", "&Ja, ich weiß schon", "&Oui, je sais" }, 136, 38, 64, 15 },
        { 101, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "Run &eMail", "MS Mail &starten", "&Démarrer Mail" }, 5, 38, 56, 15 },
        { 120, "Static", CHILD | SS_CENTER, { "" }, 30, 7, 149, 10 },
        { 104, "Button", CHILD | BS_CHECKBOX | WS_TABSTOP, { "&Stop Zuradeing Me", "Meldung &ausschalten", "Ne plus &m'avertir" }, 68, 22, 85, 12 },
        { -1, "Static", CHILD | SS_BLACKFRAME, { "" }, 26, 3, 157, 18 },
    } },
    { "ZuradeOptions", "Configure Mailvane", WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_NOIDLEMSG, 18, 27, 122, 140,
      "Arial", {
        { -1, "Static", CHILD | SS_LEFT, { "&Minutes Between\n New Mail Checks:", "&Minuten zwischen\n den Meldungen:", "&Minutes entre chaque \ncontrôle de messages" }, 8, 7, 61, 17 },
        { 1210, "Edit", CHILD | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, { "" }, 83, 10, 16, 12 },
        { 114, "Button", CHILD | BS_CHECKBOX | WS_TABSTOP, { "&Sticky Mailvane Icon", "&Sticky Mailvane Icon", "&Sticky Mailvane Icône" }, 12, 28, 105, 12 },
        { 103, "Button", CHILD | BS_CHECKBOX | WS_TABSTOP, { "Also Use &Audio Vivire", "&Meldung mit Sprache", "&Notification sonore" }, 12, 40, 99, 12 },
        { 105, "Button", CHILD | BS_CHECKBOX | WS_TABSTOP, { "&Add to Windows Startup", "&Automatisch ladenbei Start", "Lancement automatique nau démarrage Windows" }, 12, 52, 106, 12 },
        { -1, "Static", CHILD | SS_LEFT, { "&Wave File to Play:" }, 20, 72, 78, 9 },
        { 104, "ComboBox", CHILD | CBS_SIMPLE | CBS_AUTOHSCROLL | WS_TABSTOP, { "" }, 20, 86, 86, 13 },
        { IDOK, "Button", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, { "&Ok" }, 13, 103, 99, 13 },
        { 115, "Button", CHILD | BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP, { "A&nnounce new mail at once", "&Neue Nachrichten sofort melden", "&Avertir aussitôt des nouveaux messages" }, 12, 119, 106, 18 },
    } },
    { "ReadBox", "New eMail Message to You!", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_NOIDLEMSG, 28, 22, 283, 128,
      "MS Sans Serif", {
        { 101, "Edit", CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_BORDER | WS_VSCROLL | WS_TABSTOP, { "" }, 6, 8, 269, 82 },
        { IDOK, "Button", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, { "NE&XT", "NE&XT", "Sui&vant" }, 236, 104, 41, 14 },
        { IDCANCEL, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "&Cancel", "A&bbrechen", "&Annuler" }, 188, 104, 46, 14 },
        { 102, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "&Reply", "&Antworten", "&Répondre" }, 7, 104, 36, 14 },
        { 103, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "&Delete", "&Löschen", "&Supprimer" }, 45, 104, 33, 14 },
        { 104, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "&Forward", "&Weiterleiten", "&Transférer" }, 80, 104, 42, 14 },
        { 144, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "F&iles", "F&iles", "F&ichiers" }, 124, 104, 30, 14 },
        { 128, "Button", CHILD | BS_PUSHBUTTON | WS_TABSTOP, { "C&opy", "C&opy", "C&opi" }, 156, 104, 30, 14 },
        { -1, "Static", CHILD | SS_BLACKFRAME, { "" }, 3, 99, 277, 24 },
    } },
};

// A position and size in dialog units, as "x, y; cx x cy".
std::string Place(short x, short y, short cx, short cy)
{
    // One string so a mismatch shows all four numbers. For example, 18, 18, 142, 96 gives "18, 18;
    // 142 x 96".
    return std::to_string(x) + ", " + std::to_string(y) + "; " + std::to_string(cx) + " x " + std::to_string(cy);
}

// Reads a DLGTEMPLATE: its frame and its items, as the template stores them.
struct Reader {
    // Referenced, not copied: the string must outlive the Reader. at is the cursor from the
    // template's first byte.
    const std::string &bytes;
    size_t at = 0;
    // Advances the cursor even past the end, where At yields zeros.
    template <typename T> T Next() { T value = At<T>(bytes, at); at += sizeof(T); return value; }
    // Stops after the terminating zero word. The length excludes it: "Ok" plus the null spans 6
    // bytes, so 6 / 2 - 1 = 2 units. A lone null gives 0 units and an empty string.
    std::string Text() // a zero-terminated UTF-16 string
    {
        size_t start = at;
        while (at + 2 <= bytes.size() && Next<WORD>() != 0) {
        }
        return Utf8((const WCHAR *)(bytes.data() + start), (int)(at - start) / 2 - 1);
    }
    // A lone zero word reads as "", which is how a template says it has no menu or class.
    std::string NameOrAtom() // a class or title: a string, or 0xFFFF and an atom
    {
        if (At<WORD>(bytes, at) == 0xFFFF) {
            at += 2;
            // For example, the words 0xFFFF 0x0080 read as "#128".
            return "#" + std::to_string(Next<WORD>());
        }
        return Text();
    }
    // The four shorts come in the order x, y, cx, cy, for the frame and for each item alike.
    std::string Place()
    {
        short x = Next<short>(), y = Next<short>(), cx = Next<short>(), cy = Next<short>();
        return ::Place(x, y, cx, cy);
    }
    // Each item begins on a four-byte boundary, counted from the template start: 37 rounds up to
    // 40, and 40 stays 40.
    void Align() { at = (at + 3) & ~(size_t)3; }
};

// A control's class: windres stores the predefined ones by atom or by name.
std::string ClassName(const std::string &stored)
{
    // The standard ordinals of the predefined classes. Any other stored name is returned
    // unchanged.
    static const std::pair<const char *, const char *> kAtoms[] = {
        { "#128", "Button" }, { "#129", "Edit" }, { "#130", "Static" }, { "#131", "ListBox" }, { "#133", "ComboBox" },
    };
    for (const auto &known : kAtoms)
        if (stored == known.first)
            return known.second;
    return stored;
}

// The tables leave open whether a static begins a group; everything else must match.
const DWORD kOpenBits = WS_GROUP;

// Parameterised over kTemplates, one case per dialog.
class DialogTemplate : public testing::TestWithParam<Template> {};

TEST_P(DialogTemplate, MatchesItsTable)
{
    const Template &want = GetParam();
    // An absent dialog reads as empty and stops the case here.
    std::string bytes = ResourceBytes(want.name, (LPCSTR)RT_DIALOG);
    ASSERT_FALSE(bytes.empty()) << want.name;
    Reader read{ bytes };
    // The frame is read in template order: style, extended style, item count, place, menu, class,
    // caption, then the font only if DS_SETFONT is set.
    DWORD style = read.Next<DWORD>();
    EXPECT_EQ(want.style | (want.font ? DS_SETFONT : 0), style);
    EXPECT_EQ(0u, read.Next<DWORD>()) << "extended style";
    WORD count = read.Next<WORD>();
    EXPECT_EQ(Place(want.x, want.y, want.cx, want.cy), read.Place());
    EXPECT_EQ("", read.NameOrAtom()) << "menu";
    EXPECT_EQ("", read.NameOrAtom()) << "class";
    EXPECT_EQ(want.caption, read.Text());
    if (want.font) {
        // Every named font is expected at 8 points.
        EXPECT_EQ(8, read.Next<WORD>());
        EXPECT_EQ(want.font, read.Text());
    }
    // Asserted first, because the loop walks the expected controls and reads one item for each.
    ASSERT_EQ(want.controls.size(), count);
    for (const Control &control : want.controls) {
        read.Align();
        SCOPED_TRACE(std::string(want.name) + " control " + std::to_string(control.id));
        // The item fields follow in order: style, extended style, place, id, class, title and the
        // creation-data size.
        EXPECT_EQ(control.style, read.Next<DWORD>() & ~kOpenBits);
        EXPECT_EQ(0u, read.Next<DWORD>());
        EXPECT_EQ(Place(control.x, control.y, control.cx, control.cy), read.Place());
        // Casting to WORD makes -1 match the stored 0xFFFF.
        EXPECT_EQ((WORD)control.id, read.Next<WORD>());
        EXPECT_STRCASEEQ(control.kind, ClassName(read.NameOrAtom()).c_str());
        // The title is in the built edition's language, and "" where the template stores an empty
        // string.
        EXPECT_EQ(control.text.Edition(), read.NameOrAtom());
        // A zero size means no creation data follows, so the next item starts at the following
        // four-byte boundary.
        EXPECT_EQ(0, read.Next<WORD>()) << "creation data";
    }
}

// Handles no message, so the dialog manager's defaults alone build and run the dialog.
INT_PTR CALLBACK Inert(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The platform builds every control from the template, and shows the edition's texts.
TEST_P(DialogTemplate, OpensWithTheEditionsTexts)
{
    const Template &want = GetParam();
    // Modeless and without an owner, so the test keeps running and must destroy the dialog itself.
    // A template that fails to build returns null.
    HWND dialog = CreateDialogParamA(Self(), want.name, nullptr, Inert, 0);
    ASSERT_NE(nullptr, dialog);
    WCHAR text[256];
    GetWindowTextW(dialog, text, 256);
    EXPECT_EQ(want.caption, Utf8(text, lstrlenW(text)));
    // The children are walked in Z order, which for a template-built dialog is the template's
    // order.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Control &control : want.controls) {
        ASSERT_NE(nullptr, child) << want.name;
        // GetDlgCtrlID returns an int; narrowing both sides to WORD makes -1 agree with 0xFFFF.
        EXPECT_EQ((WORD)control.id, (WORD)GetDlgCtrlID(child));
        char kind[32];
        GetClassNameA(child, kind, sizeof kind);
        EXPECT_STRCASEEQ(control.kind, kind);
        // Only buttons and statics are compared, whose window text is the template's title.
        if (strcmp(control.kind, "Button") == 0 || strcmp(control.kind, "Static") == 0) {
            GetWindowTextW(child, text, 256);
            EXPECT_EQ(control.text.Edition(), Utf8(text, lstrlenW(text))) << want.name << " " << control.id;
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // A simple combo box makes its edit field and list its own children, so none are left over.
    EXPECT_EQ(nullptr, child);
    // Null when the dialog uses the system font.
    HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    if (want.font) {
        LOGFONTW face = {};
        // Fills a LOGFONTW from the handle so its face name can be compared with the template's.
        GetObjectW(font, sizeof face, &face);
        EXPECT_EQ(want.font, Utf8(face.lfFaceName, lstrlenW(face.lfFaceName)));
    } else {
        EXPECT_EQ(nullptr, font) << "the system font";
    }
    // The dialog is modeless, so it is destroyed here.
    DestroyWindow(dialog);
}

// Names each case after its template, e.g. Each/DialogTemplate.MatchesItsTable/AboutBox.
INSTANTIATE_TEST_SUITE_P(Each, DialogTemplate, testing::ValuesIn(kTemplates),
                         [](const testing::TestParamInfo<Template> &info) { return std::string(info.param.name); });

// --- Icons ---------------------------------------------------------------------------------------

// The standard 16-colour palette; a colour table entry (blue, green, red, 0) reads as 0x00RRGGBB.
const DWORD kStandardPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// Indexes into kStandardPalette: 12 is 0x0000FF, 11 is 0xFFFF00 and 15 is 0xFFFFFF.
enum { BLUE = 12, YELLOW = 11, WHITE = 15 };

// One image of a group, decoded: colour index and transparency of each pixel, top row first.
struct IconImage {
    // Taken from the directory entry, not from the bitmap header.
    BYTE colours, bits;   // as the group's directory declares them
    // The RT_ICON resource id of the image.
    WORD id;
    std::string bytes;
    // Rows are stored bottom-up, so row y lies at 31 - y. The table holds 4 bytes per palette
    // entry, and the stride rounds each row up to 4 bytes. For a 4-bit image: table 40 + 64 = 104,
    // stride 16, and pixel (3,0) is the low nibble of byte 104 + 31 * 16 + 1.
    int Index(int x, int y) const
    {
        const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)bytes.data();
        size_t table = header->biSize + 4 * ((size_t)1 << header->biBitCount);
        size_t stride = (32 * header->biBitCount + 31) / 32 * 4;
        BYTE byte = bytes[table + (31 - y) * stride + x * header->biBitCount / 8];
        return header->biBitCount == 4 ? (x % 2 ? byte & 15 : byte >> 4) : (byte >> (7 - x % 8)) & 1;
    }
    // The mask is the last 32 rows of 4 bytes, one bit per pixel, bottom-up. A set bit means the
    // pixel is transparent.
    bool Transparent(int x, int y) const // the AND mask closes the image
    {
        size_t mask = bytes.size() - 32 * 4;
        return (bytes[mask + (31 - y) * 4 + x / 8] >> (7 - x % 8)) & 1;
    }
    // The distinct colour indexes over all 32 × 32 pixels.
    std::set<int> IndexesUsed() const
    {
        std::set<int> used;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                used.insert(Index(x, y));
        return used;
    }
};

// Returns no images unless the directory starts with reserved 0 and type 1. A missing group reads
// as zeros and so returns empty.
std::vector<IconImage> IconGroup(const char *name)
{
    std::vector<IconImage> images;
    std::string group = ResourceBytes(name, (LPCSTR)RT_GROUP_ICON);
    if (At<WORD>(group, 0) != 0 || At<WORD>(group, 2) != 1)
        return images;
    for (WORD i = 0; i < At<WORD>(group, 4); i++) {
        // Byte offsets in each 14-byte entry: 0 width, 1 height, 2 colours, 3 reserved, 4 planes,
        // 6 bits, 8 size, 12 id.
        size_t entry = 6 + 14 * i; // width, height, colours, reserved, planes, bits, bytes, id
        // The bit count is stored as a WORD but narrowed to the BYTE field.
        IconImage image{ At<BYTE>(group, entry + 2), (BYTE)At<WORD>(group, entry + 6), At<WORD>(group, entry + 12), "" };
        EXPECT_EQ(32, At<BYTE>(group, entry)) << name;
        EXPECT_EQ(32, At<BYTE>(group, entry + 1)) << name;
        EXPECT_EQ(1, At<WORD>(group, entry + 4)) << name << " planes";
        image.bytes = ResourceBytes(MAKEINTRESOURCEA(image.id), (LPCSTR)RT_ICON);
        // The size the directory declares must equal the resource's actual size.
        EXPECT_EQ(At<DWORD>(group, entry + 8), image.bytes.size()) << name;
        images.push_back(image);
    }
    return images;
}

struct IconCase {
    const char *name;
    // Selects which picture checks apply in PicturesAsDescribed.
    bool withLetter; // ZURADE: the letter on opaque white; ZURADENOMAIL: the slot alone
};

// Parameterised over the two icon groups.
class IconGroupTest : public testing::TestWithParam<IconCase> {};

TEST_P(IconGroupTest, ThreeImagesInTheirDeclaredFormats)
{
    std::vector<IconImage> images = IconGroup(GetParam().name);
    ASSERT_EQ(3u, images.size());
    // In directory order: 8 colours in 4 bits, 2 colours in 1 bit, 16 colours in 4 bits.
    const struct { BYTE colours, bits; } kFormats[] = { { 8, 4 }, { 2, 1 }, { 16, 4 } };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kFormats[i].colours, images[i].colours);
        EXPECT_EQ(kFormats[i].bits, images[i].bits);
        BITMAPINFOHEADER header = At<BITMAPINFOHEADER>(images[i].bytes, 0);
        EXPECT_EQ(sizeof header, header.biSize);
        EXPECT_EQ(32, header.biWidth);
        EXPECT_EQ(64, header.biHeight) << "colour image and AND mask";
        EXPECT_EQ(1, header.biPlanes);
        EXPECT_EQ(kFormats[i].bits, header.biBitCount);
        EXPECT_EQ((DWORD)BI_RGB, header.biCompression);
        size_t entries = (size_t)1 << header.biBitCount;
        // 4-bit: 40 + 64 + 512 + 128 = 744 bytes. 1-bit: 40 + 8 + 128 + 128 = 304 bytes. Rows 32
        // pixels wide already fill whole four-byte units, so no padding enters.
        EXPECT_EQ(header.biSize + 4 * entries + (32 * header.biBitCount / 8) * 32 + 4 * 32, images[i].bytes.size());
        for (size_t c = 0; c < entries; c++) {
            DWORD colour = At<DWORD>(images[i].bytes, header.biSize + 4 * c);
            // 4-bit images carry the standard palette. 1-bit images carry black at 0 and white at
            // 1.
            EXPECT_EQ(header.biBitCount == 4 ? kStandardPalette[c] : c ? 0xFFFFFFu : 0u, colour) << c;
        }
    }
    // The image declared with 8 colours is stored in 4 bits, so only its content can keep it
    // within 8 indexes.
    EXPECT_LE(images[0].IndexesUsed().size(), 8u) << "the image declared with 8 colours";
    // One mask serves all three images.
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            EXPECT_EQ(images[0].Transparent(x, y), images[1].Transparent(x, y)) << x << "," << y;
            EXPECT_EQ(images[0].Transparent(x, y), images[2].Transparent(x, y)) << x << "," << y;
        }
}

// Counts the pixels under the mask and the pixels where the 8-colour and 16-colour images differ,
// then judges the counts by the case.
TEST_P(IconGroupTest, PicturesAsDescribed)
{
    std::vector<IconImage> images = IconGroup(GetParam().name);
    ASSERT_EQ(3u, images.size());
    int transparent = 0, differing = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            if (images[0].Transparent(x, y)) {
                transparent++;
                for (const auto &image : images) // black under the mask leaves the screen as it is
                    EXPECT_EQ(0, image.Index(x, y)) << x << "," << y;
            }
            // Every such difference must be white in the 8-colour image and blue in the 16-colour
            // one.
            if (images[0].Index(x, y) != images[2].Index(x, y)) {
                differing++;
                EXPECT_EQ(WHITE, images[0].Index(x, y)); // the dots, in blue on the white ground
                EXPECT_EQ(BLUE, images[2].Index(x, y));
            }
        }
    // The 16-colour image holds the full picture.
    std::set<int> colours = images[2].IndexesUsed();
    EXPECT_TRUE(colours.count(YELLOW)) << "the mail slot";
    // With the letter: fully opaque, white at the corner, some blue, and at least one dot. Without
    // it: over half of the 1024 pixels are transparent, there is no blue, and the two colour
    // images are identical.
    if (GetParam().withLetter) {
        EXPECT_EQ(0, transparent) << "opaque";
        EXPECT_EQ(WHITE, images[2].Index(0, 0)) << "white ground";
        EXPECT_TRUE(colours.count(BLUE)) << "the word";
        EXPECT_GT(differing, 0) << "the 16-colour image adds dots";
    } else {
        EXPECT_GT(transparent, 32 * 32 / 2) << "transparent around the slot";
        EXPECT_FALSE(colours.count(BLUE));
        EXPECT_EQ(0, differing);
    }
}

TEST_P(IconGroupTest, PlatformPicksAnImageForEachKindOfDisplay)
{
    // LoadIconA must succeed from the group by name.
    EXPECT_NE(nullptr, LoadIconA(Self(), GetParam().name));
    std::vector<IconImage> images = IconGroup(GetParam().name);
    ASSERT_EQ(3u, images.size());
    std::string group = ResourceBytes(GetParam().name, (LPCSTR)RT_GROUP_ICON);
    // &group[0] is valid because three images were found, so the group exists. A monochrome
    // request must pick the 1-bit image.
    EXPECT_EQ(images[1].id, LookupIconIdFromDirectoryEx((BYTE *)&group[0], TRUE, 32, 32, LR_MONOCHROME));
    int colour = LookupIconIdFromDirectoryEx((BYTE *)&group[0], TRUE, 32, 32, LR_DEFAULTCOLOR);
    // Which colour image is chosen depends on the display's colour depth, so either is accepted.
    EXPECT_TRUE(colour == images[0].id || colour == images[2].id) << colour;
}

// One case per icon group.
INSTANTIATE_TEST_SUITE_P(Each, IconGroupTest,
                         testing::Values(IconCase{ "ZURADE", true }, IconCase{ "ZURADENOMAIL", false }),
                         [](const testing::TestParamInfo<IconCase> &info) { return std::string(info.param.name); });

// --- Sounds --------------------------------------------------------------------------------------

struct SoundCase {
    const char *name;
    // The data chunk's length in bytes, which is also its sample count.
    DWORD dataLength;
    // The expected duration at 11000 samples per second, to two decimals.
    const char *seconds;
};

class WaveResource : public testing::TestWithParam<SoundCase> {};

// Layout checked: "RIFF" and the rest's length, "WAVEfmt ", a 16-byte format at 20, "data" at 36,
// its length at 40 and the samples from 44.
TEST_P(WaveResource, CompleteRiffFileWithPadByte)
{
    const SoundCase &want = GetParam();
    std::string wave = ResourceBytes(want.name, "WAVEFILE");
    ASSERT_FALSE(wave.empty());
    EXPECT_EQ("RIFF", wave.substr(0, 4));
    // Everything after the eight bytes of "RIFF" and the length field.
    EXPECT_EQ(wave.size() - 8, At<DWORD>(wave, 4)) << "the length of the rest";
    EXPECT_EQ("WAVEfmt ", wave.substr(8, 8));
    EXPECT_EQ(16u, At<DWORD>(wave, 16));
    // PCMWAVEFORMAT spans the 16 bytes of the fmt chunk.
    PCMWAVEFORMAT format = At<PCMWAVEFORMAT>(wave, 20);
    EXPECT_EQ(WAVE_FORMAT_PCM, format.wf.wFormatTag);
    EXPECT_EQ(1, format.wf.nChannels);
    // Mono 8-bit samples take one byte each, so 11000 samples per second is also 11000 bytes per
    // second.
    EXPECT_EQ(11000u, format.wf.nSamplesPerSec);
    EXPECT_EQ(11000u, format.wf.nAvgBytesPerSec);
    EXPECT_EQ(1, format.wf.nBlockAlign);
    EXPECT_EQ(8, format.wBitsPerSample);
    EXPECT_EQ("data", wave.substr(36, 4));
    EXPECT_EQ(want.dataLength, At<DWORD>(wave, 40));
    // For example, 44 + 9901 + 1 = 9946 bytes.
    EXPECT_EQ(44 + want.dataLength + 1, wave.size()) << "the odd data length is padded to an even one";
    char seconds[8];
    // 9901 / 11000 = 0.9001 prints as "0.90", and 5405 / 11000 = 0.4914 prints as "0.49".
    snprintf(seconds, sizeof seconds, "%.2f", want.dataLength / 11000.0);
    EXPECT_STREQ(want.seconds, seconds);

    // Audible, and starting and ending at the mid level of 8-bit samples, so without a click.
    std::string samples = wave.substr(44, want.dataLength);
    // Samples are cast to BYTE because char may be signed. 8-bit PCM is unsigned, with silence at
    // 128.
    BYTE low = 255, high = 0;
    for (char s : samples) {
        low = std::min(low, (BYTE)s);
        high = std::max(high, (BYTE)s);
    }
    // A spread of over 150 out of 255 levels.
    EXPECT_GT(high - low, 150);
    // Both the first and last samples must lie within 4 of 128.
    EXPECT_NEAR(128, (BYTE)samples.front(), 4);
    EXPECT_NEAR(128, (BYTE)samples.back(), 4);
}

// One case per sound.
INSTANTIATE_TEST_SUITE_P(Each, WaveResource,
                         testing::Values(SoundCase{ "GOTMAIL", 9901, "0.90" }, SoundCase{ "GOODBYE", 5405, "0.49" }),
                         [](const testing::TestParamInfo<SoundCase> &info) { return std::string(info.param.name); });

} // namespace
