/*
 * Implements the task-memory, BSTR and local-memory allocation calls on top of malloc. Task blocks
 * carry a header holding their size and a mark tied to their own address. BSTR and LocalAlloc
 * blocks are instead recorded in mutex-guarded sets of live pointers. Free and realloc check each
 * pointer against its header mark or its set, and end the process on any pointer that fails. Task
 * allocations and reallocations count their requests. Tests can use that count to refuse a window
 * of requests, refuse every request from some point on, or force each realloc to move its block.
 */
#include "win/memory.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace win {
namespace {

// Counted without a lock: every string of the foundation is a task block.
struct TaskState {
    // Guards only the failure and move settings; live and requests are atomics, so an unarmed
    // request never takes the lock.
    std::mutex mutex;
    std::atomic<std::size_t> live{0};
    std::atomic<std::size_t> requests{0};
    // Set while a failure is armed; only then does a request take the lock.
    std::atomic<bool> armed{false};
    // Injection: refuse requests numbered [failFirst, failLast) counted from `requests`.
    std::size_t failFirst = 0;
    std::size_t failLast = 0;
    bool failForever = false;
    bool alwaysMove = false;
};

// Each task block is preceded by its size and a mark that ties it to its
// address, so a free needs no look-up and a foreign pointer is still caught.
struct alignas(std::max_align_t) TaskHeader {
    std::size_t size;
    std::uintptr_t mark;
};

constexpr std::uintptr_t kTaskMark = 0x7A5C3E1D9B2F4861u;

// Mixing in the header's own address means a mark copied to another address, or cleared to 0 on
// free, no longer matches.
std::uintptr_t markOf(const TaskHeader* header)
{
    return reinterpret_cast<std::uintptr_t>(header) ^ kTaskMark;
}

void* openTaskBlock(TaskHeader* header, std::size_t bytes)
{
    header->size = bytes;
    header->mark = markOf(header);
    // The caller gets the byte after the header; the header's max_align_t alignment keeps that
    // pointer as aligned as malloc's own.
    return header + 1;
}

TaskState& taskState()
{
    static TaskState* state = new TaskState; // never destroyed: used until process exit
    return *state;
}

struct CountedSet {
    std::mutex mutex;
    std::unordered_set<void*> live;
};

CountedSet& bstrState()
{
    static CountedSet* state = new CountedSet;
    return *state;
}

CountedSet& localState()
{
    static CountedSet* state = new CountedSet;
    return *state;
}

[[noreturn]] void foreignBlock(const char* who, void* block)
{
    std::fprintf(stderr, "%s: %p is not a live block of this allocator\n", who, block);
    std::abort();
}

// The header of a live task block, or the end of the process.
TaskHeader* liveHeader(const char* who, void* block)
{
    // Steps back over the header that openTaskBlock wrote in front of the caller's pointer.
    auto* header = static_cast<TaskHeader*>(block) - 1;
#if defined(__SANITIZE_ADDRESS__)
    if (__asan_region_is_poisoned(header, sizeof *header))
        foreignBlock(who, block);
#endif
    // A freed block's mark is 0, so a second free fails here as long as its memory has not been
    // handed out again.
    if (reinterpret_cast<std::uintptr_t>(block) % alignof(TaskHeader) != 0 || header->mark != markOf(header))
        foreignBlock(who, block);
    return header;
}

// Counts one request; true when it is to be refused.
bool refuseRequest(TaskState& s)
{
    // Numbers start at 1, and a refused request still takes its number.
    const std::size_t number = s.requests.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (!s.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.failForever && number >= s.failFirst)
        return true;
    return number >= s.failFirst && number < s.failLast;
}

void rearm(TaskState& s)
{
    // failFirst is nonzero exactly when a window or a forever failure is set, since both setters
    // make it at least requests + 1.
    s.armed.store(s.failForever || s.failFirst != 0, std::memory_order_release);
}

} // namespace

LPVOID CoTaskMemAlloc(SIZE_T bytes)
{
    TaskState& s = taskState();
    // The size check keeps sizeof(TaskHeader) + bytes from wrapping around to a small allocation.
    if (refuseRequest(s) || bytes > SIZE_MAX - sizeof(TaskHeader))
        return nullptr;
    auto* header = static_cast<TaskHeader*>(std::malloc(sizeof(TaskHeader) + bytes));
    if (!header)
        return nullptr;
    s.live.fetch_add(1, std::memory_order_acq_rel);
    return openTaskBlock(header, bytes);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes)
{
    if (!block)
        return CoTaskMemAlloc(bytes);
    TaskHeader* header = liveHeader("CoTaskMemRealloc", block);
    TaskState& s = taskState();
    // A zero size frees the block and returns null without counting a request.
    if (bytes == 0) {
        CoTaskMemFree(block);
        return nullptr;
    }
    if (refuseRequest(s) || bytes > SIZE_MAX - sizeof(TaskHeader))
        return nullptr;
    bool move;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        move = s.alwaysMove;
    }
    // With alwaysMove, each successful realloc returns a fresh address. The copy is the smaller of
    // the old and new sizes, and live is unchanged because one block replaces another.
    if (move) {
        auto* moved = static_cast<TaskHeader*>(std::malloc(sizeof(TaskHeader) + bytes));
        if (!moved)
            return nullptr; // the old block stays valid
        std::memcpy(moved + 1, block, std::min(bytes, header->size));
        header->mark = 0;
        std::free(header);
        return openTaskBlock(moved, bytes);
    }
    // The mark is cleared before realloc because a moved block leaves its old header behind in
    // freed memory. On failure realloc leaves the block as it was, so the saved mark is put back.
    const TaskHeader kept = *header;
    header->mark = 0;
    auto* moved = static_cast<TaskHeader*>(std::realloc(header, sizeof(TaskHeader) + bytes));
    if (!moved) {
        header->mark = kept.mark; // the old block stays valid
        return nullptr;
    }
    return openTaskBlock(moved, bytes);
}

void CoTaskMemFree(LPVOID block)
{
    if (!block)
        return;
    TaskHeader* header = liveHeader("CoTaskMemFree", block);
    header->mark = 0;
    std::free(header);
    taskState().live.fetch_sub(1, std::memory_order_acq_rel);
}

std::size_t taskMemLiveBlocks() { return taskState().live.load(std::memory_order_acquire); }

std::size_t taskMemRequestCount() { return taskState().requests.load(std::memory_order_acquire); }

void taskMemFailNth(unsigned nth, unsigned count)
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failForever = false;
    if (nth == 0 || count == 0) {
        s.failFirst = s.failLast = 0;
        rearm(s);
        return;
    }
    // Counts from the current request total. Example: with requests at 10, taskMemFailNth(2, 3)
    // gives failFirst 12 and failLast 15, refusing requests 12, 13 and 14.
    s.failFirst = s.requests + nth;
    s.failLast = s.failFirst + count;
    rearm(s);
}

void taskMemFailFrom(unsigned nth)
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failForever = true;
    // nth 0 means the very next request; failLast is not used when failForever is set.
    s.failFirst = s.requests + (nth ? nth : 1);
    s.failLast = s.failFirst;
    rearm(s);
}

void taskMemAlwaysMove(bool always)
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.alwaysMove = always;
}

void taskMemClearFailure()
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failForever = false;
    s.failFirst = s.failLast = 0;
    rearm(s);
}

// A BSTR points after a 32-bit byte count; the text is NUL-terminated.
BSTR SysAllocStringLen(const WCHAR* text, UINT length)
{
    // Layout: a 32-bit byte count, then length characters, then a terminating zero character not
    // included in the count.
    const std::size_t bytes = sizeof(std::uint32_t) + (std::size_t(length) + 1) * sizeof(WCHAR);
    auto* raw = static_cast<unsigned char*>(std::malloc(bytes));
    if (!raw)
        return nullptr;
    // Holds bytes, not characters; SysStringLen divides by sizeof(WCHAR) to get the length back.
    const std::uint32_t byteLength = length * sizeof(WCHAR);
    std::memcpy(raw, &byteLength, sizeof byteLength);
    auto* out = reinterpret_cast<WCHAR*>(raw + sizeof(std::uint32_t));
    if (text)
        std::memcpy(out, text, std::size_t(length) * sizeof(WCHAR));
    else
        std::memset(out, 0, std::size_t(length) * sizeof(WCHAR));
    out[length] = 0;
    CountedSet& s = bstrState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Records the text pointer that callers hold rather than the raw block, so SysFreeString can
    // look up exactly what it is given.
    s.live.insert(out);
    return out;
}

BSTR SysAllocString(const WCHAR* text)
{
    if (!text)
        return nullptr;
    UINT length = 0;
    // Stops at the first zero, so the length never includes the terminator.
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text)
{
    if (!text)
        return;
    CountedSet& s = bstrState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.live.erase(text))
            foreignBlock("SysFreeString", text);
    }
    // The raw block starts at the byte count in front of the text.
    std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t byteLength;
    std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t), sizeof byteLength);
    return byteLength / sizeof(WCHAR);
}

std::size_t bstrLiveCount()
{
    CountedSet& s = bstrState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.live.size();
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    // A zero-byte request still gets a 1-byte block, so the call returns a non-null pointer the
    // set can track.
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!block)
        return nullptr;
    CountedSet& s = localState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.live.insert(block);
    return block;
}

HLOCAL LocalFree(HLOCAL block)
{
    if (!block)
        return nullptr;
    CountedSet& s = localState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.live.erase(block))
            foreignBlock("LocalFree", block);
    }
    std::free(block);
    // Null signals success, as LocalFree reports it.
    return nullptr;
}

std::size_t localMemLiveBlocks()
{
    CountedSet& s = localState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.live.size();
}

} // namespace win
