#pragma once
// Memory that another module may free: the process's COM task allocator.
#include <cstddef>

namespace vq {
namespace qel {

// A refused request throws std::bad_alloc ("bad allocation").
void* taskAlloc(std::size_t bytes);
// A refused request throws std::bad_alloc and leaves `block` valid; 0 bytes
// frees the block and returns null.
void* taskRealloc(void* block, std::size_t bytes);
// Returns null when refused (the old block is then still valid); never throws.
void* tryTaskRealloc(void* block, std::size_t bytes) noexcept;
// Nothing for null.
void taskFree(void* block) noexcept;

} // namespace qel
} // namespace vq
