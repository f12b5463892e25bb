#include "win/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace win {
namespace {

struct TaskState {
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> live; // block and its size
    std::size_t requests = 0;
    // Injection: refuse requests numbered [failFirst, failLast) counted from `requests`.
    std::size_t failFirst = 0;
    std::size_t failLast = 0;
    bool failForever = false;
    bool alwaysMove = false;
};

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

// Counts one request; true when it is to be refused. Caller holds the lock.
bool refuseRequest(TaskState& s)
{
    const std::size_t number = ++s.requests;
    if (s.failForever && number >= s.failFirst)
        return true;
    return number >= s.failFirst && number < s.failLast;
}

} // namespace

LPVOID CoTaskMemAlloc(SIZE_T bytes)
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (refuseRequest(s))
        return nullptr;
    void* block = std::malloc(bytes ? bytes : 1);
    if (block)
        s.live[block] = bytes;
    return block;
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes)
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto known = block ? s.live.find(block) : s.live.end();
    if (block && known == s.live.end())
        foreignBlock("CoTaskMemRealloc", block);
    if (block && bytes == 0) {
        s.live.erase(block);
        std::free(block);
        return nullptr;
    }
    if (refuseRequest(s))
        return nullptr;
    void* moved;
    if (s.alwaysMove && block) {
        moved = std::malloc(bytes);
        if (!moved)
            return nullptr;
        std::memcpy(moved, block, std::min(bytes, known->second));
        std::free(block);
    } else {
        moved = std::realloc(block, bytes ? bytes : 1);
    }
    if (!moved)
        return nullptr; // the old block stays valid
    if (block)
        s.live.erase(block);
    s.live[moved] = bytes;
    return moved;
}

void CoTaskMemFree(LPVOID block)
{
    if (!block)
        return;
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.live.erase(block))
        foreignBlock("CoTaskMemFree", block);
    std::free(block);
}

std::size_t taskMemLiveBlocks()
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.live.size();
}

std::size_t taskMemRequestCount()
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.requests;
}

void taskMemFailNth(unsigned nth, unsigned count)
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failForever = false;
    if (nth == 0 || count == 0) {
        s.failFirst = s.failLast = 0;
        return;
    }
    s.failFirst = s.requests + nth;
    s.failLast = s.failFirst + count;
}

void taskMemFailFrom(unsigned nth)
{
    TaskState& s = taskState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failForever = true;
    s.failFirst = s.requests + (nth ? nth : 1);
    s.failLast = s.failFirst;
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
}

// A BSTR points after a 32-bit byte count; the text is NUL-terminated.
BSTR SysAllocStringLen(const WCHAR* text, UINT length)
{
    const std::size_t bytes = sizeof(std::uint32_t) + (std::size_t(length) + 1) * sizeof(WCHAR);
    auto* raw = static_cast<unsigned char*>(std::malloc(bytes));
    if (!raw)
        return nullptr;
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
    s.live.insert(out);
    return out;
}

BSTR SysAllocString(const WCHAR* text)
{
    if (!text)
        return nullptr;
    UINT length = 0;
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
    return nullptr;
}

std::size_t localMemLiveBlocks()
{
    CountedSet& s = localState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.live.size();
}

} // namespace win
