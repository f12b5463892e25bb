/*
 * Wrappers over the COM task allocator. taskAlloc and taskRealloc turn a refused request into a
 * throw of a bad_alloc subclass, while tryTaskRealloc reports refusal by returning null.
 */
#include "vq/qel/TaskMemory.h"

#include "win/memory.h"

#include <new>

namespace vq {
namespace qel {
namespace {

// std::bad_alloc with the text the library's callers show.
class TaskBadAlloc : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

} // namespace

void* taskAlloc(std::size_t bytes)
{
    void* block = win::CoTaskMemAlloc(bytes);
    if (!block)
        throw TaskBadAlloc();
    return block;
}

void* taskRealloc(void* block, std::size_t bytes)
{
    void* moved = win::CoTaskMemRealloc(block, bytes);
    // A null result for 0 bytes means the block was freed, not refused, so it does not throw.
    if (!moved && bytes != 0)
        throw TaskBadAlloc();
    return moved;
}

void* tryTaskRealloc(void* block, std::size_t bytes) noexcept
{
    return win::CoTaskMemRealloc(block, bytes);
}

void taskFree(void* block) noexcept
{
    if (block)
        win::CoTaskMemFree(block);
}

} // namespace qel
} // namespace vq
