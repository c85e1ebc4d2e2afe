// The store's windows and texts in English, German and French from its one library: each dialog
// and text in each language, in the words of the program's editions, and the log-on box of a
// person whose Windows speaks German or French.
#include "store/accounts/profiles.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"
#include "tests/store/run_unix.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_support.h"

#include <algorithm>

namespace {

const LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
const LANGID kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
const LANGID kLanguages[] = { kEnglish, kGerman, kFrench };

// The library that the tests' Simple MAPI calls reach.
HMODULE StoreLibrary()
{
    static HMODULE library = LoadLibraryA(kStoreDllPath);
    return library;
}

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog of the library made (hidden) from its template in exactly that language; its caption,
// and its controls' ids and texts in order.
struct MadeDialog {
    bool found = false;
    std::string caption;
    std::vector<int> ids;
    std::vector<std::string> all;      // every control's text, in the order of ids
    std::vector<std::string> texts;    // the controls' texts that are not empty
    std::vector<std::string> cut;      // those of them wider than their control
};

// A control's text as it shows: without the & that marks its mnemonic.
std::string Shown(const std::string &text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] != '&' || ++i < text.size()) /* "&&" shows one */
            shown += text[i];
    return shown;
}

// Whether a control's text, in the dialog's font, does not fit the control (a translation that
// lost its end). A label wraps at its spaces and must hold all its lines; a label's text may run
// into its own padding, a button's not into its edges, a check box's not into its box.
bool TextIsCut(HWND control, const std::string &text)
{
    std::string shown = Shown(text);
    RECT area;
    GetClientRect(control, &area);
    char className[32];
    GetClassNameA(control, className, sizeof className);
    LONG style = GetWindowLongA(control, GWL_STYLE);
    bool label = lstrcmpiA(className, "Static") == 0, wraps = label && (style & SS_TYPEMASK) <= SS_RIGHT;
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(control, WM_GETFONT, 0, 0));
    RECT needed = { 0, 0, area.right - area.left, 0 };
    UINT lines = wraps ? DT_WORDBREAK : DT_SINGLELINE;
    DrawTextA(dc, shown.c_str(), (int)shown.size(), &needed, DT_CALCRECT | DT_NOPREFIX | lines);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    LONG kind = style & BS_TYPEMASK;
    bool box = !label && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                          kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE);
    int margin = label ? 0 : box ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 6;
    return needed.right + margin > area.right - area.left || (wraps && needed.bottom > area.bottom - area.top);
}

// The letters that mark more than one control's mnemonic: Alt with one of them reaches only the
// first, a fault a translation makes easily.
std::string SharedMnemonics(const std::vector<std::string> &texts)
{
    std::string seen, shared;
    for (const auto &text : texts)
        for (size_t i = 0; i + 1 < text.size(); i++) {
            if (text[i] != '&')
                continue;
            char letter = text[++i];
            if (letter == '&')
                continue;
            CharUpperBuffA(&letter, 1);
            if (seen.find(letter) != std::string::npos && shared.find(letter) == std::string::npos)
                shared += letter;
            seen += letter;
        }
    return shared;
}

HWND CreateHidden(const char *name, LANGID language)
{
    const DLGTEMPLATE *dialog = StoreDialogTemplate(StoreLibrary(), name, language);
    return dialog ? CreateDialogIndirectParamA(GetModuleHandleA(nullptr), dialog, nullptr, Quiet, 0) : nullptr;
}

MadeDialog MakeDialog(const char *name, LANGID language)
{
    MadeDialog made;
    HWND window = CreateHidden(name, language);
    if (!window)
        return made;
    made.found = true;
    SeenDialog seen = DescribeDialog(window);
    made.caption = seen.caption;
    for (const auto &text : seen.controlTexts)
        if (!text.empty())
            made.texts.push_back(text);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        made.ids.push_back(GetDlgCtrlID(child));
        char text[256];
        GetWindowTextA(child, text, sizeof text);
        made.all.push_back(text);
        if (text[0] && TextIsCut(child, text))
            made.cut.push_back(text);
    }
    DestroyWindow(window);
    return made;
}

// Each dialog in each language, in the words the program's editions use for the same things
// ("Abbrechen" and "Annuler" of the read box, "An:"/"Betreff:" and "A:"/"Objet:" of its
// message header, "Anmelden" and "Connexion" of its system menu, the installer's names for the
// store and for "mail account"), else those of Windows in that language. Texts in code page
// 1252, as the store's ANSI windows show them.
struct DialogWords {
    const char *name;
    LANGID language;
    std::string caption;
    std::vector<std::string> texts; // among the controls' texts, in their order (a big dialog's key words)
};

const DialogWords kDialogs[] = {
    { "STORELOGON", kEnglish, "Mailvane Mail Store - Log On", { "&Profile:", "Pass&word:", "OK", "Cancel" } },
    { "STORELOGON", kGerman, "Mailvane-Postablage - Anmelden", { "&Profil:", "&Kennwort:", "OK", "Abbrechen" } },
    { "STORELOGON", kFrench, "Magasin de courrier Mailvane - Connexion",
      { "&Profil:", "&Mot de passe:", "OK", "Annuler" } },
    { "STORESENDFORM", kEnglish, "Mailvane Mail Store - Send Message",
      { "&To:", "&Cc:", "&Subject:", "Attachments:", "&Attach...", "&Remove", "S&end", "Cancel" } },
    { "STORESENDFORM", kGerman, "Mailvane-Postablage - Nachricht senden",
      { "&An:", "&Cc:", "&Betreff:", "Anlagen:", "An&f\xFCgen...", "&Entfernen", "&Senden", "Abbrechen" } },
    { "STORESENDFORM", kFrench, "Magasin de courrier Mailvane - Envoi d'un message",
      { "&A:", "&Cc:", "&Objet:", "Pi\xE8" "ces jointes:", "&Joindre...", "&Supprimer", "&Envoyer", "Annuler" } },
    { "STOREWAIT", kEnglish, "Mailvane Mail Store", { "Cancel" } },
    { "STOREWAIT", kGerman, "Mailvane-Postablage", { "Abbrechen" } },
    { "STOREWAIT", kFrench, "Magasin de courrier Mailvane", { "Annuler" } },
    { "STOREBROWSERWAIT", kEnglish, "Mailvane Mail Store - Sign In",
      { "Sign in to your account in the browser window that opened", "Cancel" } },
    { "STOREBROWSERWAIT", kGerman, "Mailvane-Postablage - Anmelden",
      { "Melden Sie sich in dem Browserfenster, das ge\xF6" "ffnet wurde, bei Ihrem Konto an", "Abbrechen" } },
    { "STOREBROWSERWAIT", kFrench, "Magasin de courrier Mailvane - Connexion",
      { "Connectez-vous \xE0 votre compte dans la fen\xEAtre du navigateur qui s'est ouverte", "Annuler" } },
    { "STOREACCOUNTS", kEnglish, "Mail Accounts",
      { "&Add...", "&Change...", "&Remove", "&Make Default", "&Test", "Close" } },
    { "STOREACCOUNTS", kGerman, "E-Mail-Konten",
      { "&Hinzuf\xFCgen...", "\xC4&ndern...", "&Entfernen", "Als &Standard festlegen", "&Testen", "Schlie\xDF" "en" } },
    { "STOREACCOUNTS", kFrench, "Comptes de messagerie",
      { "&Ajouter...", "&Modifier...", "&Supprimer", "&D\xE9" "finir par d\xE9" "faut", "&Tester", "Fermer" } },
    { "STOREADDACCOUNT", kEnglish, "Add Mail Account",
      { "&Your name:", "E-mail &address:", "Pass&word:", "&Manual Settings...", "< &Back", "&Next >", "Cancel" } },
    { "STOREADDACCOUNT", kGerman, "E-Mail-Konto hinzuf\xFCgen",
      { "Ihr &Name:", "E-Mail-&Adresse:", "&Kennwort:", "&Manuelle Einstellungen...", "< &Zur\xFC" "ck", "&Weiter >",
        "Abbrechen" } },
    { "STOREADDACCOUNT", kFrench, "Ajouter un compte de messagerie",
      { "Votre &nom:", "&Adresse de messagerie:", "&Mot de passe:", "Pa&ram\xE8tres manuels...",
        "< &Pr\xE9" "c\xE9" "dent", "&Suivant >", "Annuler" } },
    { "STOREACCOUNTSETTINGS", kEnglish, "Account Settings",
      { "&Profile name:", "Pass&word:", "Incoming mail (IMAP)", "Outgoing mail (SMTP)", "&Browse...", "OK",
        "Cancel" } },
    { "STOREACCOUNTSETTINGS", kGerman, "Kontoeinstellungen",
      { "&Profilname:", "&Kennwort:", "Posteingangsserver (IMAP)", "Postausgangsserver (SMTP)", "&Durchsuchen...", "OK",
        "Abbrechen" } },
    { "STOREACCOUNTSETTINGS", kFrench, "Param\xE8tres du compte",
      { "Nom du &profil:", "&Mot de passe:", "Serveur de courrier entrant (IMAP)", "Serveur de courrier sortant (SMTP)",
        "Par&courir...", "OK", "Annuler" } },
};

// The words that are the same in English, German and French.
const std::vector<std::string> kSameInEach = { "OK",   "&Cc:", "&Server:", "Ser&ver:", "P&ort:",  "Por&t:",
                                               "IMAP", "Maildir", "TLS",   "STARTTLS", "Name" };

// A few texts of the string table in each language.
struct TextWords {
    UINT id;
    LANGID language;
    std::string text;
};

const TextWords kTexts[] = {
    { IDS_LOGON_WRONG_PASSWORD, kEnglish, "The password is not right." },
    { IDS_LOGON_WRONG_PASSWORD, kGerman, "Das Kennwort ist nicht richtig." },
    { IDS_LOGON_WRONG_PASSWORD, kFrench, "Le mot de passe n'est pas correct." },
    { IDS_WAIT_CANCELLING, kEnglish, "Cancelling..." },
    { IDS_WAIT_CANCELLING, kGerman, "Wird abgebrochen..." },
    { IDS_WAIT_CANCELLING, kFrench, "Annulation en cours..." },
    { IDS_BROWSER_CLOSE, kEnglish, "You may close this window." },
    { IDS_BROWSER_CLOSE, kGerman, "Sie k\xF6nnen dieses Fenster schlie\xDF" "en." },
    { IDS_BROWSER_CLOSE, kFrench, "Vous pouvez fermer cette fen\xEAtre." },
    { IDS_SEND_NO_RECIPIENT, kGerman, "Geben Sie mindestens einen Empf\xE4nger an." },
    { IDS_SEND_REFUSED_LOGON, kFrench,
      "Le serveur de messagerie a refus\xE9 le nom d'utilisateur ou le mot de passe." },
    { IDS_STATE_WRONG_PASSWORD, kGerman, "Falsches Kennwort" },
    { IDS_STATE_WRONG_PASSWORD, kFrench, "Mot de passe incorrect" },
    { IDS_FINISH, kGerman, "&Fertig stellen" },
    { IDS_FINISH, kFrench, "&Terminer" },
    { IDS_HINT_APP_PASSWORD, kGerman,
      "Dieser Anbieter verlangt ein App-Kennwort, das Sie in seinen Kontoeinstellungen erstellen, statt des Kennworts, "
      "mit dem Sie sich auf seiner Website anmelden." },
};

std::string TextOf(UINT id, LANGID language) { return StoreTextIn(StoreLibrary(), id, language); }

BOOL CALLBACK NoteName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names)
{
    ((std::vector<std::string> *)names)->push_back(IS_INTRESOURCE(name) ? std::to_string((UINT_PTR)name) : name);
    return TRUE;
}

// The names of the library's resources of that type (numbers as text).
std::vector<std::string> ResourceNames(LPCSTR type)
{
    std::vector<std::string> names;
    EnumResourceNamesA(StoreLibrary(), type, NoteName, (LONG_PTR)&names);
    return names;
}

} // namespace

TEST(StoreLanguages, TheUsersLanguagePicksGermanFrenchOrEnglish)
{
    struct Case {
        LANGID userInterface, store;
    } cases[] = {
        { MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), kGerman },
        { MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_AUSTRIAN), kGerman },
        { MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_SWISS), kGerman },
        { MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), kFrench },
        { MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH_CANADIAN), kFrench },
        { MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH_BELGIAN), kFrench },
        { MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), kEnglish },
        { MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK), kEnglish },
        { MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN), kEnglish },
        { MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), kEnglish },
        { MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), kEnglish },
    };
    for (const auto &c : cases)
        EXPECT_EQ(StoreLanguageFor(c.userInterface), c.store) << std::hex << c.userInterface;
}

TEST(StoreLanguages, EachDialogSpeaksEachLanguageInTheEditionsWords)
{
    ASSERT_NE(StoreLibrary(), nullptr);
    for (const auto &words : kDialogs) {
        SCOPED_TRACE(std::string(words.name) + " " + std::to_string(words.language));
        MadeDialog made = MakeDialog(words.name, words.language);
        ASSERT_TRUE(made.found);
        EXPECT_EQ(made.caption, words.caption);
        std::vector<std::string> found;
        size_t at = 0;
        for (const auto &text : words.texts) {
            auto seen = std::find(made.texts.begin() + at, made.texts.end(), text);
            found.push_back(seen == made.texts.end() ? "(missing) " + text : text);
            at = seen == made.texts.end() ? at : seen - made.texts.begin() + 1;
        }
        EXPECT_EQ(found, words.texts);
    }
    for (const auto &words : kTexts)
        EXPECT_EQ(TextOf(words.id, words.language), words.text) << words.id;
    // A language the store does not speak has no dialog of its own: English stands in for it.
    EXPECT_FALSE(MakeDialog("STORELOGON", MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN)).found);
}

TEST(StoreLanguages, EveryDialogAndTextIsThereInAllThreeLanguages)
{
    ASSERT_NE(StoreLibrary(), nullptr);
    std::vector<std::string> dialogs = ResourceNames(RT_DIALOG);
    EXPECT_GE(dialogs.size(), 3u);
    for (const auto &name : dialogs) {
        MadeDialog english = MakeDialog(name.c_str(), kEnglish);
        for (LANGID language : kLanguages) {
            SCOPED_TRACE(name + " " + std::to_string(language));
            MadeDialog made = MakeDialog(name.c_str(), language);
            ASSERT_TRUE(made.found);
            // The same controls in the same order: the code sees one dialog in every language.
            EXPECT_EQ(made.ids, english.ids);
            EXPECT_FALSE(made.caption.empty());
            EXPECT_EQ(made.cut, std::vector<std::string>());
            EXPECT_EQ(SharedMnemonics(made.all), std::string());
        }
    }
    int texts = 0;
    for (const auto &block : ResourceNames(RT_STRING)) {
        UINT first = ((UINT)std::stoul(block) - 1) * 16;
        for (UINT id = first; id < first + 16; id++) {
            bool english = !TextOf(id, kEnglish).empty();
            texts += english;
            for (LANGID language : kLanguages)
                EXPECT_EQ(!TextOf(id, language).empty(), english) << "text " << id << " in language " << language;
        }
    }
    EXPECT_GE(texts, 17);
}

// A translation that forgot a text leaves it in English; only the words that are the same in
// each language may be.
TEST(StoreLanguages, NoDialogOrTextIsLeftInEnglish)
{
    ASSERT_NE(StoreLibrary(), nullptr);
    auto english = [](const std::string &text, const std::string &inEnglish) {
        return !text.empty() && text == inEnglish &&
               std::find(kSameInEach.begin(), kSameInEach.end(), text) == kSameInEach.end();
    };
    for (const auto &name : ResourceNames(RT_DIALOG)) {
        MadeDialog inEnglish = MakeDialog(name.c_str(), kEnglish);
        for (LANGID language : { kGerman, kFrench }) {
            MadeDialog made = MakeDialog(name.c_str(), language);
            ASSERT_EQ(made.all.size(), inEnglish.all.size()) << name;
            EXPECT_FALSE(english(made.caption, inEnglish.caption)) << name << " " << made.caption;
            for (size_t i = 0; i < made.all.size(); i++)
                EXPECT_FALSE(english(made.all[i], inEnglish.all[i])) << name << " " << made.all[i];
        }
    }
    for (const auto &block : ResourceNames(RT_STRING)) {
        UINT first = ((UINT)std::stoul(block) - 1) * 16;
        for (UINT id = first; id < first + 16; id++)
            for (LANGID language : { kGerman, kFrench })
                EXPECT_FALSE(english(TextOf(id, language), TextOf(id, kEnglish))) << "text " << id << ": "
                                                                                  << TextOf(id, language);
    }
}

namespace {

// The text of a dialog's control, made (hidden) from its template in that language.
std::string ControlText(const char *name, LANGID language, int id)
{
    MadeDialog made = MakeDialog(name, language);
    auto at = std::find(made.ids.begin(), made.ids.end(), id);
    return at == made.ids.end() ? "(no control " + std::to_string(id) + ")" : made.all[at - made.ids.begin()];
}

// Whether the text fits on the control when the code puts it there.
bool FitsOn(const char *name, LANGID language, int id, const std::string &text)
{
    HWND window = CreateHidden(name, language);
    bool fits = window && !TextIsCut(GetDlgItem(window, id), text);
    if (window)
        DestroyWindow(window);
    return fits;
}

} // namespace

// What the code writes on the accounts dialogs' controls is in their words and fits them, and a
// sentence that names a button names it as the button says.
TEST(StoreLanguages, TheAccountsDialogsSayTheirButtonsInTheirOwnWords)
{
    ASSERT_NE(StoreLibrary(), nullptr);
    auto contains = [](const std::string &sentence, const std::string &button) {
        std::string name = Shown(button);
        while (!name.empty() && (name.back() == '.' || name.back() == '>' || name.back() == ' '))
            name.pop_back();
        return sentence.find(name) != std::string::npos;
    };
    for (LANGID language : kLanguages) {
        SCOPED_TRACE(language);
        EXPECT_EQ(TextOf(IDS_ACCOUNTS_CAPTION, language), MakeDialog("STOREACCOUNTS", language).caption);
        EXPECT_EQ(TextOf(IDS_TEST, language), ControlText("STOREACCOUNTS", language, IDC_ACCOUNTS_TEST));
        EXPECT_EQ(TextOf(IDS_CANCEL, language), ControlText("STOREADDACCOUNT", language, IDCANCEL));
        EXPECT_EQ(TextOf(IDS_NEXT, language), ControlText("STOREADDACCOUNT", language, IDC_ADD_NEXT));
        EXPECT_TRUE(FitsOn("STOREACCOUNTS", language, IDC_ACCOUNTS_TEST, TextOf(IDS_CANCEL, language)));
        for (UINT next : { IDS_SIGN_IN, IDS_FINISH })
            EXPECT_TRUE(FitsOn("STOREADDACCOUNT", language, IDC_ADD_NEXT, TextOf(next, language))) << next;
        EXPECT_TRUE(contains(TextOf(IDS_CONFIRM_SERVER, language), TextOf(IDS_SIGN_IN, language)));
        EXPECT_TRUE(contains(TextOf(IDS_FINISH_HINT, language), TextOf(IDS_FINISH, language)));
        EXPECT_TRUE(contains(TextOf(IDS_NOTHING_FOUND, language),
                             ControlText("STOREADDACCOUNT", language, IDC_ADD_MANUAL)));
        EXPECT_TRUE(contains(TextOf(IDS_NO_STORED_PASSWORD, language),
                             ControlText("STOREACCOUNTS", language, IDC_ACCOUNTS_CHANGE)));
    }
}

// The log-on box of a person whose Windows speaks German or French: the store's test program run
// again with that Unix locale, as Wine gives Windows its language; the run checks what it sees
// (below).
class StoreLanguageLogOnTest : public StoreTest {
};

TEST_F(StoreLanguageLogOnTest, TheLogOnBoxSpeaksThePersonsLanguage)
{
    char loader[MAX_PATH] = "";
    auto unixName =
        (char *(CDECL *)(LPCWSTR))GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    if (!GetEnvironmentVariableA("WINELOADER", loader, sizeof loader) || !unixName)
        GTEST_SKIP() << "the language of Windows itself is chosen with a Unix locale only under Wine";
    WCHAR self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    char *program = unixName(self);
    ASSERT_NE(program, nullptr);
    std::string command = std::string("'") + loader + "' '" + program +
                          "' --gtest_color=no --gtest_also_run_disabled_tests"
                          " --gtest_filter=StoreLanguageLogOnTest.DISABLED_InTheLanguageOfTheLocale";
    HeapFree(GetProcessHeap(), 0, program);
    for (const char *locale : { "de_DE.UTF-8", "fr_CA.UTF-8" }) {
        SCOPED_TRACE(locale);
        std::string output;
        int code = RunUnix(std::string("LC_ALL=") + locale + " " + command, unixRoot + "/tmp", root + "\\tmp", &output);
        EXPECT_EQ(code, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}

// Run only by the test above, in a program whose Windows speaks the language of LC_ALL: the
// real log-on box, a wrong password first.
TEST_F(StoreLanguageLogOnTest, DISABLED_InTheLanguageOfTheLocale)
{
    char locale[64] = "";
    GetEnvironmentVariableA("LC_ALL", locale, sizeof locale);
    LANGID language = strncmp(locale, "de", 2) == 0 ? kGerman : strncmp(locale, "fr", 2) == 0 ? kFrench : 0;
    ASSERT_NE(language, 0) << locale;
    EXPECT_EQ(StoreLanguage(), language) << std::hex << GetUserDefaultUILanguage();

    Profile profile;
    ASSERT_TRUE(FindProfile(kTestProfile, profile));
    profile.passwordHash = HashPassword("secret");
    ASSERT_TRUE(SaveProfile(profile, false));
    std::vector<std::string> statuses;
    std::vector<SeenDialog> seen;
    {
        DialogAnswerer answer(IDOK, [&](HWND box) {
            char status[256];
            GetDlgItemTextA(box, IDC_LOGON_STATUS, status, sizeof status);
            statuses.push_back(status);
            SetDlgItemTextA(box, IDC_LOGON_PASSWORD, statuses.size() == 1 ? "guess" : "secret");
        });
        LHANDLE handle = 0;
        ASSERT_EQ(Mapi().logon(0, (LPSTR)kTestProfile, (LPSTR) "", MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &handle),
                  SUCCESS_SUCCESS);
        EXPECT_EQ(Mapi().logoff(handle, 0, 0, 0), SUCCESS_SUCCESS);
        seen = answer.seen;
    }
    ASSERT_EQ(seen.size(), 2u);
    for (const auto &words : kDialogs) {
        if (std::string(words.name) != "STORELOGON" || words.language != language)
            continue;
        EXPECT_EQ(seen[0].caption, words.caption);
        for (const auto &text : words.texts)
            EXPECT_NE(std::find(seen[0].controlTexts.begin(), seen[0].controlTexts.end(), text),
                      seen[0].controlTexts.end())
                << text;
    }
    EXPECT_EQ(statuses[1], TextOf(IDS_LOGON_WRONG_PASSWORD, language));
    EXPECT_NE(statuses[1], TextOf(IDS_LOGON_WRONG_PASSWORD, kEnglish));
}
