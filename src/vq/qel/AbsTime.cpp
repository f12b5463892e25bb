/*
 * Implements a signed 128-bit two's complement number, kept as a signed high `seconds` word and an
 * unsigned low `fraction` word and read as 64.64 fixed point, and builds time on top of it.
 * Arithmetic widens both words to one unsigned __int128, works modulo 2^128 and splits the result
 * back; signed multiply and divide work on magnitudes and then restore the sign. Times come in
 * from the system clock or FILETIME ticks through doubles. They go out as integer unit counts:
 * convertUnits scales by a unit table, then roundToInteger rounds and range-checks into an int64.
 * Errors go through an optional int32 pointer, in which the first negative code stays.
 */
#include "vq/qel/AbsTime.h"

#include "vq/qel/osdep/CriticalSection.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace vq {
namespace qel {

osdep::CriticalSection timeLock;

// Both constants are the Int128 extremes. INT64_MIN with a zero fraction sorts below every value,
// and INT64_MAX with all fraction bits set sorts above every value, which is why fromDouble
// saturates to them.
const AbsTime AbsTime::noTime(INT64_MIN, 0);
const AbsTime AbsTime::maximum(INT64_MAX, 0xFFFFFFFFFFFFFFFFull);

namespace {

using u128 = unsigned __int128;

constexpr u128 kSignBit = static_cast<u128>(1) << 127;

u128 toWide(const Int128& v)
{
    // The cast through uint64 keeps the two's complement bits of `seconds`, so -0.5 (seconds -1,
    // fraction 2^63) becomes 2^128 - 2^63.
    return (static_cast<u128>(static_cast<uint64>(v.seconds)) << 64) | v.fraction;
}

Int128 fromWide(u128 v)
{
    return Int128(static_cast<int64>(static_cast<uint64>(v >> 64)), static_cast<uint64>(v));
}

u128 magnitude(const Int128& v)
{
    const u128 w = toWide(v);
    // For the smallest value, 2^127 as unsigned is its own negation, and that is still the right
    // magnitude.
    return v.isNegative() ? static_cast<u128>(0) - w : w;
}

void recordError(int32* error, int32 code)
{
    // Codes are negative, so once one is stored, later errors leave it alone; a null pointer drops
    // every error.
    if (error && *error >= 0)
        *error = code;
}

// The unsigned 64.64 product: bits 64..191 of the 256-bit product plus its
// bit 63. `lost` tells whether anything above bit 191 was set or the rounding
// carried out of the 128 bits.
u128 multiplyWide(u128 a, u128 b, bool& lost)
{
    // Schoolbook product of two 128-bit numbers built from four 64x64 partial products. Each
    // partial product fits an unsigned __int128, and the sums in `mid` and `mid2` add at most four
    // values below 2^64, so neither can overflow.
    const uint64 a0 = static_cast<uint64>(a), a1 = static_cast<uint64>(a >> 64);
    const uint64 b0 = static_cast<uint64>(b), b1 = static_cast<uint64>(b >> 64);
    const u128 p00 = static_cast<u128>(a0) * b0;
    const u128 p01 = static_cast<u128>(a0) * b1;
    const u128 p10 = static_cast<u128>(a1) * b0;
    const u128 p11 = static_cast<u128>(a1) * b1;

    const uint64 r0 = static_cast<uint64>(p00);
    const u128 mid = (p00 >> 64) + static_cast<uint64>(p01) + static_cast<uint64>(p10);
    const uint64 r1 = static_cast<uint64>(mid);
    const u128 mid2 = (p01 >> 64) + (p10 >> 64) + static_cast<uint64>(p11) + (mid >> 64);
    const uint64 r2 = static_cast<uint64>(mid2);
    const uint64 r3 = static_cast<uint64>(p11 >> 64) + static_cast<uint64>(mid2 >> 64);

    // Dropping the low 64 bits removes the doubled 2^64 scale of two 64.64 factors, and bit 63 of
    // r0 rounds half up. Example: 1.5 x 1.5, each 3 x 2^63, gives 9 x 2^126, which shifted down by
    // 64 is 9 x 2^62, that is 2.25.
    u128 result = (static_cast<u128>(r2) << 64) | r1;
    lost = r3 != 0;
    if (r0 >> 63) {
        ++result;
        if (result == 0)
            lost = true;
    }
    return result;
}

// floor(a x 2^64 / b) modulo 2^128 by restoring division over the 192-bit dividend.
u128 divideWide(u128 a, u128 b)
{
    // Long division one bit at a time. Only bits 191..64 of the dividend come from `a`, because
    // the low 64 bits of a x 2^64 are zero. Example: 3.0 / 2.0 gives floor(3 x 2^128 / 2^65) = 3 x
    // 2^63, which is 1.5.
    u128 quotient = 0;
    u128 rest = 0;
    for (int bit = 191; bit >= 0; --bit) {
        const unsigned next = bit >= 64 ? static_cast<unsigned>((a >> (bit - 64)) & 1) : 0u;
        // If the remainder's top bit is set, the shift pushes it past 128 bits, so the true
        // remainder is at least 2^128 and therefore greater than b. It is below 2b, so a single
        // modular subtraction of b still leaves the exact remainder.
        const bool carry = (rest & kSignBit) != 0;
        rest = (rest << 1) | next;
        quotient <<= 1;
        if (carry || rest >= b) {
            rest -= b;
            quotient |= 1;
        }
    }
    return quotient;
}

struct UnitFactor {
    uint32 unit;
    int64 factor;
    bool perSecond; // units per second, else seconds per unit
};

// Looked up by unit code; entry 7 is the second, which convertUnits falls back to. A per-second
// factor counts units in one second, and the other factors count seconds in one unit.
constexpr UnitFactor kUnits[] = {
    {AbsTime::unitAttosecond, 1000000000000000000LL, true},
    {AbsTime::unitFemtosecond, 1000000000000000LL, true},
    {AbsTime::unitPicosecond, 1000000000000LL, true},
    {AbsTime::unitNanosecond, 1000000000LL, true},
    {AbsTime::unit100Nanoseconds, 10000000LL, true},
    {AbsTime::unitMicrosecond, 1000000LL, true},
    {AbsTime::unitMillisecond, 1000LL, true},
    {AbsTime::unitSecond, 1LL, true},
    {AbsTime::unitMinute, 60LL, false},
    {AbsTime::unitHour, 3600LL, false},
    {AbsTime::unitDay, 86400LL, false},
};

} // namespace

// --- Int128 ------------------------------------------------------------------

bool operator==(const Int128& a, const Int128& b) { return a.seconds == b.seconds && a.fraction == b.fraction; }
bool operator!=(const Int128& a, const Int128& b) { return !(a == b); }
bool operator<(const Int128& a, const Int128& b)
{
    // The high word compares as signed and the fraction as unsigned, which gives the order of the
    // whole 128-bit value: -0.5 (seconds -1) sorts below 0.25 (seconds 0).
    return a.seconds < b.seconds || (a.seconds == b.seconds && a.fraction < b.fraction);
}
bool operator>(const Int128& a, const Int128& b) { return b < a; }
bool operator<=(const Int128& a, const Int128& b) { return !(b < a); }
bool operator>=(const Int128& a, const Int128& b) { return !(a < b); }

void Int128::shift(Int128& value, int32 count, bool fill)
{
    if (count == 0)
        return;
    const u128 w = toWide(value);
    if (count > 0) {
        // The mask sets the top `count` bits that the logical shift cleared, which makes it an
        // arithmetic shift. Example: -1.0 shifted by 1 gives seconds -1, fraction 2^63, that is
        // -0.5.
        const bool ones = fill && value.isNegative();
        if (count >= 128) {
            value = ones ? fromWide(~static_cast<u128>(0)) : Int128();
            return;
        }
        u128 r = w >> count;
        if (ones)
            r |= ~static_cast<u128>(0) << (128 - count);
        value = fromWide(r);
        return;
    }
    // Negated in 64 bits so that a count of INT32_MIN cannot overflow; left shifts never fill.
    const int64 left = -static_cast<int64>(count);
    value = left >= 128 ? Int128() : fromWide(w << left);
}

// Negation, addition and subtraction all wrap modulo 2^128 and report no overflow.
void Int128::negate(Int128& value) { value = fromWide(static_cast<u128>(0) - toWide(value)); }

Int128 Int128::add(const Int128& a, const Int128& b) { return fromWide(toWide(a) + toWide(b)); }

Int128 Int128::subtract(const Int128& a, const Int128& b) { return fromWide(toWide(a) - toWide(b)); }

bool Int128::multiplyUnsigned(Int128& a, const Int128& b)
{
    bool lost = false;
    a = fromWide(multiplyWide(toWide(a), toWide(b), lost));
    return !lost;
}

bool Int128::multiply(Int128& a, const Int128& b)
{
    // The sign comes from the operands' signs; the product is taken on magnitudes, so the rounding
    // acts on the magnitude before the sign is applied.
    const bool negative = a.isNegative() != b.isNegative();
    bool lost = false;
    const u128 m = multiplyWide(magnitude(a), magnitude(b), lost);
    // The magnitude of a negative result may reach 2^127, of a positive one not.
    const bool fits = !lost && (negative ? m <= kSignBit : m < kSignBit);
    a = fromWide(negative ? static_cast<u128>(0) - m : m);
    return fits;
}

bool Int128::divideUnsigned(Int128& a, const Int128& b)
{
    const u128 divisor = toWide(b);
    if (divisor == 0) {
        a = Int128();
        return false;
    }
    a = fromWide(divideWide(toWide(a), divisor));
    return true;
}

bool Int128::divide(Int128& a, const Int128& b)
{
    // Divides the magnitudes and negates the quotient when the signs differ, so the result is cut
    // toward zero, and a quotient below 2^-64 becomes 0.
    const u128 divisor = magnitude(b);
    if (divisor == 0) {
        a = Int128();
        return false;
    }
    const bool negative = a.isNegative() != b.isNegative();
    const u128 q = divideWide(magnitude(a), divisor);
    a = fromWide(negative ? static_cast<u128>(0) - q : q);
    return true;
}

Int128 Int128::fromDouble(double x)
{
    uint64 bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    // Splits the IEEE 754 double into sign, 11-bit biased exponent and 52-bit mantissa; exponent
    // 2047 means infinity or NaN.
    const bool negative = (bits >> 63) != 0;
    const int32 exponent = static_cast<int32>((bits >> 52) & 0x7FF);
    const uint64 mantissa = bits & ((1ull << 52) - 1);
    if (exponent == 2047)
        return negative ? AbsTime::noTime : AbsTime::maximum;
    if (exponent == 0 && mantissa == 0)
        return Int128();
    // Normal numbers get the hidden bit, and subnormals use exponent 1 without it. The value is
    // significand x 2^(exponent-1075), and scaling by 2^64 for 64.64 makes the shift exponent -
    // 1011. Example: 1.5 has exponent 1023 and significand 3 x 2^51, so left = 12 and the result
    // is 3 x 2^63: seconds 1, fraction 2^63.
    const uint64 significand = exponent ? (mantissa | (1ull << 52)) : mantissa;
    const int32 left = (exponent ? exponent : 1) - 1011;
    // 2^63 s and more do not fit the 64.64 form.
    if (left >= 75)
        return negative ? AbsTime::noTime : AbsTime::maximum;
    Int128 value(0, significand);
    // A negative `left` shifts right and drops the bits below 2^-64, and a shift of 128 or more
    // gives 0. Negating only afterwards makes negative inputs cut toward zero as well.
    shift(value, -left, false);
    if (negative)
        negate(value);
    return value;
}

double Int128::toDouble(const Int128& value)
{
    // Each 32-bit chunk of the magnitude converts exactly and is scaled by its place, from bits
    // 0..31 at 2^-64 up to bits 96..127 at 2^32. Example: a fraction of 2^63 puts 2^31 in chunk 1,
    // and 2^31 x 2^-32 = 0.5.
    static constexpr double kFactors[4] = {0x1p-64, 0x1p-32, 1.0, 0x1p32};
    const u128 m = magnitude(value);
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += static_cast<double>(static_cast<uint32>(m >> (32 * i))) * kFactors[i];
    return value.isNegative() ? -sum : sum;
}

bool Int128::isBelowOne(double x)
{
    // True only when x lies below 1 by more than DBL_EPSILON scaled by max(1, |x|). A value that
    // rounded to 1.0, or lies within that distance of it, counts as not below one.
    return x < 1.0 && std::fabs(x - 1.0) > std::max(1.0, std::fabs(x)) * DBL_EPSILON;
}

void Int128::roundToInteger(int32 mode, const Int128& max, const Int128& min, Int128& value, int32* error)
{
    const Int128 one(1, 0);
    const Int128 half(0, 0x8000000000000000ull);
    const bool negative = value.isNegative();
    Int128 f;
    // Splits the value into its integer part, cut toward zero, and the magnitude f of the part cut
    // off. For a negative value with a fraction, f = 1 - fraction, and adding f moves the value
    // up: -1.25 (seconds -2, fraction 0.75) gives f = 0.25 and value -1.
    if (!negative) {
        f = Int128(0, value.fraction);
        value.fraction = 0;
    } else if (value.fraction != 0) {
        f = Int128(0, static_cast<uint64>(0) - value.fraction);
        value = add(value, f);
    }
    switch (mode) {
    case AbsTime::roundNearestEven:
        // Ties go to the even integer by stepping away from zero: -2.5 truncates to -2 and stays
        // there, while -1.5 truncates to -1 and becomes -2.
        if (f > half || (f == half && (value.seconds & 1) != 0))
            value = negative ? subtract(value, one) : add(value, one);
        break;
    case AbsTime::roundTowardZero:
        // The value is already truncated and cannot have wrapped, so only the range is checked
        // before returning.
        if (value < min || value > max)
            recordError(error, AbsTime::errorOutOfRange);
        return;
    case AbsTime::roundUp:
        // Truncation toward zero is already the ceiling for negative values, so only a
        // non-negative value with a fraction steps up; roundDown mirrors this for negative values.
        if (!negative && !f.isZero())
            value = add(value, one);
        break;
    case AbsTime::roundDown:
        if (negative && !f.isZero())
            value = subtract(value, one);
        break;
    // An unknown mode records an error and leaves the value truncated toward zero.
    default:
        recordError(error, AbsTime::errorInvalidArgument);
        break;
    }
    // A negative input that rounds to 0 did not wrap; only a sign that truly flipped did.
    const bool wrapped = negative ? (!value.isNegative() && !value.isZero()) : value.isNegative();
    if (wrapped || value < min || value > max)
        recordError(error, AbsTime::errorOutOfRange);
}

// --- AbsTime -----------------------------------------------------------------

AbsTime AbsTime::now()
{
    win::FILETIME time{};
    // Reads the system's UTC time as a FILETIME of 100-nanosecond ticks.
    win::GetSystemTimeAsFileTime(&time);
    return fromFileTime(time);
}

AbsTime AbsTime::nowLocked()
{
    // The lock is held until now() has returned.
    osdep::ScopedLock lock(timeLock);
    return now();
}

AbsTime AbsTime::fromFileTime(const win::FILETIME& time)
{
    const uint64 ticks = (static_cast<uint64>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return fromFileTimeTicks(static_cast<int64>(ticks));
}

AbsTime AbsTime::fromFileTimeTicks(int64 ticks)
{
    constexpr int64 kTicksPerSecond = 10000000;
    // Wide enough for any tick count: the shift to 1904 cannot overflow.
    const __int128 d = static_cast<__int128>(ticks) - fileTimeTicksTo1904;
    // Integer division truncates toward zero, so before 1904 `rest` is zero or negative and
    // fromDoubles adds a negative fraction. Example: ticks = fileTimeTicksTo1904 + 15000000 gives
    // whole 1 and rest 5000000, hence 1.5 s.
    const int64 whole = static_cast<int64>(d / kTicksPerSecond);
    const int64 rest = static_cast<int64>(d - static_cast<__int128>(whole) * kTicksPerSecond);
    return fromDoubles(static_cast<double>(whole), static_cast<double>(rest) / static_cast<double>(kTicksPerSecond));
}

AbsTime AbsTime::fromDoubles(double seconds, double fraction)
{
    // Each part is cut at 2^-64 on its own, and the sum wraps modulo 2^128.
    return add(fromDouble(seconds), fromDouble(fraction));
}

void AbsTime::convertUnits(int32 op, uint32 unit, Int128& value, int32* error)
{
    const UnitFactor* found = nullptr;
    for (const UnitFactor& u : kUnits)
        if (u.unit == unit)
            found = &u;
    if (!found) {
        recordError(error, errorInvalidArgument);
        found = &kUnits[7]; // as the second
    }
    // The factor is a 64.64 integer, so multiply and divide scale the 64.64 value directly.
    const Int128 factor(found->factor, 0);
    const bool toCount = op == 2;
    // Multiplying turns seconds into per-second units (1.5 s becomes 1500 ms) or turns minutes,
    // hours and days back into seconds; dividing does the reverse (90 s becomes 1.5 minutes). An
    // overflowing product is reported, while division by a factor that is never zero cannot fail.
    if (toCount == found->perSecond) {
        if (!multiply(value, factor))
            recordError(error, errorOutOfRange);
    } else {
        divide(value, factor);
    }
}

int64 AbsTime::toUnits(const AbsTime& time, uint32 unit, int32 mode, int32* error)
{
    // Converts to a 64.64 count of units, then rounds it to an integer that must fit an int64. On
    // a range error only *error reports it; the seconds word is returned as it stands.
    Int128 count = time;
    convertUnits(2, unit, count, error);
    roundToInteger(mode, Int128(INT64_MAX, 0), Int128(INT64_MIN, 0), count, error);
    return count.seconds;
}

int64 AbsTime::toUnitsSinceEpoch(const AbsTime& time, int32 year, uint32 unit, int32 mode, int32* error)
{
    AbsTime shifted = time;
    int64 offset = 0;
    // Offsets are seconds added to the 1904-based count. 1970 lies after 1904, so its offset is
    // negative, and the 1601 offset equals fileTimeTicksTo1904 / 10^7. An unknown year keeps
    // offset 0 and records an error.
    switch (year) {
    case 1:
        offset = 60052752000LL;
        break;
    case 1601:
        offset = 9561628800LL;
        break;
    case 1970:
        offset = -2082844800LL;
        break;
    default:
        recordError(error, errorInvalidArgument);
        break;
    }
    int64 sum = 0;
    // On overflow the wrapped sum is still used, and the error is recorded.
    if (__builtin_add_overflow(shifted.seconds, offset, &sum))
        recordError(error, errorOutOfRange);
    shifted.seconds = sum;
    return toUnits(shifted, unit, mode, error);
}

int64 AbsTime::toTimeT(const AbsTime& time, bool nearest)
{
    // With no error pointer, failures go unreported and the rounded count is returned regardless.
    return toUnitsSinceEpoch(time, 1970, unitSecond, nearest ? roundNearestEven : roundTowardZero, nullptr);
}

AbsTime AbsTime::remainder(const AbsTime& time, uint32 unit, int32* error)
{
    // For seconds, the fraction word alone is the remainder, because it measures the distance
    // above the floor: -0.25 (seconds -1, fraction 0.75) gives 0.75.
    if (unit == unitSecond)
        return AbsTime(0, time.fraction);
    // For other units, the whole units (cut toward zero) are turned back into seconds and
    // subtracted, so the result takes the time's sign: 90 s in minutes leaves 30 s.
    const int64 count = toUnits(time, unit, roundTowardZero, error);
    Int128 whole(count, 0);
    convertUnits(1, unit, whole, error);
    return subtract(time, whole);
}

double AbsTime::fractionalSeconds(const AbsTime& time)
{
    const double x = toDouble(remainder(time, unitSecond, nullptr));
    // A fraction close to 1, such as all fraction bits set, converts to 1.0 as a double; it is
    // reported as 0.0 so the result stays below one.
    return isBelowOne(x) ? x : 0.0;
}

} // namespace qel
} // namespace vq
