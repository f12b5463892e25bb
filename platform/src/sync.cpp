/*
 * Emulates critical sections, events and threads. A critical section keeps a heap-allocated
 * recursive_mutex in its impl pointer. Events and threads are KernelObjects held by shared_ptr in
 * a global table keyed by made-up handle values. lookup hands out a copy of the shared_ptr, so an
 * object stays alive while a call is using it even if CloseHandle removes it at the same time. A
 * wait blocks on the object's own mutex and condition variable until signalled is set, and a
 * thread object becomes signalled when its function returns. Counters and fail-next flags let
 * callers check for leaks and inject one failure.
 */
#include "win/sync.h"

#include "win/error.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace win {
namespace {

std::atomic<unsigned> g_sections{0};

// Base of every waitable object. signalled is read and written only under mutex, and waiters sleep
// on changed. With manualReset false, a successful wait consumes the signal.
struct KernelObject {
    virtual ~KernelObject() = default;
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = true;
};

// exitCode stays STILL_ACTIVE until the thread function returns, and it is updated under the
// inherited mutex.
struct ThreadObject : KernelObject {
    DWORD exitCode = STILL_ACTIVE;
};

std::mutex& tableMutex()
{
    static std::mutex m;
    return m;
}

std::map<HANDLE, std::shared_ptr<KernelObject>>& table()
{
    static std::map<HANDLE, std::shared_ptr<KernelObject>> t;
    return t;
}

// Guarded by tableMutex, like g_failNextCreate. Handles start at 0x1004 and go up by 4; the values
// are never reused in a run, so a closed handle stays invalid instead of naming a later object.
std::uintptr_t g_nextHandle = 0x1000;
bool g_failNextCreate = false;
// Atomic because WaitForSingleObject reads it without holding tableMutex.
std::atomic<bool> g_failNextWait{false};

HANDLE addHandle(std::shared_ptr<KernelObject> object)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    g_nextHandle += 4;
    HANDLE handle = reinterpret_cast<HANDLE>(g_nextHandle);
    table()[handle] = std::move(object);
    return handle;
}

std::shared_ptr<KernelObject> lookup(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(handle);
    // The returned shared_ptr keeps the object alive after CloseHandle has erased its table entry.
    return it == table().end() ? nullptr : it->second;
}

} // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    // Each initialization must be matched by DeleteCriticalSection, which frees the mutex;
    // g_sections counts the sections still alive.
    section->impl = new std::recursive_mutex;
    ++g_sections;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->lock(); }

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section)
{
    return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->unlock(); }

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    // A second delete finds impl already null and changes nothing, including the count.
    if (!section->impl)
        return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
    --g_sections;
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR)
{
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        // The flag makes exactly one later creation fail, and it is tested and cleared under the
        // same lock that sets it.
        if (g_failNextCreate) {
            g_failNextCreate = false;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    auto event = std::make_shared<KernelObject>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return addHandle(event);
}

BOOL SetEvent(HANDLE handle)
{
    auto object = lookup(handle);
    // A thread handle can be waited on but not set or reset; only plain events pass this check.
    if (!object || dynamic_cast<ThreadObject*>(object.get())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(object->mutex);
        object->signalled = true;
    }
    // notify_all wakes every waiter. For an auto-reset event only the first one to recheck the
    // predicate consumes the signal, and the rest wait again.
    object->changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto object = lookup(handle);
    if (!object || dynamic_cast<ThreadObject*>(object.get())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(object->mutex);
    object->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = lookup(handle);
    // Because of short-circuit evaluation, an unknown handle fails without consuming the injected
    // failure. For a valid handle, exchange clears the flag, so exactly one wait fails.
    if (!object || g_failNextWait.exchange(false)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(object->mutex);
    // The predicate is rechecked on each wakeup, so spurious wakeups never report success.
    auto ready = [&] { return object->signalled; };
    if (milliseconds == INFINITE)
        object->changed.wait(lock, ready);
    else if (!object->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    // Thread objects are manual-reset, so a finished thread stays signalled for every later wait.
    if (!object->manualReset)
        object->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    // erase returns 0 for an unknown or already closed handle.
    if (!table().erase(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

std::uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument, unsigned initFlags,
                              unsigned* threadId)
{
    // Only flags equal to 0, meaning start at once, are accepted; any other flag value fails with
    // EINVAL.
    if (!start || initFlags != 0) {
        errno = EINVAL;
        return 0;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->manualReset = true;
    static std::atomic<unsigned> ids{1000};
    const unsigned id = ++ids;
    try {
        // The lambda holds its own shared_ptr, so the object lives until the thread function has
        // stored its result, even if the handle is closed first.
        std::thread([thread, start, argument] {
            const unsigned result = start(argument);
            {
                std::lock_guard<std::mutex> lock(thread->mutex);
                thread->exitCode = result;
                thread->signalled = true;
            }
            thread->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws system_error when it cannot start a thread; no handle is made in that
        // case.
        errno = EAGAIN;
        return 0;
    }
    if (threadId)
        *threadId = id;
    // The handle is registered after the thread starts, so the thread may already have finished;
    // its result is still kept in the shared object.
    return reinterpret_cast<std::uintptr_t>(addHandle(thread));
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode)
{
    // dynamic_pointer_cast yields null for an event, so an event handle fails here just like an
    // unknown one.
    auto object = std::dynamic_pointer_cast<ThreadObject>(lookup(handle));
    if (!object || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(object->mutex);
    *exitCode = object->exitCode;
    return TRUE;
}

// Counts every event and thread handle not yet closed.
unsigned openKernelHandles()
{
    std::lock_guard<std::mutex> lock(tableMutex());
    return static_cast<unsigned>(table().size());
}

unsigned liveCriticalSections() { return g_sections.load(); }

void failNextCreateEvent()
{
    std::lock_guard<std::mutex> lock(tableMutex());
    g_failNextCreate = true;
}

void failNextWait() { g_failNextWait = true; }

} // namespace win
