// Driving the store's real dialogs from a test's thread as a person would: the dialogs run on a
// thread of their own, the test finds them by caption, types into them and presses their buttons.
#ifndef MAILVANE_DIALOG_DRIVING_H
#define MAILVANE_DIALOG_DRIVING_H

#include <windows.h>

#include <functional>
#include <string>

// The captions of the accounts dialogs (and of their message boxes, which say "Mail Accounts").
extern const char kAccounts[];
extern const char kAdd[];
extern const char kSettings[];

// Runs the work, which opens dialogs, on a thread of its own; the test drives them meanwhile.
class DialogThread {
public:
    explicit DialogThread(std::function<void()> work);
    // A test that stopped half-way leaves dialogs open: they are cancelled (message boxes
    // answered No) until the thread ends.
    ~DialogThread();
    DialogThread(const DialogThread &) = delete;
    DialogThread &operator=(const DialogThread &) = delete;
    bool Join(DWORD timeoutMs = 20000);

    // A dialog (or message box) of the thread with that caption, other than the one given.
    HWND Wait(const char *caption, HWND other = nullptr, DWORD timeoutMs = 10000) const;

private:
    static DWORD WINAPI Run(void *self);
    std::function<void()> work_;
    HANDLE thread_ = nullptr;
    DWORD id_ = 0;
};

void Click(HWND dialog, int id);
// Waits until the control's text is no longer the one it had (or something else than empty).
std::string WaitForNewText(HWND dialog, int id, const std::string &old, DWORD timeoutMs = 20000);

#endif
