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

// value * factor and value + addend, guarded; the operand may be any integer
// (sizeof(T) included), a value beyond 32 bits throws as an overflow would.
template <class I, class = std::enable_if_t<std::is_integral<I>::value>>
SafeInteger operator*(SafeInteger value, I factor)
{
    using Wide = std::conditional_t<std::is_signed<I>::value, int64, uint64>;
    return value *= detail::safeIntegerOperand(static_cast<Wide>(factor), 160);
}
template <class I, class = std::enable_if_t<std::is_integral<I>::value>>
SafeInteger operator+(SafeInteger value, I addend)
{
    using Wide = std::conditional_t<std::is_signed<I>::value, int64, uint64>;
    return value += detail::safeIntegerOperand(static_cast<Wide>(addend), 122);
}

} // namespace qel
} // namespace vq
