/*
 * Overflow checks for SafeInteger. Each operation tests its result against the 32-bit range before
 * storing it. On failure it throws an OutOfRange stamped with kFile and a per-operation value, so
 * value_ is never written on a throw.
 */
#include "vq/qel/SafeInteger.h"

#include "vq/qel/exception/Exceptions.h"

namespace vq {
namespace qel {
namespace {

constexpr const char* kFile = "vq/qel/SafeInteger";
constexpr int32 kLineAdd = 122;
// The header's template operators pass 160 and 122 as literals, so these values must be changed
// together with them.
constexpr int32 kLineMultiply = 160;
constexpr int32 kLineDouble = 191;

[[noreturn]] void overflow(int32 line)
{
    throw stampAndCopy(exception::OutOfRange(), kFile, line);
}

} // namespace

SafeInteger& SafeInteger::operator*=(uint32 factor)
{
    // Widening to 64 bits first keeps the product from wrapping: 0x10000 * 0x10000 is 0x100000000,
    // which is above the limit and throws.
    const uint64 product = static_cast<uint64>(value_) * factor;
    if (product > 0xFFFFFFFFu)
        overflow(kLineMultiply);
    value_ = static_cast<uint32>(product);
    return *this;
}

SafeInteger& SafeInteger::operator+=(uint32 addend)
{
    // Comparing against the room left avoids forming a sum that could wrap. With value_
    // 0xFFFFFFF0, an addend of 0x10 throws while 0xF fits.
    if (addend > 0xFFFFFFFFu - value_)
        overflow(kLineAdd);
    value_ += addend;
    return *this;
}

SafeInteger& SafeInteger::doubled()
{
    if (value_ & 0x80000000u)
        overflow(kLineDouble);
    value_ *= 2;
    return *this;
}

SafeInteger SafeInteger::bytesForWide(uint32 count)
{
    return SafeInteger(count).doubled();
}

namespace detail {

uint32 safeIntegerOperand(uint64 operand, int32 line)
{
    if (operand > 0xFFFFFFFFu)
        overflow(line);
    return static_cast<uint32>(operand);
}

uint32 safeIntegerOperand(int64 operand, int32 line)
{
    // Catches negative operands, which a plain conversion to uint32 would turn into huge values.
    if (operand < 0 || operand > 0xFFFFFFFF)
        overflow(line);
    return static_cast<uint32>(operand);
}

} // namespace detail
} // namespace qel
} // namespace vq
