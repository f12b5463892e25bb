#pragma once
// Shared implementation of String and WString over their three pointers.
// Not part of the public interface.
#include "vq/qel/NumericCast.h"
#include "vq/qel/SafeInteger.h"
#include "vq/qel/TaskMemory.h"
#include "vq/qel/exception/Exceptions.h"

#include <cstring>
#include <new>
#include <utility>

namespace vq {
namespace qel {
namespace detail {

template <class Char>
struct TextBlock {
    Char*& begin;
    Char*& end;
    Char*& capacityEnd;

    // Bytes of `chars` characters, guarded.
    static uint32 bytesFor(uint32 chars)
    {
        SafeInteger bytes(chars);
        if (sizeof(Char) == 2)
            bytes.doubled();
        return bytes;
    }

    static uint32 lengthOf(const Char* text)
    {
        if (!text)
            return 0;
        const Char* p = text;
        while (*p)
            ++p;
        return NumericCast<uint32>(p - text);
    }

    // The text itself for a null pointer: the empty text.
    static const Char* orEmpty(const Char* text)
    {
        static const Char empty[1] = {Char(0)};
        return text ? text : empty;
    }

    static uint32 lengthOf(const Char* first, const Char* last) { return NumericCast<uint32>(last - first); }

    uint32 size() const { return static_cast<uint32>(end - begin); }
    uint32 capacity() const { return static_cast<uint32>(capacityEnd - begin); }

    bool insideBlock(const Char* p) const
    {
        // Compared as addresses: a pointer into another object is never inside.
        const auto address = reinterpret_cast<std::uintptr_t>(p);
        return address >= reinterpret_cast<std::uintptr_t>(begin)
            && address <= reinterpret_cast<std::uintptr_t>(capacityEnd);
    }

    // Exactly n + 1 characters; the capacity is n.
    void construct(const Char* text, uint32 n)
    {
        const uint32 chars = SafeInteger(n) + 1u;
        Char* block = static_cast<Char*>(taskAlloc(bytesFor(chars)));
        if (n)
            std::memcpy(block, text, static_cast<std::size_t>(n) * sizeof(Char));
        block[n] = Char(0);
        begin = block;
        end = capacityEnd = block + n;
    }

    void constructFill(uint32 n, Char ch)
    {
        const uint32 chars = SafeInteger(n) + 1u;
        Char* block = static_cast<Char*>(taskAlloc(bytesFor(chars)));
        for (uint32 i = 0; i < n; ++i)
            block[i] = ch;
        block[n] = Char(0);
        begin = block;
        end = capacityEnd = block + n;
    }

    // a followed by b in a block of exact size.
    void concatenate(const Char* a, uint32 aLength, const Char* b, uint32 bLength)
    {
        const uint32 total = SafeInteger(aLength) + bLength;
        const uint32 chars = SafeInteger(total) + 1u;
        Char* block = static_cast<Char*>(taskAlloc(bytesFor(chars)));
        if (aLength)
            std::memcpy(block, a, static_cast<std::size_t>(aLength) * sizeof(Char));
        if (bLength)
            std::memcpy(block + aLength, b, static_cast<std::size_t>(bLength) * sizeof(Char));
        block[total] = Char(0);
        begin = block;
        end = capacityEnd = block + total;
    }

    // Sets the block to exactly n + 1 characters, keeping its first
    // characters. Shrinking is best effort: a refused shrink keeps the block.
    void reshape(uint32 n)
    {
        const uint32 chars = SafeInteger(n) + 1u;
        const uint32 bytes = bytesFor(chars);
        const std::ptrdiff_t used = end - begin;
        Char* block;
        if (n < capacity()) {
            block = static_cast<Char*>(tryTaskRealloc(begin, bytes));
            if (!block)
                return;
        } else {
            block = static_cast<Char*>(taskRealloc(begin, bytes));
        }
        begin = block;
        end = block + (used < static_cast<std::ptrdiff_t>(n) ? used : static_cast<std::ptrdiff_t>(n));
        capacityEnd = block + n;
    }

    // The source may be this string's whole text, a part of its block, or
    // text outside it.
    void assign(const Char* text, uint32 n)
    {
        if (text == begin && n == size())
            return;
        const bool refit = capacity() < n || static_cast<uint64>(capacity()) > 2ull * n;
        if (insideBlock(text)) {
            // n never exceeds what the block holds: move the text to the front,
            // then shrink when the block is too large.
            std::memmove(begin, text, static_cast<std::size_t>(n) * sizeof(Char));
            end = begin + n;
            *end = Char(0);
            if (refit)
                reshape(n);
            return;
        }
        if (refit)
            reshape(n);
        if (n)
            std::memcpy(begin, text, static_cast<std::size_t>(n) * sizeof(Char));
        end = begin + n;
        *end = Char(0);
    }

    // Room for at least `length` characters: first twice that, else exactly.
    void growForAppend(uint32 length)
    {
        const std::ptrdiff_t used = end - begin;
        Char* block = nullptr;
        uint32 newCapacity = 0;
        try {
            SafeInteger doubled(length);
            doubled.doubled();
            newCapacity = doubled;
            const uint32 bytes = bytesFor(SafeInteger(newCapacity) + 1u);
            block = static_cast<Char*>(tryTaskRealloc(begin, bytes));
        } catch (const exception::OutOfRange&) {
            block = nullptr;
        }
        if (!block) {
            newCapacity = length;
            const uint32 bytes = bytesFor(SafeInteger(length) + 1u);
            block = static_cast<Char*>(taskRealloc(begin, bytes));
        }
        begin = block;
        end = block + used;
        capacityEnd = block + newCapacity;
    }

    void append(const Char* text, uint32 n)
    {
        const bool inside = insideBlock(text);
        const std::ptrdiff_t offset = inside ? text - begin : 0;
        if (static_cast<uint32>(capacityEnd - end) < n) {
            const uint32 length = SafeInteger(size()) + n;
            growForAppend(length);
            if (inside)
                text = begin + offset;
        }
        if (n)
            std::memmove(end, text, static_cast<std::size_t>(n) * sizeof(Char));
        end += n;
        *end = Char(0);
    }

    void appendFill(uint32 n, Char ch)
    {
        if (static_cast<uint32>(capacityEnd - end) < n) {
            const uint32 length = SafeInteger(size()) + n;
            growForAppend(length);
        }
        for (uint32 i = 0; i < n; ++i)
            end[i] = ch;
        end += n;
        *end = Char(0);
    }

    // The public forms shared by both strings: a null text is the empty text,
    // a range is measured guarded.
    void constructText(const Char* text) { construct(orEmpty(text), lengthOf(text)); }
    void constructRange(const Char* first, const Char* last) { construct(first, lengthOf(first, last)); }
    void assignText(const Char* text) { assign(orEmpty(text), lengthOf(text)); }
    void assignRange(const Char* first, const Char* last) { assign(first, lengthOf(first, last)); }
    void appendText(const Char* text)
    {
        if (text)
            append(text, lengthOf(text));
    }
    void appendRange(const Char* first, const Char* last) { append(first, lengthOf(first, last)); }

    // Up to `count` characters of [first, first + available) from `pos`; a
    // `pos` past the end throws OutOfRange stamped with the string's source.
    void appendPart(const Char* first, uint32 available, uint32 pos, uint32 count, const char* sourceFile,
                    int32 sourceLine)
    {
        if (pos > available)
            throw stampAndCopy(exception::OutOfRange(), sourceFile, sourceLine);
        append(first + pos, count < available - pos ? count : available - pos);
    }

    void swap(TextBlock other) noexcept
    {
        std::swap(begin, other.begin);
        std::swap(end, other.end);
        std::swap(capacityEnd, other.capacityEnd);
    }

    void destroy() noexcept
    {
        taskFree(begin);
        begin = end = capacityEnd = nullptr;
    }
};

} // namespace detail
} // namespace qel
} // namespace vq
