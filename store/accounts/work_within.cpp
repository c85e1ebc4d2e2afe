/* Work that a person's cancel or a deadline can walk away from: the system's name lookups and
   HTTP requests cannot be interrupted, so they run on a thread of their own that the waiter may
   leave behind. */
#include "store/accounts/discovery_steps.h"
#include "store/platform/platform.h"

#include <windows.h>

#include <memory>

namespace {

struct Work {
    std::function<void(const std::atomic<bool> &)> routine;
    std::atomic<bool> stop{ false };
};

DWORD RunWork(void *parameter)
{
    /* The thread holds the work until it ends, whether anyone still waits for it or not. */
    std::unique_ptr<std::shared_ptr<Work>> held((std::shared_ptr<Work> *)parameter);
    std::shared_ptr<Work> work = *held;
    ThreadCancelScope scope(work->stop);
    work->routine(work->stop);
    return 0;
}

} // namespace

WorkEnd RunWithin(const std::function<void(const std::atomic<bool> &stop)> &routine, unsigned long deadlineMs,
                  const std::atomic<bool> &cancel)
{
    auto work = std::make_shared<Work>();
    work->routine = routine;
    auto *handed = new std::shared_ptr<Work>(work);
    HANDLE thread = StartStoreThread(RunWork, handed, 0);
    if (!thread) {
        delete handed;
        return WORK_NOT_STARTED;
    }
    const DWORD SLICE_MS = 100;
    ULONGLONG started = GetTickCount64();
    WorkEnd end = WORK_DONE;
    for (;;) {
        if (cancel) {
            end = WORK_CANCELLED;
            break;
        }
        ULONGLONG spent = GetTickCount64() - started;
        if (spent >= deadlineMs) {
            end = WORK_TIMED_OUT;
            break;
        }
        DWORD wait = deadlineMs - spent < SLICE_MS ? (DWORD)(deadlineMs - spent) : SLICE_MS;
        if (WaitForSingleObject(thread, wait) == WAIT_OBJECT_0)
            break;
    }
    if (end != WORK_DONE)
        work->stop = true;
    CloseHandle(thread);
    return end;
}
