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

#define VQ_TEXT detail::TextBlock<char>{begin_, end_, capacityEnd_}

String::String() : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    constructFrom("", 0);
}

String::String(std::nullptr_t) : String() {}

String::String(const char* text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    constructFrom(text ? text : "", detail::TextBlock<char>::lengthOf(text));
}

String::String(const char* first, const char* last) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    constructFrom(first, NumericCast<uint32>(last - first));
}

String::String(const String& other) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    constructFrom(other.begin_, other.size());
}

String::String(const WChar* text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    const uint32 length = detail::TextBlock<WChar>::lengthOf(text);
    if (length == 0) {
        constructFrom("", 0);
        return;
    }
    char* first = nullptr;
    char* last = nullptr;
    osdep::WideToAnsi(text, text + length, "", &first, &last);
    ScopedArray<char> buffer(first);
    constructFrom(first, NumericCast<uint32>(last - first));
}

String::String(const WString& text) : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    if (text.empty()) {
        constructFrom("", 0);
        return;
    }
    char* first = nullptr;
    char* last = nullptr;
    osdep::WideToAnsi(text.data(), text.end(), "", &first, &last);
    ScopedArray<char> buffer(first);
    constructFrom(first, NumericCast<uint32>(last - first));
}

String::~String()
{
    VQ_TEXT.destroy();
}

void String::constructFrom(const char* text, uint32 length)
{
    VQ_TEXT.construct(text, length);
}

void String::assignRange(const char* text, uint32 length)
{
    VQ_TEXT.assign(text, length);
}

void String::appendRange(const char* text, uint32 length)
{
    VQ_TEXT.append(text, length);
}

void String::appendFill(uint32 count, char ch)
{
    VQ_TEXT.appendFill(count, ch);
}

void String::growForAppend(uint32 length)
{
    VQ_TEXT.growForAppend(length);
}

String& String::assign(const char* text)
{
    if (!text)
        text = "";
    assignRange(text, detail::TextBlock<char>::lengthOf(text));
    return *this;
}

String& String::assign(const String& other)
{
    assignRange(other.begin_, other.size());
    return *this;
}

String& String::assign(const char* first, const char* last)
{
    assignRange(first, NumericCast<uint32>(last - first));
    return *this;
}

String& String::append(const String& other, uint32 pos, uint32 count)
{
    const uint32 available = other.size();
    if (pos > available)
        throw stampAndCopy(exception::OutOfRange(), kFile, kLineAppendPosition);
    const uint32 n = count < available - pos ? count : available - pos;
    appendRange(other.begin_ + pos, n);
    return *this;
}

String& String::append(const char* text)
{
    if (text)
        appendRange(text, detail::TextBlock<char>::lengthOf(text));
    return *this;
}

String& String::append(const char* first, const char* last)
{
    appendRange(first, NumericCast<uint32>(last - first));
    return *this;
}

String& String::append(uint32 count, char ch)
{
    appendFill(count, ch);
    return *this;
}

void String::swap(String& other) noexcept
{
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capacityEnd_, other.capacityEnd_);
}

String::String(Concatenation, const char* a, uint32 aLength, const char* b, uint32 bLength)
    : begin_(nullptr), end_(nullptr), capacityEnd_(nullptr)
{
    VQ_TEXT.concatenate(a, aLength, b, bLength);
}

String operator+(const String& a, const String& b)
{
    return String(String::Concatenation(), a.begin_, a.size(), b.begin_, b.size());
}

String operator+(const String& a, const char* b)
{
    return String(String::Concatenation(), a.begin_, a.size(), b ? b : "", detail::TextBlock<char>::lengthOf(b));
}

bool operator==(const String& a, const String& b) noexcept
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool operator!=(const String& a, const String& b) noexcept
{
    return !(a == b);
}

bool operator==(const String& a, const char* b) noexcept
{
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
