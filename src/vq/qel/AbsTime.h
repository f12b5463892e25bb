#pragma once
// Absolute time: signed 64.64 fixed-point seconds since 1904-01-01 00:00:00 UTC,
// and the 128-bit arithmetic beneath it.
#include "vq/qel/Types.h"

#include "win/time.h"

namespace vq {
namespace qel {

namespace osdep {
class CriticalSection;
}

// One 128-bit two's complement number in two words, `fraction` the low one.
// Read as 64.64 fixed point, or as an integer held in `seconds` with 0 in `fraction`.
struct Int128 {
    uint64 fraction;
    int64 seconds;

    constexpr Int128() : fraction(0), seconds(0) {}
    constexpr Int128(int64 wholeSeconds, uint64 fractionBits) : fraction(fractionBits), seconds(wholeSeconds) {}

    bool isNegative() const { return seconds < 0; }
    bool isZero() const { return seconds == 0 && fraction == 0; }

    // count > 0 shifts right (sign fill when fill is set and the value is
    // negative), count < 0 shifts left; |count| >= 128 leaves only fill bits.
    static void shift(Int128& value, int32 count, bool fill);
    static void negate(Int128& value);
    static Int128 add(const Int128& a, const Int128& b);
    static Int128 subtract(const Int128& a, const Int128& b);
    // a = the unsigned 64.64 product, rounded half up, modulo 2^128. False when
    // the exact product does not fit in 128 bits (bits were lost).
    static bool multiplyUnsigned(Int128& a, const Int128& b);
    // a = a x b, signed, halves away from zero. False when the product does not
    // fit the signed range; a then holds the wrapped value.
    static bool multiply(Int128& a, const Int128& b);
    // a = floor(a x 2^64 / b) modulo 2^128. False for b = 0: a becomes 0.
    static bool divideUnsigned(Int128& a, const Int128& b);
    // Signed, cut toward zero. False for b = 0: a becomes 0.
    static bool divide(Int128& a, const Int128& b);
    // Cut toward zero at 2^-64; infinities, NaN and magnitudes of 2^63 and more
    // saturate to AbsTime::maximum or AbsTime::noTime by sign.
    static Int128 fromDouble(double x);
    static double toDouble(const Int128& value);
    static bool isBelowOne(double x);
    // Rounds a 64.64 value to an integer (in `seconds`) by mode and checks it
    // against [min, max]; errors as for the time conversions.
    static void roundToInteger(int32 mode, const Int128& max, const Int128& min, Int128& value, int32* error);
};

bool operator==(const Int128& a, const Int128& b);
bool operator!=(const Int128& a, const Int128& b);
bool operator<(const Int128& a, const Int128& b);
bool operator>(const Int128& a, const Int128& b);
bool operator<=(const Int128& a, const Int128& b);
bool operator>=(const Int128& a, const Int128& b);

class AbsTime : public Int128 {
public:
    // Unit codes: 0x36CAD7B7 + k.
    static constexpr uint32 unitAttosecond = 0x36CAD7B7;
    static constexpr uint32 unitFemtosecond = 0x36CAD7BA;
    static constexpr uint32 unitPicosecond = 0x36CAD7BD;
    static constexpr uint32 unitNanosecond = 0x36CAD7C0;
    static constexpr uint32 unit100Nanoseconds = 0x36CAD7C2;
    static constexpr uint32 unitMicrosecond = 0x36CAD7C3;
    static constexpr uint32 unitMillisecond = 0x36CAD7C6;
    static constexpr uint32 unitSecond = 0x36CAD7C9;
    static constexpr uint32 unitMinute = 0x36CAD7CB;
    static constexpr uint32 unitHour = 0x36CAD7CD;
    static constexpr uint32 unitDay = 0x36CAD7CF;

    // Rounding modes.
    static constexpr int32 roundNearestEven = 1;
    static constexpr int32 roundTowardZero = 2;
    static constexpr int32 roundUp = 3;
    static constexpr int32 roundDown = 4;

    // Error codes; an operation stores one only while *error is not negative.
    static constexpr int32 errorInvalidArgument = -50003;
    static constexpr int32 errorOutOfRange = -50175;

    // Seconds between 1601-01-01 and 1904-01-01 in 100-nanosecond ticks.
    static constexpr int64 fileTimeTicksTo1904 = 95616288000000000LL;

    constexpr AbsTime() : Int128() {}
    constexpr AbsTime(int64 wholeSeconds, uint64 fractionBits) : Int128(wholeSeconds, fractionBits) {}
    constexpr AbsTime(const Int128& value) : Int128(value) {}

    // No time set: the smallest value.
    static const AbsTime noTime;
    // The largest value.
    static const AbsTime maximum;

    static AbsTime now();
    // now() under timeLock.
    static AbsTime nowLocked();
    static AbsTime fromFileTime(const win::FILETIME& time);
    static AbsTime fromFileTimeTicks(int64 ticks);
    static AbsTime fromDoubles(double seconds, double fraction);

    // op 2: a time becomes a 64.64 count of units; any other op: the reverse.
    static void convertUnits(int32 op, uint32 unit, Int128& value, int32* error);
    static int64 toUnits(const AbsTime& time, uint32 unit, int32 mode, int32* error);
    static int64 toUnitsSinceEpoch(const AbsTime& time, int32 year, uint32 unit, int32 mode, int32* error);
    static int64 toTimeT(const AbsTime& time, bool nearest);
    static AbsTime remainder(const AbsTime& time, uint32 unit, int32* error);
    // In [0, 1).
    static double fractionalSeconds(const AbsTime& time);
};

// Serialises nowLocked and the local-time conversion; taken after assertLogLock.
// Lives from load to unload.
extern osdep::CriticalSection timeLock;

} // namespace qel
} // namespace vq
