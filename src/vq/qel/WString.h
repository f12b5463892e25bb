#pragma once
// The library's wide string: UTF-16 text on the task allocator, always
// NUL-terminated, so another module may free it. Wide strings order and
// compare case-insensitively in the user's locale.
#include "vq/qel/Types.h"

#include <cstddef>

namespace vq {
namespace qel {

class String;

class WString {
public:
    static constexpr uint32 npos = 0xFFFFFFFFu;

    // The empty string: a one-character block holding NUL.
    WString();
    WString(std::nullptr_t);
    // A null text gives the empty string.
    WString(const WChar* text);
    WString(const WChar* first, const WChar* last);
    WString(const WString& other);
    // ANSI text converted (AnsiToWide, code page ""); null gives the empty
    // string. A refused conversion throws osdep::WinError.
    explicit WString(const char* text);
    WString(const char* first, const char* last);
    explicit WString(const String& text);
    // `count` copies of `ch`.
    WString(uint32 count, WChar ch);
    ~WString();

    WString& operator=(const WString& other) { return assign(other); }
    WString& operator=(const WChar* text) { return assign(text); }

    // Replaces the text; null counts as the empty text. The source may lie
    // inside this string's own block.
    WString& assign(const WChar* text);
    WString& assign(const WString& other);
    WString& assign(const WChar* first, const WChar* last);

    // Appends up to `count` characters of `other` from `pos` (npos: the rest).
    // A `pos` past the end of `other` throws OutOfRange.
    WString& append(const WString& other, uint32 pos = 0, uint32 count = npos);
    WString& append(const WChar* text);
    WString& append(const WChar* first, const WChar* last);
    // `count` copies of `ch`.
    WString& append(uint32 count, WChar ch);
    // Inserts `text` after the character at `position`; a position outside
    // the text throws OutOfRange.
    WString& insertAfter(const WChar* text, int32 position);
    WString& operator+=(const WString& other) { return append(other); }
    WString& operator+=(const WChar* text) { return append(text); }
    WString& operator+=(WChar ch) { return append(1, ch); }

    const WChar* data() const noexcept { return begin_; }
    const WChar* c_str() const noexcept { return begin_; }
    const WChar* begin() const noexcept { return begin_; }
    const WChar* end() const noexcept { return end_; }
    // Pointer to character i; i must be below size() (else OutOfRange).
    WChar* at(uint32 i);
    const WChar* at(uint32 i) const;
    WChar operator[](uint32 i) const noexcept { return begin_[i]; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - begin_); }
    uint32 length() const noexcept { return static_cast<uint32>(end_ - begin_); }
    uint32 capacity() const noexcept { return static_cast<uint32>(capacityEnd_ - begin_); }
    bool empty() const noexcept { return end_ == begin_; }

    // Index of the first `ch` at or after `start`; npos when none or when
    // `start` >= size().
    uint32 find(WChar ch, uint32 start = 0) const;
    // Index of the last occurrence of `text` starting at or before `pos`; npos
    // when none. An empty `text` gives min(size, pos).
    uint32 rfind(const WString& text, uint32 pos = npos) const;
    // The characters from `pos`: `count` of them, or the rest when `count` is
    // npos or reaches past the end. A `pos` past the end throws OutOfRange.
    WString substr(uint32 pos = 0, uint32 count = npos) const;

    // Exact (code-unit) equality, for callers that need it; operator== is the
    // case-insensitive one.
    bool equalsExactly(const WString& other) const noexcept;

    void swap(WString& other) noexcept;

private:
    struct Concatenation {};
    // a followed by b in a block of exact size.
    WString(Concatenation, const WChar* a, uint32 aLength, const WChar* b, uint32 bLength);

    void constructFromAnsi(const char* first, const char* last);

    WChar* begin_;
    WChar* end_;
    WChar* capacityEnd_;

    friend WString operator+(const WString& a, const WString& b);
    friend WString operator+(const WString& a, const WChar* b);
};

// a followed by b, of exact capacity.
WString operator+(const WString& a, const WString& b);
WString operator+(const WString& a, const WChar* b);

// Case-insensitive in the user's locale (compareRangesNoCase): less when the
// comparison is negative, equal when it is 0. A strict weak order.
bool operator<(const WString& a, const WString& b);
bool operator==(const WString& a, const WString& b);
bool operator!=(const WString& a, const WString& b);
bool operator>(const WString& a, const WString& b);
bool operator<=(const WString& a, const WString& b);
bool operator>=(const WString& a, const WString& b);
// operator< for sorts: a failed platform comparison throws its error instead
// of counting as equal (compareRangesNoCaseOrThrow).
bool sortLess(const WString& a, const WString& b);

inline void swap(WString& a, WString& b) noexcept { a.swap(b); }

} // namespace qel
} // namespace vq
