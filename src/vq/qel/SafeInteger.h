#pragma once
// An unsigned 32-bit size whose arithmetic throws OutOfRange instead of
// wrapping. On a throw the value is unchanged.
#include "vq/qel/Types.h"

#include <type_traits>

namespace vq {
namespace qel {

class SafeInteger {
public:
    SafeInteger(uint32 value) noexcept : value_(value) {}

    operator uint32() const noexcept { return value_; }
    uint32 value() const noexcept { return value_; }

    // Above 0xFFFFFFFF throws OutOfRange (vq/qel/SafeInteger line 160).
    SafeInteger& operator*=(uint32 factor);
    // Above 0xFFFFFFFF throws OutOfRange (vq/qel/SafeInteger line 122).
    SafeInteger& operator+=(uint32 addend);
    // Any other integer operand: a negative one or one beyond 32 bits throws
    // as an overflow would, instead of being wrapped into a uint32 first.
    template <class I, class = std::enable_if_t<std::is_integral<I>::value && !std::is_same<I, uint32>::value>>
    SafeInteger& operator*=(I factor);
    template <class I, class = std::enable_if_t<std::is_integral<I>::value && !std::is_same<I, uint32>::value>>
    SafeInteger& operator+=(I addend);
    // A value with its top bit set throws OutOfRange (vq/qel/SafeInteger line 191).
    SafeInteger& doubled();

    // The byte count of `count` wide characters.
    static SafeInteger bytesForWide(uint32 count);

private:
    uint32 value_;
};

namespace detail {
// An operand beyond 32 bits (or negative) can only overflow.
uint32 safeIntegerOperand(uint64 operand, int32 line);
uint32 safeIntegerOperand(int64 operand, int32 line);
} // namespace detail

namespace detail {
template <class I>
uint32 safeIntegerOperand(I operand, int32 line)
{
    using Wide = std::conditional_t<std::is_signed<I>::value, int64, uint64>;
    return safeIntegerOperand(static_cast<Wide>(operand), line);
}
} // namespace detail

template <class I, class>
SafeInteger& SafeInteger::operator*=(I factor)
{
    return *this *= detail::safeIntegerOperand(factor, 160);
}

template <class I, class>
SafeInteger& SafeInteger::operator+=(I addend)
{
    return *this += detail::safeIntegerOperand(addend, 122);
}

// value * factor and value + addend, guarded, in either order and with a
// SafeInteger on both sides; the operand may be any integer (sizeof(T)
// included). Without these the built-in operators on the uint32 conversion
// would be chosen and wrap.
template <class I, class = std::enable_if_t<std::is_integral<I>::value>>
SafeInteger operator*(SafeInteger value, I factor)
{
    return value *= detail::safeIntegerOperand(factor, 160);
}
template <class I, class = std::enable_if_t<std::is_integral<I>::value>>
SafeInteger operator*(I factor, SafeInteger value)
{
    return value *= detail::safeIntegerOperand(factor, 160);
}
inline SafeInteger operator*(SafeInteger value, SafeInteger factor) { return value *= factor.value(); }

template <class I, class = std::enable_if_t<std::is_integral<I>::value>>
SafeInteger operator+(SafeInteger value, I addend)
{
    return value += detail::safeIntegerOperand(addend, 122);
}
template <class I, class = std::enable_if_t<std::is_integral<I>::value>>
SafeInteger operator+(I addend, SafeInteger value)
{
    return value += detail::safeIntegerOperand(addend, 122);
}
inline SafeInteger operator+(SafeInteger value, SafeInteger addend) { return value += addend.value(); }

} // namespace qel
} // namespace vq
