#pragma once
// The library's narrow string: ANSI text (the process code page) on the task
// allocator, always NUL-terminated, so another module may free it.
#include "vq/qel/Types.h"

#include <cstddef>

namespace vq {
namespace qel {

class WString;

class String {
public:
    // The empty string: a one-character block holding NUL.
    String();
    String(std::nullptr_t);
    // A null text gives the empty string.
    String(const char* text);
    String(const char* first, const char* last);
    String(const String& other);
    // Converted to ANSI (WideToAnsi, code page ""); null gives the empty
    // string. A refused conversion throws osdep::WinError.
    explicit String(const WChar* text);
    explicit String(const WString& text);
    ~String();

    String& operator=(const String& other) { return assign(other); }
    String& operator=(const char* text) { return assign(text); }

    // Replaces the text; null counts as the empty text. The source may lie
    // inside this string's own block.
    String& assign(const char* text);
    String& assign(const String& other);
    String& assign(const char* first, const char* last);

    // Appends up to `count` characters of `other` from `pos` (npos: the rest).
    // A `pos` past the end of `other` throws OutOfRange.
    String& append(const String& other, uint32 pos = 0, uint32 count = npos);
    String& append(const char* text);
    String& append(const char* first, const char* last);
    String& append(uint32 count, char ch);
    String& operator+=(const String& other) { return append(other); }
    String& operator+=(const char* text) { return append(text); }
    String& operator+=(char ch) { return append(1, ch); }

    const char* data() const noexcept { return begin_; }
    const char* c_str() const noexcept { return begin_; }
    const char* begin() const noexcept { return begin_; }
    const char* end() const noexcept { return end_; }
    int32 length() const noexcept { return static_cast<int32>(end_ - begin_); }
    uint32 size() const noexcept { return static_cast<uint32>(end_ - begin_); }
    uint32 capacity() const noexcept { return static_cast<uint32>(capacityEnd_ - begin_); }
    bool empty() const noexcept { return end_ == begin_; }

    void swap(String& other) noexcept;

private:
    struct Concatenation {};
    // a followed by b in a block of exact size.
    String(Concatenation, const char* a, uint32 aLength, const char* b, uint32 bLength);

    void constructFromWide(const WChar* first, const WChar* last);

    char* begin_;
    char* end_;
    char* capacityEnd_;

    friend String operator+(const String& a, const String& b);
    friend String operator+(const String& a, const char* b);
};

// a followed by b, of exact capacity.
String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);

// Exact (byte-wise) equality of narrow texts.
bool operator==(const String& a, const String& b) noexcept;
bool operator!=(const String& a, const String& b) noexcept;
bool operator==(const String& a, const char* b) noexcept;
bool operator!=(const String& a, const char* b) noexcept;

inline void swap(String& a, String& b) noexcept { a.swap(b); }

} // namespace qel
} // namespace vq
