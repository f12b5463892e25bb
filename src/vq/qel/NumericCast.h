#pragma once
// Range-guarded narrowing: a value that the destination type cannot hold
// throws OutOfRange (vq/qel/NumericCast line 67).
#include "vq/qel/Types.h"

#include <limits>
#include <type_traits>

namespace vq {
namespace qel {

namespace detail {
[[noreturn]] void throwNumericCastOutOfRange();

template <class To, class From>
constexpr bool fitsIn(From value) noexcept
{
    static_assert(std::is_integral<To>::value && std::is_integral<From>::value, "integers only");
    if constexpr (std::is_signed<From>::value == std::is_signed<To>::value) {
        return value >= std::numeric_limits<To>::min() && value <= std::numeric_limits<To>::max();
    } else if constexpr (std::is_signed<From>::value) {
        // signed to unsigned
        return value >= 0 && static_cast<std::make_unsigned_t<From>>(value) <= std::numeric_limits<To>::max();
    } else {
        // unsigned to signed
        return value <= static_cast<std::make_unsigned_t<To>>(std::numeric_limits<To>::max());
    }
}
} // namespace detail

// NumericCast<int32>(int64) and NumericCast<uint32>(uint64) are the forms in
// use; any integer pair works.
template <class To, class From>
To NumericCast(From value)
{
    if (!detail::fitsIn<To>(value))
        detail::throwNumericCastOutOfRange();
    return static_cast<To>(value);
}

} // namespace qel
} // namespace vq
