/*
 * Implements WString in the same way as String: each operation binds the three pointers into a
 * TextBlock<WChar>, which owns allocation and NUL-termination. This file adds ANSI conversion,
 * bounds-checked access, searching, substrings and insertion. The relational operators all go
 * through compareRangesNoCase and are case-insensitive, while equalsExactly compares code units.
 * Range errors throw OutOfRange stamped with kFile and a per-operation value.
 */
#include "vq/qel/WString.h"

#include "vq/qel/CompareNoCase.h"
#include "vq/qel/ScopedArray.h"
#include "vq/qel/String.h"
#include "vq/qel/detail/TextBlock.h"
#include "vq/qel/osdep/AnsiToWide.h"

#include <cstring>

namespace vq {
namespace qel {
namespace {

constexpr const char* kFile = "vq/qel/WString";
// Shared by both at overloads and by insertAfter.
constexpr int32 kLineAt = 118;
constexpr int32 kLineAppendPosition = 212;
constexpr int32 kLineSubstr = 305;

} // namespace

#define VQ_TEXT detail::TextBlock<WChar>{begin_, end_, capacityEnd_}

WString::WString() : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.constructText(nullptr);
}

WString::WString(std::nullptr_t) : WString() {}

WString::WString(const WChar* text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.constructText(text);
}

WString::WString(const WChar* first, const WChar* last) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.constructRange(first, last);
}

WString::WString(const WString& other) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.construct(other.begin_, other.length());
}

WString::WString(const char* text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    // A null pointer becomes the empty text so strlen never sees null; the conversion is then
    // skipped because the range is empty.
    const char* first = text ? text : "";
    constructFromAnsi(first, first + std::strlen(first));
}

WString::WString(const char* first, const char* last) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    constructFromAnsi(first, last);
}

WString::WString(const String& text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    constructFromAnsi(text.data(), text.data() + text.size());
}

WString::WString(uint32 count, WChar ch) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.constructFill(count, ch);
}

WString::WString(Concatenation, const WChar* a, uint32 aLength, const WChar* b, uint32 bLength)
    : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.concatenate(a, aLength, b, bLength);
}

WString::~WString()
{
    VQ_TEXT.destroy();
}

// An empty source is not converted.
void WString::constructFromAnsi(const char* first, const char* last)
{
    if (first == last) {
        VQ_TEXT.constructText(nullptr);
        return;
    }
    WChar* wideFirst = nullptr;
    WChar* wideLast = nullptr;
    // AnsiToWide returns a new[] buffer. ScopedArray deletes it after constructRange has copied it
    // into the task block, also when that copy throws.
    osdep::AnsiToWide(first, last, "", &wideFirst, &wideLast);
    ScopedArray<WChar> buffer(wideFirst);
    VQ_TEXT.constructRange(wideFirst, wideLast);
}

WString& WString::assign(const WChar* text)
{
    VQ_TEXT.assignText(text);
    return *this;
}

WString& WString::assign(const WString& other)
{
    VQ_TEXT.assign(other.begin_, other.length());
    return *this;
}

WString& WString::assign(const WChar* first, const WChar* last)
{
    VQ_TEXT.assignRange(first, last);
    return *this;
}

WString& WString::append(const WString& other, uint32 pos, uint32 count)
{
    VQ_TEXT.appendPart(other.begin_, other.length(), pos, count, kFile, kLineAppendPosition);
    return *this;
}

WString& WString::append(const WChar* text)
{
    VQ_TEXT.appendText(text);
    return *this;
}

WString& WString::append(const WChar* first, const WChar* last)
{
    VQ_TEXT.appendRange(first, last);
    return *this;
}

WString& WString::append(uint32 count, WChar ch)
{
    VQ_TEXT.appendFill(count, ch);
    return *this;
}

WChar* WString::at(uint32 i)
{
    // i equal to length() is refused even though the terminating NUL sits there.
    if (i >= length())
        throw stampAndCopy(exception::OutOfRange(), kFile, kLineAt);
    return begin_ + i;
}

const WChar* WString::at(uint32 i) const
{
    if (i >= length())
        throw stampAndCopy(exception::OutOfRange(), kFile, kLineAt);
    return begin_ + i;
}

uint32 WString::find(WChar ch, uint32 start) const
{
    const uint32 n = length();
    // Also covers the empty string, where every start is out of range.
    if (start >= n)
        return npos;
    for (const WChar* p = begin_ + start; p != end_; ++p)
        if (*p == ch)
            return NumericCast<uint32>(p - begin_);
    return npos;
}

uint32 WString::rfind(const WString& text, uint32 pos) const
{
    const uint32 n = length();
    const uint32 m = text.length();
    if (m > n)
        return npos;
    // An empty text matches at every index, so the clamped pos itself is the answer; with size 5
    // and the default npos it gives 5.
    if (m == 0)
        return n < pos ? n : pos;
    // Start at the last index where text still fits, or at pos if that is earlier. With size 10,
    // text length 3 and pos npos, k starts at 7 and scans down to 0.
    uint32 k = n - m < pos ? n - m : pos;
    for (;;) {
        if (std::memcmp(begin_ + k, text.begin_, static_cast<std::size_t>(m) * sizeof(WChar)) == 0)
            return k;
        // Tested before decrementing because k is unsigned and would wrap below 0.
        if (k == 0)
            return npos;
        --k;
    }
}

WString WString::substr(uint32 pos, uint32 count) const
{
    const uint32 n = length();
    // pos equal to n is allowed and yields an empty string.
    if (pos > n)
        throw stampAndCopy(exception::OutOfRange(), kFile, kLineSubstr);
    // With size 10, substr(4, 3) takes 3 characters, while substr(8, 5) takes only the remaining
    // 2.
    uint32 take = n - pos;
    // A count reaching past the end takes the rest; the sum is formed in 64
    // bits so a large count never overflows.
    if (count != npos && static_cast<uint64>(pos) + count <= n)
        take = count;
    return WString(begin_ + pos, begin_ + pos + take);
}

WString& WString::insertAfter(const WChar* text, int32 position)
{
    // Valid positions are 0 to length()-1, so nothing can be inserted before the first character.
    // For "abc", position 0 gives "aXbc" and position 2 appends.
    if (position < 0 || static_cast<uint32>(position) >= length())
        throw stampAndCopy(exception::OutOfRange(), kFile, kLineAt);
    const uint32 split = static_cast<uint32>(position) + 1;
    // Built in a separate string and swapped in. text may then point into this string's own block,
    // and this string stays unchanged if any step throws.
    WString result(begin_, begin_ + split);
    result.append(text);
    result.append(*this, split);
    swap(result);
    return *this;
}

bool WString::equalsExactly(const WString& other) const noexcept
{
    // Lengths are compared first so memcmp only runs over equal-sized texts.
    return length() == other.length()
        && std::memcmp(begin_, other.begin_, static_cast<std::size_t>(length()) * sizeof(WChar)) == 0;
}

void WString::swap(WString& other) noexcept
{
    VQ_TEXT.swap(detail::TextBlock<WChar>{other.begin_, other.end_, other.capacityEnd_});
}

WString operator+(const WString& a, const WString& b)
{
    return WString(WString::Concatenation(), a.begin_, a.length(), b.begin_, b.length());
}

WString operator+(const WString& a, const WChar* b)
{
    using Text = detail::TextBlock<WChar>;
    return WString(WString::Concatenation(), a.begin_, a.length(), Text::orEmpty(b), Text::lengthOf(b));
}

bool operator<(const WString& a, const WString& b)
{
    return compareRangesNoCase(a.data(), a.end(), b.data(), b.end()) < 0;
}

bool sortLess(const WString& a, const WString& b)
{
    return compareRangesNoCaseOrThrow(a.data(), a.end(), b.data(), b.end()) < 0;
}

bool operator==(const WString& a, const WString& b)
{
    return compareRangesNoCase(a.data(), a.end(), b.data(), b.end()) == 0;
}

bool operator!=(const WString& a, const WString& b)
{
    return !(a == b);
}

// The operators from here to the end are all defined through operator<, so they share its
// case-insensitive order.
bool operator>(const WString& a, const WString& b)
{
    return b < a;
}

bool operator<=(const WString& a, const WString& b)
{
    return !(b < a);
}

bool operator>=(const WString& a, const WString& b)
{
    return !(a < b);
}

#undef VQ_TEXT

} // namespace qel
} // namespace vq
