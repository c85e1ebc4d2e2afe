// Driving the store's real dialogs from a test's thread.
#include "tests/store/dialog_driving.h"
#include "tests/support/test_support.h"

#include <string.h>

// Captions the accounts dialogs and their message boxes carry, matched exactly by
// DialogThread::Wait.
const char kAccounts[] = "Mail Accounts";
const char kAdd[] = "Add Mail Account";
const char kSettings[] = "Account Settings";

DialogThread::DialogThread(std::function<void()> work) : work_(std::move(work))
{
    // work_ is set in the initializer list before the thread starts, so Run never sees it empty;
    // id_ is what the enumerations use.
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &id_);
}

DialogThread::~DialogThread()
{
    // Every 100 ms while the thread lives, each of its top-level windows gets IDNO if it has a No
    // button, else IDCANCEL, so nested dialogs close one after another until work returns.
    while (thread_ && WaitForSingleObject(thread_, 100) == WAIT_TIMEOUT)
        EnumThreadWindows(
            id_,
            [](HWND window, LPARAM) -> BOOL {
                PostMessageA(window, WM_COMMAND, GetDlgItem(window, IDNO) ? IDNO : IDCANCEL, 0);
                return TRUE;
            },
            0);
    if (thread_)
        CloseHandle(thread_);
}

bool DialogThread::Join(DWORD timeoutMs)
{
    // False on timeout, with the thread still running; the destructor then cancels its dialogs.
    return WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0;
}

HWND DialogThread::Wait(const char *caption, HWND other, DWORD timeoutMs) const
{
    struct Search {
        const char *caption;
        HWND other, found;
    } search = { caption, other, nullptr };
    DWORD start = GetTickCount();
    do {
        EnumThreadWindows(
            id_,
            [](HWND window, LPARAM parameter) -> BOOL {
                Search &s = *(Search *)parameter;
                char text[128] = "", kind[32] = "";
                GetWindowTextA(window, text, sizeof text);
                GetClassNameA(window, kind, sizeof kind);
                // Only visible windows of class "#32770", which message boxes share with dialogs,
                // whose caption matches exactly; other lets a test skip a box it already holds.
                if (window != s.other && IsWindowVisible(window) && strcmp(kind, "#32770") == 0 &&
                    strcmp(text, s.caption) == 0)
                    s.found = window;
                // Returning FALSE stops the enumeration at the first match.
                return s.found == nullptr;
            },
            (LPARAM)&search);
        // Polls every 30 ms until found or timeoutMs has passed; nullptr on timeout.
        if (!search.found)
            Sleep(30);
    } while (!search.found && GetTickCount() - start < timeoutMs);
    return search.found;
}

DWORD WINAPI DialogThread::Run(void *self)
{
    ((DialogThread *)self)->work_();
    return 0;
}

void Click(HWND dialog, int id)
{
    // Posted, not sent, so the test's thread never waits on the dialog's; the lParam is the
    // button's handle, as a real click gives.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}


std::string WaitForNewText(HWND dialog, int id, const std::string &old, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    std::string now;
    // Polls every 30 ms; on timeout the text is returned as it still is, equal to old.
    while ((now = ItemText(dialog, id)) == old && GetTickCount() - start < timeoutMs)
        Sleep(30);
    return now;
}
