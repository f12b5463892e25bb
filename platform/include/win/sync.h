#pragma once
// Critical sections, events, threads and their handles.
#include "win/types.h"

#include <cstdint>

namespace win {

// Recursive, like the system's: the owning thread may enter again.
struct CRITICAL_SECTION {
    void* impl = nullptr;
};
WIN_API void InitializeCriticalSection(CRITICAL_SECTION* section);
WIN_API void EnterCriticalSection(CRITICAL_SECTION* section);
WIN_API BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
WIN_API void LeaveCriticalSection(CRITICAL_SECTION* section);
WIN_API void DeleteCriticalSection(CRITICAL_SECTION* section);

struct SECURITY_ATTRIBUTES;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

// Unnamed events only (a name is ignored). Null with ERROR_NOT_ENOUGH_MEMORY
// when a test made creation fail.
WIN_API HANDLE CreateEventA(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, LPCSTR name);
WIN_API BOOL SetEvent(HANDLE event);
WIN_API BOOL ResetEvent(HANDLE event);
// Events and threads. An auto-reset event that satisfies the wait is reset.
// An unknown handle gives WAIT_FAILED with ERROR_INVALID_HANDLE.
WIN_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
WIN_API BOOL CloseHandle(HANDLE object);

// The thread runs detached from its handle: closing the handle does not stop it.
// Returns 0 with errno set on failure.
WIN_API std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                                      unsigned initFlags, unsigned* threadId);
// STILL_ACTIVE while the thread runs, then its result.
WIN_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Test API.
WIN_API unsigned openKernelHandles();   // events and threads not yet closed
WIN_API unsigned liveCriticalSections(); // initialised and not yet deleted
WIN_API void failNextCreateEvent();
WIN_API void failNextWait(); // the next WaitForSingleObject gives WAIT_FAILED (ERROR_INVALID_HANDLE)

} // namespace win
