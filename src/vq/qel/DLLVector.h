#pragma once
// The library's vector on the task allocator, so another module may free it.
// Growth is to twice the capacity plus one; sizes are guarded 32-bit counts.
// A copy that throws leaves the vector unchanged.
#include "vq/qel/NumericCast.h"
#include "vq/qel/SafeInteger.h"
#include "vq/qel/TaskMemory.h"
#include "vq/qel/Types.h"

#include <new>
#include <utility>

namespace vq {
namespace qel {

template <class T>
class DLLVector {
public:
    DLLVector() noexcept : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr) {}

    // A block of exactly the other's size (none when it is empty).
    DLLVector(const DLLVector& other) : DLLVector()
    {
        const uint32 n = other.size();
        if (n == 0)
            return;
        T* block = copyInto(n, other.begin_, other.end_, nullptr);
        begin_ = block;
        end_ = block + n;
        capacityEnd_ = block + n;
    }
    DLLVector(DLLVector&& other) noexcept : DLLVector() { swap(other); }

    DLLVector& operator=(const DLLVector& other)
    {
        DLLVector temporary(other);
        swap(temporary);
        return *this;
    }
    DLLVector& operator=(DLLVector&& other) noexcept
    {
        DLLVector temporary(std::move(other));
        swap(temporary);
        return *this;
    }

    ~DLLVector() { destroy(begin_, end_, begin_); }

    void push_back(const T& value)
    {
        if (end_ != capacityEnd_) {
            new (static_cast<void*>(end_)) T(value);
            ++end_;
            return;
        }
        uint32 c = capacity();
        if (c < 0x80000000u)
            c *= 2;
        const uint32 newCapacity = SafeInteger(c) + 1;
        const uint32 n = size();
        // `value` may be an element of this vector: the old block still holds it.
        T* block = copyInto(newCapacity, begin_, end_, &value);
        T* oldBegin = begin_;
        T* oldEnd = end_;
        begin_ = block;
        end_ = block + n + 1;
        capacityEnd_ = block + newCapacity;
        destroy(oldBegin, oldEnd, oldBegin);
    }

    // Destroys the elements and frees the block.
    void clear() noexcept
    {
        DLLVector temporary;
        swap(temporary);
    }

    void swap(DLLVector& other) noexcept
    {
        std::swap(begin_, other.begin_);
        std::swap(end_, other.end_);
        std::swap(capacityEnd_, other.capacityEnd_);
    }

    T* begin() noexcept { return begin_; }
    T* end() noexcept { return end_; }
    const T* begin() const noexcept { return begin_; }
    const T* end() const noexcept { return end_; }
    T& operator[](uint32 i) noexcept { return begin_[i]; }
    const T& operator[](uint32 i) const noexcept { return begin_[i]; }
    T& front() noexcept { return *begin_; }
    const T& front() const noexcept { return *begin_; }
    T& back() noexcept { return end_[-1]; }
    const T& back() const noexcept { return end_[-1]; }

    uint32 size() const { return NumericCast<uint32>(end_ - begin_); }
    uint32 capacity() const { return NumericCast<uint32>(capacityEnd_ - begin_); }
    bool empty() const noexcept { return end_ == begin_; }

private:
    // A new block of `count` elements holding copies of [first, last) and,
    // when `extra` is given, a copy of it after them. On a throw nothing is
    // left allocated or constructed.
    static T* copyInto(uint32 count, const T* first, const T* last, const T* extra)
    {
        const uint32 bytes = SafeInteger(count) * sizeof(T);
        T* block = static_cast<T*>(taskAlloc(bytes));
        T* out = block;
        try {
            for (const T* p = first; p != last; ++p, ++out)
                new (static_cast<void*>(out)) T(*p);
            if (extra) {
                new (static_cast<void*>(out)) T(*extra);
                ++out;
            }
        } catch (...) {
            destroy(block, out, block);
            throw;
        }
        return block;
    }

    static void destroy(T* first, T* last, T* block) noexcept
    {
        for (T* p = first; p != last; ++p)
            p->~T();
        taskFree(block);
    }

    T* begin_;
    T* end_;
    T* capacityEnd_;
};

template <class T>
void swap(DLLVector<T>& a, DLLVector<T>& b) noexcept { a.swap(b); }

} // namespace qel
} // namespace vq
