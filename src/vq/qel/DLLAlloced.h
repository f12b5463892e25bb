#pragma once
// Base whose objects live on the task allocator, so that an object made in one
// module may be deleted in another.
#include "vq/qel/TaskMemory.h"

#include <cstddef>
#include <new>

namespace vq {
namespace qel {

struct DLLAlloced {
    static void* operator new(std::size_t bytes) { return taskAlloc(bytes); }
    static void operator delete(void* block) noexcept { taskFree(block); }
    // Placement forms stay usable for derived classes.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

} // namespace qel
} // namespace vq
