/*
 * Implements String by binding its three pointers into a TextBlock<char> for each operation.
 * TextBlock holds the allocation, growth and NUL-termination. This file only picks the form:
 * null-terminated or ranged text, ANSI conversion from wide text, or exact concatenation. Each
 * constructor first nulls the pointers, so TextBlock never sees a stale block.
 */
#include "vq/qel/String.h"

#include "vq/qel/ScopedArray.h"
#include "vq/qel/WString.h"
#include "vq/qel/detail/TextBlock.h"
#include "vq/qel/osdep/WideToAnsi.h"

#include <cstring>

namespace vq {
namespace qel {
namespace {

constexpr const char* kFile = "vq/qel/String";
constexpr int32 kLineAppendPosition = 212;

} // namespace

// A temporary view that refers to this object's own pointers, so whatever TextBlock writes through
// it updates the String itself.
#define VQ_TEXT detail::TextBlock<char>{begin_, end_, capacityEnd_}

String::String() : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.constructText(nullptr);
}

String::String(std::nullptr_t) : String() {}

String::String(const char* text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.constructText(text);
}

String::String(const char* first, const char* last) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.constructRange(first, last);
}

String::String(const String& other) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    // Copies exactly size() characters, so the copy's capacity equals its length whatever the
    // source's capacity was.
    VQ_TEXT.construct(other.begin_, other.size());
}

String::String(const WChar* text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    constructFromWide(text, text + detail::TextBlock<WChar>::lengthOf(text));
}

String::String(const WString& text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    constructFromWide(text.data(), text.end());
}

String::String(Concatenation, const char* a, uint32 aLength, const char* b, uint32 bLength)
    : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.concatenate(a, aLength, b, bLength);
}

String::~String()
{
    VQ_TEXT.destroy();
}

// An empty source is not converted.
void String::constructFromWide(const WChar* first, const WChar* last)
{
    if (first == last) {
        VQ_TEXT.constructText(nullptr);
        return;
    }
    char* narrowFirst = nullptr;
    char* narrowLast = nullptr;
    // WideToAnsi hands back a new[] buffer through narrowFirst and narrowLast. The ScopedArray
    // deletes it once its characters are copied into the task-allocated block, including when that
    // copy throws.
    osdep::WideToAnsi(first, last, "", &narrowFirst, &narrowLast);
    ScopedArray<char> buffer(narrowFirst);
    VQ_TEXT.constructRange(narrowFirst, narrowLast);
}

String& String::assign(const char* text)
{
    VQ_TEXT.assignText(text);
    return *this;
}

String& String::assign(const String& other)
{
    // Passing other's begin_ and size lets TextBlock recognise self-assignment and text lying
    // inside this block.
    VQ_TEXT.assign(other.begin_, other.size());
    return *this;
}

String& String::assign(const char* first, const char* last)
{
    VQ_TEXT.assignRange(first, last);
    return *this;
}

String& String::append(const String& other, uint32 pos, uint32 count)
{
    // A pos past other's end throws OutOfRange stamped with this file's kFile and
    // kLineAppendPosition.
    VQ_TEXT.appendPart(other.begin_, other.size(), pos, count, kFile, kLineAppendPosition);
    return *this;
}

String& String::append(const char* text)
{
    VQ_TEXT.appendText(text);
    return *this;
}

String& String::append(const char* first, const char* last)
{
    VQ_TEXT.appendRange(first, last);
    return *this;
}

String& String::append(uint32 count, char ch)
{
    VQ_TEXT.appendFill(count, ch);
    return *this;
}

void String::swap(String& other) noexcept
{
    // Only the pointers are exchanged; neither block is copied or freed.
    VQ_TEXT.swap(detail::TextBlock<char>{other.begin_, other.end_, other.capacityEnd_});
}

String operator+(const String& a, const String& b)
{
    return String(String::Concatenation(), a.begin_, a.size(), b.begin_, b.size());
}

String operator+(const String& a, const char* b)
{
    using Text = detail::TextBlock<char>;
    // orEmpty and lengthOf make a null b act as empty text, so s + nullptr gives a copy of s.
    return String(String::Concatenation(), a.begin_, a.size(), Text::orEmpty(b), Text::lengthOf(b));
}

bool operator==(const String& a, const String& b) noexcept
{
    // Comparing sizes first means memcmp never reads past the shorter text. Embedded NULs take
    // part in the comparison.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool operator!=(const String& a, const String& b) noexcept
{
    return !(a == b);
}

bool operator==(const String& a, const char* b) noexcept
{
    // A null b therefore equals only an empty String.
    const char* text = b ? b : "";
    const std::size_t length = std::strlen(text);
    return length == a.size() && std::memcmp(a.data(), text, length) == 0;
}

bool operator!=(const String& a, const char* b) noexcept
{
    return !(a == b);
}

#undef VQ_TEXT

} // namespace qel
} // namespace vq
