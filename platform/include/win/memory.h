#pragma once
// The COM task allocator, BSTRs and the local heap of the stand-in. Every block
// is counted so that tests can show that nothing leaks or is freed twice, and
// the allocator can be told to refuse requests.
#include "win/types.h"

#include <cstddef>

namespace win {

using HLOCAL = void*;

// Zero bytes still give a block; realloc of null allocates; realloc to 0 bytes
// frees the block and gives null; a refused realloc leaves the old block valid;
// free of null does nothing. A block not from this allocator aborts the process.
WIN_API LPVOID CoTaskMemAlloc(SIZE_T bytes);
WIN_API LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes);
WIN_API void CoTaskMemFree(LPVOID block);

// BSTR: a length-prefixed, NUL-terminated UTF-16 text on the task allocator's side.
WIN_API BSTR SysAllocString(const WCHAR* text);
WIN_API BSTR SysAllocStringLen(const WCHAR* text, UINT length);
WIN_API void SysFreeString(BSTR text);
WIN_API UINT SysStringLen(BSTR text);

// The local heap (buffers that FormatMessage allocates).
constexpr UINT LMEM_FIXED = 0x0;
constexpr UINT LMEM_ZEROINIT = 0x40;
WIN_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Returns null on success, the block on failure (as the platform does).
WIN_API HLOCAL LocalFree(HLOCAL block);

// Test API.
// Blocks of the task allocator that are currently allocated.
WIN_API std::size_t taskMemLiveBlocks();
// Allocation requests (CoTaskMemAlloc, and CoTaskMemRealloc with a non-zero
// size) since the process started.
WIN_API std::size_t taskMemRequestCount();
// Refuses `count` consecutive requests, starting with the nth from now
// (1 = the next request). Replaces an earlier injection.
WIN_API void taskMemFailNth(unsigned nth, unsigned count = 1);
// Refuses every request from the nth on until cleared.
WIN_API void taskMemFailFrom(unsigned nth);
WIN_API void taskMemClearFailure();
// While set, every CoTaskMemRealloc that keeps a block moves it to a new
// address (and frees the old one), so stale pointers show up at once.
WIN_API void taskMemAlwaysMove(bool always);
WIN_API std::size_t bstrLiveCount();
WIN_API std::size_t localMemLiveBlocks();

} // namespace win
