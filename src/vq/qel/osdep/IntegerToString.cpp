/*
 * Writes the digits of value from least significant up, filling a 33-character zeroed buffer from
 * its end toward the front, then copies the filled tail into the result; every failure throws
 * UnableToConvert.
 */
#include "vq/qel/osdep/IntegerToString.h"

#include "vq/qel/ScopedArray.h"
#include "vq/qel/exception/Exceptions.h"

namespace vq {
namespace qel {
namespace osdep {
namespace {

constexpr const char* kFile = "vq\\qel\\osdep\\IntegerToString";
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr uint32 kPositions = 32;

} // namespace

WString IntegerToString(uint32 value, uint32 base)
{
    // Checked before the loop, where value % 0 would be undefined.
    if (base == 0)
        throw stampAndCopy(exception::UnableToConvert(), kFile, 53);
    ScopedArray<WChar> buffer(new WChar[kPositions + 1]());
    uint32 position = kPositions; // the NUL stays at 32; digits fill 31 down to 0
    do {
        if (position == 0)
            throw stampAndCopy(exception::UnableToConvert(), kFile, 64);
        const uint32 remainder = value % base;
        // A base of 1 or above 36 fails here on the first digit, whatever the value.
        if (base < 2 || base > 36 || remainder >= base || remainder >= 36)
            throw stampAndCopy(exception::UnableToConvert(), kFile, 33);
        buffer[--position] = static_cast<WChar>(kDigits[remainder]);
        value /= base;
    } while (value != 0);
    // Example: 255 in base 16 puts 'F' at position 31 and 'F' at 30, so the result is the
    // characters from 30 up to 32, "FF".
    return WString(buffer.get() + position, buffer.get() + kPositions);
}

} // namespace osdep
} // namespace qel
} // namespace vq
