/* The work of the accounts dialogs that talks to servers, on a thread of its own: the window's
   thread never waits on a server. */
#include "store/accounts/accounts_ui.h"
#include "store/platform/platform.h"

static DWORD RunAccountJob(void *parameter)
{
    AccountJob &job = *(AccountJob *)parameter;
    job.work(job.cancel);
    /* Posted, never sent: the window's thread may be waiting for nothing but this. */
    PostMessageA(job.window, job.done, 0, (LPARAM)&job);
    return 0;
}

bool StartAccountJob(AccountJob &job, HWND window, UINT done, std::function<void(const std::atomic<bool> &)> work)
{
    if (job.thread)
        return false;
    job.cancel = false;
    job.window = window;
    job.done = done;
    job.work = std::move(work);
    job.thread = StartStoreThread(RunAccountJob, &job, 0);
    return job.thread != nullptr;
}

bool AccountJobRunning(const AccountJob &job)
{
    return job.thread != nullptr;
}

bool EndAccountJob(HWND dialog, AccountJob &job)
{
    if (job.thread) {
        /* The thread posted its last word and returns at once. */
        WaitForSingleObject(job.thread, INFINITE);
        CloseHandle(job.thread);
        job.thread = nullptr;
    }
    if (job.closing)
        EndDialog(dialog, IDCANCEL);
    return job.closing;
}

void CloseAfterAccountJob(HWND dialog, AccountJob &job)
{
    if (!job.thread) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    job.closing = true;
    job.cancel = true;
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
}
