/* The wait box: what the person waits for while the store talks to a server, with Cancel. */
#include "store/platform/platform.h"
#include "store/platform/store_ui.h"
#include "store/entry/store_dialogs.h"
#include "store/resources/store_resource.h"

#include <atomic>

namespace {

/* A box appears only for work that is not over within this time. */
const DWORD QUIET_MS = 1000;

struct WaitRecord {
    const char *what = nullptr;
    std::atomic<bool> cancel{ false };
    const std::function<void()> *work;
};

DWORD RunWork(void *parameter)
{
    WaitRecord &record = *(WaitRecord *)parameter;
    ThreadCancelScope scope(record.cancel);
    (*record.work)();
    return 0;
}

void OnWaitInit(HWND box, WaitRecord *record)
{
    SetWindowLongPtrA(box, DWLP_USER, (LONG_PTR)record);
    SetDlgItemTextA(box, IDC_WAIT_TEXT, record->what);
}

/* The work gives up at its next wait on the network; the box stays until it has. */
void OnWaitCancel(HWND box, WaitRecord *record)
{
    record->cancel = true;
    SetDlgItemTextA(box, IDC_WAIT_TEXT, StoreText(IDS_WAIT_CANCELLING).c_str());
    EnableWindow(GetDlgItem(box, IDCANCEL), FALSE);
}

INT_PTR CALLBACK WaitBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    WaitRecord *record = (WaitRecord *)GetWindowLongPtrA(box, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        OnWaitInit(box, (WaitRecord *)lParam);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && record) {
            OnWaitCancel(box, record);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

/* Waits for the thread at most wait milliseconds (INFINITE: until it ends), answering messages
   sent from other threads and running the box's own (and the thread's timers) when there is
   one; true once the thread has ended. */
bool WaitForWork(HANDLE thread, DWORD wait, HWND box)
{
    DWORD started = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - started;
        if (wait != INFINITE && spent >= wait)
            return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
        /* MWMO_INPUTAVAILABLE: a Cancel pressed while the box was being made is already queued,
           and without it only input newer than that would end the wait. */
        DWORD woken = MsgWaitForMultipleObjectsEx(1, &thread, wait == INFINITE ? INFINITE : wait - spent,
                                                  box ? QS_ALLINPUT : QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0)
            return true;
        if (woken == WAIT_FAILED) {
            WaitForSingleObject(thread, INFINITE);
            return true;
        }
        MSG message;
        /* Only the box's messages and the thread's own: none of the caller's windows runs a
           command in the middle of the call. */
        while (box && PeekMessageA(&message, box, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(box, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        while (box && PeekMessageA(&message, (HWND)-1, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

void RunAnsweringSentMessages(const std::function<void()> &work)
{
    WaitRecord record;
    record.work = &work;
    HANDLE thread = StartStoreThread(RunWork, &record, 0);
    if (!thread) {
        work();
        return;
    }
    WaitForWork(thread, INFINITE, nullptr);
    CloseHandle(thread);
}

bool RunWithWaitBox(HWND parent, const char *what, const std::function<void()> &work)
{
    WaitRecord record;
    record.what = what;
    record.work = &work;
    HANDLE thread = StartStoreThread(RunWork, &record, 0);
    if (!thread) {
        work();
        return false;
    }
    if (!WaitForWork(thread, QUIET_MS, nullptr)) {
        parent = ParentWindow(parent);
        HWND box = StoreCreateDialog(parent, "STOREWAIT", WaitBoxProc, (LPARAM)&record);
        bool disabled = parent && EnableWindow(parent, FALSE) == 0;
        if (box)
            ShowWindow(box, SW_SHOW);
        WaitForWork(thread, INFINITE, box);
        /* The owner first, so that it takes the activation back from the box. */
        if (disabled)
            EnableWindow(parent, TRUE);
        if (box)
            DestroyWindow(box);
    }
    CloseHandle(thread);
    return record.cancel;
}
