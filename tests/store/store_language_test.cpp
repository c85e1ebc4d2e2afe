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
    std::vector<std::string> texts;    // the controls' texts that are not empty
    std::vector<std::string> cut;      // those of them wider than their control
};

// Whether a control's text, in the dialog's font, is wider than the control (a translation that
// lost its end). A label's text may run into its own padding, a button's not into its edges.
bool TextIsCut(HWND control, const std::string &text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] != '&' || (i + 1 < text.size() && text[++i] == '&'))
            shown += text[i];
    RECT area;
    GetClientRect(control, &area);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(control, WM_GETFONT, 0, 0));
    SIZE size;
    GetTextExtentPoint32A(dc, shown.c_str(), (int)shown.size(), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    char className[32];
    GetClassNameA(control, className, sizeof className);
    int margin = lstrcmpiA(className, "Button") == 0 ? 6 : 0;
    return size.cx + margin > area.right - area.left;
}

MadeDialog MakeDialog(const char *name, LANGID language)
{
    MadeDialog made;
    const DLGTEMPLATE *dialog = StoreDialogTemplate(StoreLibrary(), name, language);
    HWND window = dialog ? CreateDialogIndirectParamA(GetModuleHandleA(nullptr), dialog, nullptr, Quiet, 0) : nullptr;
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
        if (text[0] && TextIsCut(child, text))
            made.cut.push_back(text);
    }
    DestroyWindow(window);
    return made;
}

// Each dialog in each language, in the words the program's editions use for the same things
// ("Abbrechen" and "Annuler" of the read box, "An:"/"Betreff:" and "A:"/"Objet:" of its
// message header, "Anmelden" and "Connexion" of its system menu, the installer's names for the
// store). Texts in code page 1252, as the store's ANSI windows show them.
struct DialogWords {
    const char *name;
    LANGID language;
    std::string caption;
    std::vector<std::string> texts;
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
};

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
    { IDS_SEND_NO_RECIPIENT, kGerman, "Geben Sie mindestens einen Empf\xE4nger an." },
    { IDS_SEND_REFUSED_LOGON, kFrench,
      "Le serveur de messagerie a refus\xE9 le nom d'utilisateur ou le mot de passe." },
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
        EXPECT_EQ(made.texts, words.texts);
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
