// The options dialog on real windows: opened by the program's system menu and right button,
// typed into and closed with the keys, its choices kept through a restart; and on its own,
// with a stand-in installer, the start-up box.
#include "tests/window/in_process.h"
#include "zurade/options_dialog.h"

namespace {

// Types as the user does: the whole text selected and replaced, one character at a time.
void TypeInto(HWND edit, const char *text)
{
    // Selecting 0 to -1 takes the whole text, so the first character typed replaces it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    if (!*text)
        SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    for (const char *c = text; *c; c++)
        SendMessageA(edit, WM_CHAR, (WPARAM)(unsigned char)*c, 0);
}

HWND WaveEdit(HWND dialog)
{
    // The wave control holds an Edit child of its own, and text is typed there rather than into
    // the control.
    return FindWindowExA(GetDlgItem(dialog, IDC_OPTIONS_WAVE), nullptr, "Edit", nullptr);
}

// A key pressed in the minutes field, for the dialog's own loop to translate.
void Press(HWND dialog, UINT key)
{
    // The key is posted rather than sent, so the callback returns first and the dialog's loop then
    // closes the dialog.
    PostMessageA(GetDlgItem(dialog, IDC_OPTIONS_MINUTES), WM_KEYDOWN, key, 0);
}

void Click(HWND dialog, int id)
{
    // BM_CLICK is sent, so the click's effects on the dialog and on g_settings are complete when
    // it returns.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

const char kLongWave[] = "C:\\SOUNDS\\WAVE-NAME-OF-FORTY-LETTERS.WAV"; // 40 characters
const char kStoredWave[] = "C:\\SOUNDS\\WAVE-OF-THIRTY-FOUR-.WAV"; // 34: as long as start-up keeps

// shown is the minutes field's text at opening. The remaining fields describe the state after the
// dialog closes.
struct OptionsCase {
    const char *what;
    UINT opener;               // WM_SYSCOMMAND (1181) or WM_RBUTTONDOWN
    const char *storedMinutes; // BotherAgainIn before start-up, or none
    const char *storedWave;    // WaveFile before start-up, or none
    const char *typedMinutes;  // or left as shown
    const char *typedWave;     // or left alone
    bool focusPassesWave;      // the focus goes through the wave field without typing
    UINT key;                  // the key that closes the dialog
    // What the user sees and what is kept afterwards.
    const char *shown;
    const char *botherAgainIn; // in ZURADE.INI
    int ticksPerCheck;
    const char *waveStored;    // in ZURADE.INI
    const char *waveSetting;
};

// Stored minutes are shown divided by 3: 10 shows 3 and 12 shows 4. OK writes the shown value
// times 3, so an untouched 3 writes 9 and a typed 7 writes 21. Only three characters are read, so
// 1000 becomes 100 and then 300. Zero, negative, non-numeric and empty input write nothing.
const OptionsCase kOptionsCases[] = {
    { "nothing stored shows 4, OK rewrites it", WM_SYSCOMMAND, nullptr, nullptr, nullptr, nullptr, false, VK_RETURN,
      "4", "12", 12, "<missing>", "" },
    { "a stored 10 shows 3 and OK writes 9", WM_RBUTTONDOWN, "10", nullptr, nullptr, nullptr, false, VK_RETURN, "3", "9",
      9, "<missing>", "" },
    { "1000: three characters read", WM_SYSCOMMAND, "10", nullptr, "1000", nullptr, false, VK_RETURN, "3", "300", 300,
      "<missing>", "" },
    { "12abc", WM_SYSCOMMAND, "10", nullptr, "12abc", nullptr, false, VK_RETURN, "3", "36", 36, "<missing>", "" },
    { "a blank, then 7", WM_SYSCOMMAND, "10", nullptr, " 7", nullptr, false, VK_RETURN, "3", "21", 21, "<missing>", "" },
    { "0 writes nothing", WM_SYSCOMMAND, "10", nullptr, "0", nullptr, false, VK_RETURN, "3", "10", 1, "<missing>", "" },
    { "-5 writes nothing", WM_SYSCOMMAND, "10", nullptr, "-5", nullptr, false, VK_RETURN, "3", "10", 1, "<missing>", "" },
    { "abc writes nothing", WM_SYSCOMMAND, "10", nullptr, "abc", nullptr, false, VK_RETURN, "3", "10", 1, "<missing>",
      "" },
    { "an empty field writes nothing", WM_SYSCOMMAND, "10", nullptr, "", nullptr, false, VK_RETURN, "3", "10", 1,
      "<missing>", "" },
    { "Escape saves as OK does", WM_RBUTTONDOWN, "10", nullptr, "5", "C:\\NEW.WAV", false, VK_ESCAPE, "3", "15", 15,
      "C:\\NEW.WAV", "C:\\NEW.WAV" },
    { "a wave name differing in case only is not written", WM_SYSCOMMAND, "9", "C:\\Sounds\\Chime.wav", nullptr,
      "c:\\sounds\\CHIME.WAV", false, VK_RETURN, "3", "9", 9, "C:\\Sounds\\Chime.wav", "C:\\Sounds\\Chime.wav" },
    { "a 40-character name is cut to 31", WM_SYSCOMMAND, "9", nullptr, nullptr, kLongWave, false, VK_RETURN, "3", "9", 9,
      "C:\\SOUNDS\\WAVE-NAME-OF-FORTY-LE", "C:\\SOUNDS\\WAVE-NAME-OF-FORTY-LE" },
    { "an emptied name empties the wave file", WM_SYSCOMMAND, "9", "C:\\Sounds\\Chime.wav", nullptr, "", false,
      VK_RETURN, "3", "9", 9, "", "" },
    { "an untouched long name stays whole", WM_SYSCOMMAND, "9", kStoredWave, nullptr, nullptr, false, VK_RETURN, "3",
      "9", 9, kStoredWave, kStoredWave },
    { "the focus passing through the wave field counts as a change", WM_SYSCOMMAND, "9", kStoredWave, nullptr,
      nullptr, true, VK_RETURN, "3", "9", 9, "C:\\SOUNDS\\WAVE-OF-THIRTY-FOUR-.", "C:\\SOUNDS\\WAVE-OF-THIRTY-FOUR-." },
};

using Options = WithCases<InProcess, OptionsCase>;

} // namespace

TEST_P(Options, TypedAndClosedWithTheKeys)
{
    const OptionsCase &c = GetParam();
    // Both keys are written before start-up, because start-up is what reads them.
    if (c.storedMinutes)
        WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "BotherAgainIn", c.storedMinutes } });
    if (c.storedWave)
        WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "WaveFile", c.storedWave } });
    StartRunning();
    std::string shown, caption;
    HWND owner = nullptr;
    // No button is given, so the key that the callback presses is what closes the dialog.
    DialogAnswerer answer(0, [&](HWND dialog) {
        shown = ItemText(dialog, IDC_OPTIONS_MINUTES);
        // The owner is read inside the callback, while the dialog still exists.
        owner = GetWindow(dialog, GW_OWNER);
        if (c.typedMinutes)
            TypeInto(GetDlgItem(dialog, IDC_OPTIONS_MINUTES), c.typedMinutes);
        if (c.typedWave)
            TypeInto(WaveEdit(dialog), c.typedWave);
        // The focus enters and leaves the wave field with no typing. In the last case this alone
        // cuts the stored 34-character name to 31.
        if (c.focusPassesWave) {
            SetFocus(WaveEdit(dialog));
            SetFocus(GetDlgItem(dialog, IDC_OPTIONS_MINUTES));
        }
        Press(dialog, c.key);
    });
    // The same dialog must open from the right button and from the system menu.
    if (c.opener == WM_RBUTTONDOWN)
        SendMessageA(g_app.mainWindow, WM_RBUTTONDOWN, 0, 0);
    else
        SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_OPTIONS, 0);

    ASSERT_EQ(1u, answer.seen.size()) << c.what;
    EXPECT_EQ("Configure Mailvane", answer.seen[0].caption) << c.what;
    EXPECT_EQ(g_app.mainWindow, owner) << c.what;
    EXPECT_EQ(c.shown, shown) << c.what;
    EXPECT_EQ(c.botherAgainIn, ReadIni("ZURADE.INI", OPTIONS_SECTION, "BotherAgainIn")) << c.what;
    // ticksPerCheck equals the value written. When nothing is written it stays at 1, not at the
    // stored value.
    EXPECT_EQ(c.ticksPerCheck, g_check.ticksPerCheck) << c.what;
    EXPECT_EQ(c.waveStored, ReadIni("ZURADE.INI", OPTIONS_SECTION, "WaveFile")) << c.what;
    EXPECT_STREQ(c.waveSetting, g_settings.waveFile) << c.what;
    // Opening the dialog alone sets optionsOpened, even when nothing is written. That flag decides
    // what destruction saves.
    EXPECT_EQ(1, g_settings.optionsOpened) << c.what;
    EXPECT_NE(0u, g_check.checkTimerId) << c.what << ": the cycle goes on";
}
INSTANTIATE_TEST_SUITE_P(Cases, Options, testing::ValuesIn(kOptionsCases));

// The sound and the sticky icon change at once, reach ZURADE.INI only when the window is
// destroyed at the end of the run, and the next run starts with them.
TEST_F(InProcess, SoundAndStickyIconTogglesSurviveARestart)
{
    StartRunning();
    ASSERT_EQ(1, g_settings.soundOn);
    ASSERT_EQ(0, g_settings.stickyIcon);
    std::vector<int> seen; // box 103, sound flag, box 114, sticky icon: at opening, after the clicks
    std::string soundInFile, stickyInFile;
    // Each call appends four values: the sound box, soundOn, the sticky box and stickyIcon.
    auto record = [&](HWND dialog) {
        seen.insert(seen.end(), { (int)IsDlgButtonChecked(dialog, IDC_OPTIONS_SOUND), g_settings.soundOn,
                                  (int)IsDlgButtonChecked(dialog, IDC_OPTIONS_STICKY), g_settings.stickyIcon });
    };
    {
        DialogAnswerer answer(0, [&](HWND dialog) {
            record(dialog);
            Click(dialog, IDC_OPTIONS_SOUND);
            Click(dialog, IDC_OPTIONS_STICKY);
            record(dialog);
            // The file is read while the dialog is still open, to show that the clicks have not
            // reached it yet.
            soundInFile = ReadIni("ZURADE.INI", OPTIONS_SECTION, "Sound");
            stickyInFile = ReadIni("ZURADE.INI", OPTIONS_SECTION, "StickyIcon");
            Press(dialog, VK_ESCAPE);
        });
        SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_OPTIONS, 0);
    }
    // At opening the sound box is checked with sound on and the sticky icon is off; after the two
    // clicks both are the other way round.
    EXPECT_EQ((std::vector<int>{ 1, 1, 0, 0, 0, 0, 1, 1 }), seen);
    EXPECT_EQ("<missing>", soundInFile);
    EXPECT_EQ("<missing>", stickyInFile);
    EXPECT_EQ("<missing>", ReadIni("ZURADE.INI", OPTIONS_SECTION, "Sound")) << "closing writes neither";
    EXPECT_EQ("<missing>", ReadIni("ZURADE.INI", OPTIONS_SECTION, "StickyIcon"));

    // The run ends: the window is destroyed and the choices written.
    ShutDown();
    EXPECT_EQ("0", ReadIni("ZURADE.INI", OPTIONS_SECTION, "Sound"));
    EXPECT_EQ("1", ReadIni("ZURADE.INI", OPTIONS_SECTION, "StickyIcon"));

    // The next run, as a new process would start it.
    g_settings = Settings{};
    ResetCheckState();
    StartRunning();
    EXPECT_EQ(0, g_settings.soundOn);
    EXPECT_EQ(1, g_settings.stickyIcon);
    seen.clear();
    DialogAnswerer again(IDOK, record);
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_OPTIONS, 0);
    EXPECT_EQ((std::vector<int>{ 0, 0, 1, 1 }), seen);
}

// The command sent again while the dialog is up, as another program might, opens no second one.
TEST_F(InProcess, OptionsOpenOnlyOnceAtATime)
{
    StartRunning();
    int inspected = 0;
    DialogAnswerer answer(0, [&](HWND dialog) {
        // Only the first inspection sends the commands again. A second dialog would run this
        // callback too and raise inspected to 2.
        if (++inspected == 1) {
            SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_OPTIONS, 0);
            SendMessageA(g_app.mainWindow, WM_RBUTTONDOWN, 0, 0);
        }
        Press(dialog, VK_ESCAPE);
    });
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_OPTIONS, 0);
    EXPECT_EQ(1u, answer.seen.size());
    EXPECT_EQ(1, inspected);
    // Once the dialog is closed, a right click opens it again.
    SendMessageA(g_app.mainWindow, WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(2u, answer.seen.size()) << "closed, it opens again";
}

namespace {

// The dialog on its own, with a stand-in for the installation.
int g_installs;
int g_installResult;
int StandInInstall()
{
    g_installs++;
    return g_installResult;
}

// The struct owns the ints that the request points at, so the dialog's writes land in it.
// Constructing it also sets g_installs back to 0.
struct StandInRequest {
    int soundOn = 0, stickyIcon = 0, optionsOpened = 0;
    OptionsRequest request = {};
    explicit StandInRequest(int installInStartup)
    {
        request.instance = GetModuleHandleA(nullptr);
        request.storedBotherAgainIn = 12;
        request.waveFile = "";
        request.installInStartup = installInStartup;
        request.soundOn = &soundOn;
        request.stickyIcon = &stickyIcon;
        request.optionsOpened = &optionsOpened;
        request.installInStartupGroup = StandInInstall;
        g_installs = 0;
    }
};

bool StartupChecked(HWND dialog)
{
    return IsDlgButtonChecked(dialog, IDC_OPTIONS_STARTUP) == BST_CHECKED;
}

// The icon a message box shows is one of the system's shared icons.
bool ShowsIcon(HWND box, LPCSTR icon)
{
    // LoadIconA with no instance gives the system's shared icon handle, so equal handles mean the
    // box shows that icon.
    return (HICON)SendDlgItemMessageA(box, 1088, STM_GETICON, 0, 0) == LoadIconA(nullptr, icon);
}

} // namespace

TEST(OptionsRequest, AddToStartupInstallsOnceAnOpening)
{
    StandInRequest standIn(1);
    g_installResult = 1;
    // The same request is opened twice. Each opening must start with the box unchecked and install
    // exactly once.
    for (int opening = 1; opening <= 2; opening++) {
        bool enabled = false, checkedAtFirst = true, checkedAfter = false, informationIcon = false;
        HWND boxOwner = nullptr, dialogSeen = nullptr;
        int installsAfterSecondClick = 0;
        // The answers are used in order: the dialog, then the message box that the click opens,
        // then the dialog again.
        DialogAnswerer answer({
            { 0,
              [&](HWND dialog) {
                  dialogSeen = dialog;
                  enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_OPTIONS_STARTUP)) != 0;
                  checkedAtFirst = StartupChecked(dialog);
                  // The click is posted, so the message box opens after this callback returns.
                  PostMessageA(GetDlgItem(dialog, IDC_OPTIONS_STARTUP), BM_CLICK, 0, 0);
              } },
            { IDOK,
              [&](HWND box) {
                  boxOwner = GetWindow(box, GW_OWNER);
                  informationIcon = ShowsIcon(box, IDI_INFORMATION);
              } },
            { 0,
              [&](HWND dialog) {
                  checkedAfter = StartupChecked(dialog);
                  // The box is already checked, so this sent click neither installs nor opens a
                  // box, and the install count stays equal to the opening.
                  Click(dialog, IDC_OPTIONS_STARTUP);
                  installsAfterSecondClick = g_installs;
                  Press(dialog, VK_RETURN);
              } },
        });
        // Enter closes the dialog, and the call returns 1.
        EXPECT_EQ(1, RunOptionsDialog(standIn.request));
        ASSERT_EQ(3u, answer.seen.size()) << "opening " << opening;
        EXPECT_TRUE(enabled);
        EXPECT_FALSE(checkedAtFirst) << "opening " << opening << " starts unchecked";
        EXPECT_EQ("Mailvane", answer.seen[1].caption);
        EXPECT_EQ("Mailvane 32 has been installed in Startup Group!", answer.seen[1].text);
        EXPECT_TRUE(informationIcon);
        EXPECT_EQ(dialogSeen, boxOwner);
        EXPECT_TRUE(checkedAfter);
        EXPECT_EQ(opening, installsAfterSecondClick) << "a second click does nothing";
        EXPECT_EQ(opening, g_installs);
    }
}

TEST(OptionsRequest, FailedInstallationLeavesTheBoxUncheckedForAnotherTry)
{
    StandInRequest standIn(1);
    g_installResult = 0;
    bool checkedAfterFailure = true, errorIcon = false;
    // Five answers are used: the dialog, the error box, the dialog, the success box and the dialog
    // again.
    DialogAnswerer answer({
        { 0, [](HWND dialog) { PostMessageA(GetDlgItem(dialog, IDC_OPTIONS_STARTUP), BM_CLICK, 0, 0); } },
        { IDOK, [&](HWND box) { errorIcon = ShowsIcon(box, IDI_ERROR); } },
        { 0,
          [&](HWND dialog) {
              checkedAfterFailure = StartupChecked(dialog);
              // The installer is made to succeed before the second click, so the retry installs.
              g_installResult = 1;
              PostMessageA(GetDlgItem(dialog, IDC_OPTIONS_STARTUP), BM_CLICK, 0, 0);
          } },
        { IDOK, nullptr },
        { 0, [](HWND dialog) { Press(dialog, VK_ESCAPE); } },
    });
    RunOptionsDialog(standIn.request);
    ASSERT_EQ(5u, answer.seen.size());
    EXPECT_EQ("Mailvane", answer.seen[1].caption);
    EXPECT_EQ("Mailvane 32 could not be installed in Startup Group!", answer.seen[1].text);
    EXPECT_TRUE(errorIcon);
    EXPECT_FALSE(checkedAfterFailure);
    EXPECT_EQ("Mailvane 32 has been installed in Startup Group!", answer.seen[3].text);
    EXPECT_EQ(2, g_installs);
}

TEST(OptionsRequest, WithoutInstallInStartupTheBoxCannotBeReached)
{
    // With installInStartup at 0, the box is disabled and the installer can never be called.
    StandInRequest standIn(0);
    bool enabled = true;
    DialogAnswerer answer(0, [&](HWND dialog) {
        enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_OPTIONS_STARTUP)) != 0;
        Press(dialog, VK_RETURN);
    });
    RunOptionsDialog(standIn.request);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(1u, answer.seen.size()) << "no box was shown";
    EXPECT_EQ(0, g_installs);
    // optionsOpened is still set through the request's pointer.
    EXPECT_EQ(1, standIn.optionsOpened);
}

namespace {

struct AnnounceCase {
    const char *what;
    const char *stored; // AnnounceAtOnce before start-up, or none
    int clicks;         // on the box
    UINT key;           // the key that closes the dialog
    bool shownChecked;
    // This is compared with ReadIni's answer after the dialog closes; "<missing>" means the key
    // was never written.
    const char *kept;   // in ZURADE.INI afterwards
};

// The key is written on closing only when the box ends in a state other than the stored one, and
// no stored value counts as unchecked. Escape keeps the box's state as OK does.
const AnnounceCase kAnnounceCases[] = {
    { "nothing stored: unchecked, and closing untouched writes nothing", nullptr, 0, VK_RETURN, false, "<missing>" },
    { "nothing stored, checked and OK writes 1", nullptr, 1, VK_RETURN, false, "1" },
    { "a stored 1 shows checked, unchecked and OK writes 0", "1", 1, VK_RETURN, true, "0" },
    { "a stored 0 shows unchecked, untouched it stays", "0", 0, VK_RETURN, false, "0" },
    { "checked and unchecked again writes nothing", nullptr, 2, VK_RETURN, false, "<missing>" },
    { "a stored 1 left alone and Escape keeps it", "1", 0, VK_ESCAPE, true, "1" },
    { "Escape saves the box as OK does", "0", 1, VK_ESCAPE, false, "1" },
};

using Announce = WithCases<InProcess, AnnounceCase>;

} // namespace

TEST_P(Announce, BoxShowsTheStoredValueAndClosingKeepsItsState)
{
    const AnnounceCase &c = GetParam();
    if (c.stored)
        WriteIni("ZURADE.INI", OPTIONS_SECTION, { { "AnnounceAtOnce", c.stored } });
    StartRunning();
    // shownChecked starts opposite to the expected value, so a callback that never ran fails the
    // check.
    bool shownChecked = !c.shownChecked;
    std::string inFileWhileOpen;
    DialogAnswerer answer(0, [&](HWND dialog) {
        shownChecked = IsDlgButtonChecked(dialog, IDC_OPTIONS_ANNOUNCE) == BST_CHECKED;
        for (int click = 0; click < c.clicks; click++)
            Click(dialog, IDC_OPTIONS_ANNOUNCE);
        inFileWhileOpen = ReadIni("ZURADE.INI", OPTIONS_SECTION, "AnnounceAtOnce");
        Press(dialog, c.key);
    });
    SendMessageA(g_app.mainWindow, WM_SYSCOMMAND, IDM_SYS_OPTIONS, 0);

    ASSERT_EQ(1u, answer.seen.size()) << c.what;
    EXPECT_EQ(c.shownChecked, shownChecked) << c.what;
    EXPECT_EQ(c.stored ? c.stored : "<missing>", inFileWhileOpen) << c.what << ": written only on closing";
    EXPECT_EQ(c.kept, ReadIni("ZURADE.INI", OPTIONS_SECTION, "AnnounceAtOnce")) << c.what;
    // ReadAnnounceAtOnce must give true exactly when the file holds "1".
    EXPECT_EQ(std::string(c.kept) == "1", ReadAnnounceAtOnce()) << c.what;
    // With nothing stored, the minutes field shows 4 and closing writes 12 in every case.
    EXPECT_EQ("12", ReadIni("ZURADE.INI", OPTIONS_SECTION, "BotherAgainIn")) << c.what << ": the minutes still saved";
}
INSTANTIATE_TEST_SUITE_P(Cases, Announce, testing::ValuesIn(kAnnounceCases));

// The controls the dialog always had, in template order, at the rectangles they always had
// (dialog units): the new box only adds to the bottom.
TEST(OptionsRequest, OlderControlsKeepTheirPlacesAndTheNewBoxIsBelowThem)
{
    struct Placed {
        int id, x, y, width, height;
    };
    // Controls with id -1 have no ID of their own. The entries follow the template's order.
    const Placed kOlder[] = {
        { -1, 8, 7, 61, 17 },   { IDC_OPTIONS_MINUTES, 83, 10, 16, 12 }, { IDC_OPTIONS_STICKY, 12, 28, 105, 12 },
        { IDC_OPTIONS_SOUND, 12, 40, 99, 12 },  { IDC_OPTIONS_STARTUP, 12, 52, 106, 12 }, { -1, 20, 72, 78, 9 },
        { IDC_OPTIONS_WAVE, 20, 86, 86, 13 },   { IDOK, 13, 103, 99, 13 },
    };
    StandInRequest standIn(1);
    std::vector<std::string> misplaced;
    RECT box = {}, client = {}, okButton = {};
    int children = 0;
    DialogAnswerer answer(0, [&](HWND dialog) {
        auto placeOf = [&](HWND control) {
            RECT r;
            GetWindowRect(control, &r);
            MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
            return r;
        };
        HWND child = GetWindow(dialog, GW_CHILD);
        for (const Placed &p : kOlder) {
            // Origin and size are scaled apart, as the dialog manager scales them.
            RECT scaled = { p.x, p.y, p.width, p.height };
            MapDialogRect(dialog, &scaled);
            // MapDialogRect left the scaled width and height in right and bottom, so they are
            // added to the origin.
            RECT expected = { scaled.left, scaled.top, scaled.left + scaled.right, scaled.top + scaled.bottom };
            // A missing child gives an empty rectangle and is recorded as misplaced.
            RECT seen = child ? placeOf(child) : RECT{};
            // A template stores -1 as the 16-bit 0xFFFF, so both ids are masked before they are
            // compared.
            if (!child || (GetDlgCtrlID(child) & 0xFFFF) != (p.id & 0xFFFF) || !EqualRect(&seen, &expected))
                misplaced.push_back(std::to_string(p.id) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
            // The walk goes through the children in z-order, which follows the template's order,
            // in step with kOlder.
            child = child ? GetWindow(child, GW_HWNDNEXT) : nullptr;
        }
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            children++;
        box = placeOf(GetDlgItem(dialog, IDC_OPTIONS_ANNOUNCE));
        okButton = placeOf(GetDlgItem(dialog, IDOK));
        GetClientRect(dialog, &client);
        Press(dialog, VK_RETURN);
    });
    RunOptionsDialog(standIn.request);
    ASSERT_EQ(1u, answer.seen.size());
    EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " moved, the first: " << misplaced[0];
    // Nine children are expected: the eight older controls and the announce box.
    EXPECT_EQ(9, children) << "one control more than before";
    EXPECT_GE(box.top, okButton.bottom) << "the box is under the existing controls";
    EXPECT_LE(box.bottom, client.bottom) << "and within the dialog";
    // The gap under the box must be smaller than the OK button's height.
    EXPECT_LT(client.bottom - box.bottom, (okButton.bottom - okButton.top)) << "the dialog grew no more than needed";
}
