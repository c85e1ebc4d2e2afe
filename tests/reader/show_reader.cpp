// Walks the new messages of a Maildir in the real read box, for scripts/screenshots.sh:
//   show_reader STORE-DLL MAILDIR FOLDER
// For the messages of the senders below it asks for a picture: once a box is drawn it writes
// the box's screen rectangle ("left top right bottom") to FOLDER\NAME.rect and waits until the
// script has removed the file; for the message with an attachment it opens Files too. Every
// other box is passed with NEXT.
#include "mail/mail_session.h"
#include "reader/read_box.h"
#include "resources/resource.h"
#include "tests/reader/maildir_logon.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

struct Shot {
    const char *sender; // as the read box's caption ends
    const char *name;   // of the picture
    bool withFiles;     // its attachments dialog too, in "attachments"
    bool taken;
};

Shot g_shots[] = {
    { "Amy Adams", "readbox", true, false },
    { "J\xFCrgen M\xFCller", "readbox-german", false, false },
    { "Am\xE9lie Dubois", "readbox-french", false, false },
};

std::string g_folder;
HWND g_pending;

// Leaves the rectangle for the script and waits until it has taken the picture.
void AskForPicture(HWND window, const char *name)
{
    std::string path = g_folder + "\\" + name + ".rect", part = path + ".part";
    RECT rect;
    GetWindowRect(window, &rect);
    FILE *file = fopen(part.c_str(), "w");
    if (!file)
        return;
    fprintf(file, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    fclose(file);
    /* Whole or not at all: the script reads the file as soon as it sees it. */
    MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    for (int waited = 0; waited < 400 && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; waited++)
        Sleep(50);
}

bool EndsWith(const std::string &text, const char *end)
{
    size_t n = strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Runs a second after a dialog became active, when it is drawn.
void CALLBACK OnDrawn(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    HWND dialog = g_pending;
    g_pending = nullptr;
    if (!dialog || !IsWindow(dialog))
        return;
    if (GetDlgItem(dialog, IDC_ATTACH_LIST)) {
        AskForPicture(dialog, "attachments");
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    char caption[256];
    GetWindowTextA(dialog, caption, sizeof caption);
    for (Shot &shot : g_shots) {
        if (shot.taken || !EndsWith(caption, shot.sender))
            continue;
        shot.taken = true;
        AskForPicture(dialog, shot.name);
        PostMessageA(dialog, WM_COMMAND, shot.withFiles ? IDC_READ_FILES : IDOK, 0);
        return;
    }
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK WatchDialogs(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        char className[16];
        GetClassNameA((HWND)wParam, className, sizeof className);
        if (strcmp(className, "#32770") == 0) {
            g_pending = (HWND)wParam;
            SetTimer(nullptr, 0, 1000, OnDrawn);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: show_reader STORE-DLL MAILDIR FOLDER\n");
        return 2;
    }
    g_folder = argv[3];
    ReaderOptions options;
    if (!LogOnToMaildir(argv[1], argv[2], "Demo", options))
        return 1;
    HWND mainWindow = options.mainWindow;
    MessageIds ids = {};
    HHOOK hook = SetWindowsHookExA(WH_CBT, WatchDialogs, nullptr, GetCurrentThreadId());
    OpenReadBox(MAPI_UNREAD_ONLY, mainWindow, ids, options);
    UnhookWindowsHookEx(hook);
    LogOffMail(mainWindow);
    int missing = 0;
    for (const Shot &shot : g_shots)
        if (!shot.taken) {
            fprintf(stderr, "no message from %s\n", shot.sender);
            missing++;
        }
    return missing ? 1 : 0;
}
