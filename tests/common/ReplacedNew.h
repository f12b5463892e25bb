#pragma once
// The program's own global allocation functions, for tests that refuse an
// allocation on demand; every module of the process uses them. A program
// includes this in exactly one of its sources and defines
//     bool refuseNew(const void* caller);
// which says whether the allocation asked for at `caller` is refused.
// Every plain form is replaced, deletes included, so that no block crosses
// between this allocator and a sanitizer's own; the aligned forms stay the
// runtime's, as a pair.
#include <cstdlib>
#include <new>

bool refuseNew(const void* caller);

namespace replaced_new {

inline void* allocate(std::size_t bytes, const void* caller)
{
    if (refuseNew(caller))
        throw std::bad_alloc();
    if (void* block = std::malloc(bytes ? bytes : 1))
        return block;
    throw std::bad_alloc();
}

inline void* allocateNoThrow(std::size_t bytes, const void* caller) noexcept
{
    if (refuseNew(caller))
        return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

} // namespace replaced_new

void* operator new(std::size_t bytes) { return replaced_new::allocate(bytes, __builtin_return_address(0)); }
void* operator new[](std::size_t bytes) { return replaced_new::allocate(bytes, __builtin_return_address(0)); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    return replaced_new::allocateNoThrow(bytes, __builtin_return_address(0));
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return replaced_new::allocateNoThrow(bytes, __builtin_return_address(0));
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
