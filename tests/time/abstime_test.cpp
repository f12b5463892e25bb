/*
 * Checks AbsTime, a signed 64.64 fixed-point time whose seconds field holds floored whole seconds
 * and whose fraction field counts 2^-64 s, so AbsTime(-2, kHalf) is -1.5, together with the Int128
 * arithmetic it rests on. Most tests walk a table of rows, naming each row with SCOPED_TRACE so a
 * failure shows which input broke. Conversions report through an optional int32 error pointer that
 * keeps the first negative code and may be null. The clock test swaps in a fixed system time
 * through win::setSystemTimeOverride and must clear it before reading the real clock.
 */
#include "vq/qel/AbsTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vq::qel::AbsTime;
using vq::qel::Int128;
using vq::qel::int32;
using vq::qel::int64;
using vq::qel::uint32;
using vq::qel::uint64;

namespace {

// Fraction fields for 0.5, 0.25 and the largest fraction below one, 1 - 2^-64.
constexpr uint64 kHalf = 0x8000000000000000ull;
constexpr uint64 kQuarter = 0x4000000000000000ull;
constexpr uint64 kAllOnes = 0xFFFFFFFFFFFFFFFFull;
// Negative codes that toUnits and its relatives store in the error slot.
constexpr int32 kInvalid = AbsTime::errorInvalidArgument;
constexpr int32 kRange = AbsTime::errorOutOfRange;

using u128 = unsigned __int128;

// Splits a two's-complement 128-bit raw value into a signed high half for seconds and the low half
// as fraction, so tests can build values from exact bit patterns.
Int128 fromRaw(u128 raw) { return Int128(static_cast<int64>(static_cast<uint64>(raw >> 64)), static_cast<uint64>(raw)); }

// Prints both halves exactly, giving traces and string comparisons a readable form of the bits.
std::string show(const Int128& v)
{
    char text[64];
    std::snprintf(text, sizeof text, "{%lld, 0x%016llx}", static_cast<long long>(v.seconds),
                  static_cast<unsigned long long>(v.fraction));
    return text;
}

} // namespace

TEST(AbsTimeRounding, FourModesOnPositiveAndNegativeHalvesAndQuarters)
{
    struct Row {
        AbsTime time;
        // Expected whole seconds for modes 1 to 4 in that order; the rows show mode 1 rounds ties
        // to even (2.5 to 2, 3.5 to 4, -2.5 to -2), 2 cuts toward zero, 3 rounds up and 4 rounds
        // down.
        int64 nearest, towardZero, up, down;
    };
    // Negative times keep a positive fraction under a floored seconds field: -1.25 is -2 plus 3 *
    // kQuarter.
    const Row rows[] = {
        {AbsTime(2, kHalf), 2, 2, 3, 2},           // 2.5
        {AbsTime(3, kHalf), 4, 3, 4, 3},           // 3.5
        {AbsTime(-2, kHalf), -2, -1, -1, -2},      // -1.5
        {AbsTime(-3, kHalf), -2, -2, -2, -3},      // -2.5
        {AbsTime(1, kQuarter), 1, 1, 2, 1},        // 1.25
        {AbsTime(-2, 3 * kQuarter), -1, -1, -1, -2}, // -1.25
        {AbsTime(1, 3 * kQuarter), 2, 1, 2, 1},    // 1.75
        {AbsTime(-2, kQuarter), -2, -1, -1, -2},   // -1.75
        {AbsTime(-1, kHalf), 0, 0, 0, -1},         // -0.5
        {AbsTime(-1, 3 * kQuarter), 0, 0, 0, -1},  // -0.25
        {AbsTime(2, 0), 2, 2, 2, 2},
        {AbsTime(-2, 0), -2, -2, -2, -2},
        {AbsTime(0, 1), 0, 0, 1, 0},               // 2^-64
        {AbsTime(-1, kAllOnes), 0, 0, 0, -1},      // -2^-64
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.time));
        const int64 expected[] = {row.nearest, row.towardZero, row.up, row.down};
        // Mode m is checked against expected[m - 1].
        for (int32 mode = 1; mode <= 4; ++mode) {
            SCOPED_TRACE(mode);
            int32 error = 0;
            EXPECT_EQ(AbsTime::toUnits(row.time, AbsTime::unitSecond, mode, &error), expected[mode - 1]);
            // A negative value that rounds to 0 did not wrap: no error.
            EXPECT_EQ(error, 0);
        }
    }
}

TEST(AbsTimeRounding, ModeOutsideTableRecordsInvalidAndCutsTowardZero)
{
    // Zero, five and minus one all miss the four known modes; -2.5 is then cut toward zero to -2.
    for (int32 mode : {0, 5, -1}) {
        SCOPED_TRACE(mode);
        int32 error = 0;
        EXPECT_EQ(AbsTime::toUnits(AbsTime(-3, kHalf), AbsTime::unitSecond, mode, &error), -2);
        EXPECT_EQ(error, kInvalid);
    }
}

TEST(AbsTimeRounding, FirstErrorSurvivesAndNullErrorIsDropped)
{
    // kInvalid is stored before the call; 10 s is 1e19 attoseconds, past INT64_MAX, yet the
    // earlier code remains.
    int32 error = kInvalid;
    AbsTime::toUnits(AbsTime(10, 0), AbsTime::unitAttosecond, 2, &error); // out of range
    EXPECT_EQ(error, kInvalid);
    error = 0;
    // An epoch outside the table, then a product that overflows.
    AbsTime::toUnitsSinceEpoch(AbsTime(INT64_MAX, 0), 1904, AbsTime::unitAttosecond, 2, &error);
    EXPECT_EQ(error, kInvalid);
    error = 0;
    // Starting from 0, the same overflow now stores kRange.
    AbsTime::toUnits(AbsTime(10, 0), AbsTime::unitAttosecond, 2, &error);
    EXPECT_EQ(error, kRange);
    // A positive code does not hold: the first negative one is stored.
    error = 17;
    // kInvalid, recorded for this unit, replaces the positive 17.
    AbsTime::toUnits(AbsTime(1, 0), 0x1234, 2, &error);
    EXPECT_EQ(error, kInvalid);
    // With a null error pointer the overflow is simply not recorded; comparing two identical calls
    // only checks that they run and agree.
    EXPECT_EQ(AbsTime::toUnits(AbsTime(10, 0), AbsTime::unitAttosecond, 2, nullptr),
              AbsTime::toUnits(AbsTime(10, 0), AbsTime::unitAttosecond, 2, nullptr));
}

TEST(AbsTimeRounding, RoundingUpPastTheLargestValueWrapsAndIsReported)
{
    int32 error = 0;
    // The seconds field of maximum is INT64_MAX, as the toward-zero check below shows, so rounding
    // its fraction up passes the int64 range; the result wraps to INT64_MIN and kRange is stored.
    const int64 up = AbsTime::toUnits(AbsTime::maximum, AbsTime::unitSecond, AbsTime::roundUp, &error);
    EXPECT_EQ(error, kRange);
    EXPECT_EQ(up, INT64_MIN); // the wrapped value stays
    error = 0;
    EXPECT_EQ(AbsTime::toUnits(AbsTime::maximum, AbsTime::unitSecond, AbsTime::roundTowardZero, &error), INT64_MAX);
    EXPECT_EQ(error, 0);
    // noTime floors to INT64_MIN exactly, so no error is added to the 0 left by the previous
    // check.
    EXPECT_EQ(AbsTime::toUnits(AbsTime::noTime, AbsTime::unitSecond, AbsTime::roundDown, &error), INT64_MIN);
    EXPECT_EQ(error, 0);
}

TEST(AbsTimeUnits, CountsInEveryUnit)
{
    struct Row {
        AbsTime time;
        uint32 unit;
        int32 mode;
        int64 expected;
    };
    // Mode 2 cuts toward zero and mode 1 rounds to nearest with ties to even: 90 s is 1.5 minutes,
    // giving 1 and 2, while 150 s is 2.5 minutes and gives 2; mode 4 floors -1.5 minutes to -2.
    const Row rows[] = {
        {AbsTime(1, 0), AbsTime::unitNanosecond, 2, 1000000000},
        {AbsTime(90, 0), AbsTime::unitMinute, 2, 1},
        {AbsTime(90, 0), AbsTime::unitMinute, 1, 2},
        {AbsTime(150, 0), AbsTime::unitMinute, 1, 2},
        {AbsTime(-90, 0), AbsTime::unitMinute, 2, -1},
        {AbsTime(-90, 0), AbsTime::unitMinute, 4, -2},
        {AbsTime(7200, 0), AbsTime::unitHour, 2, 2},
        {AbsTime(3 * 86400, 0), AbsTime::unitDay, 2, 3},
        {AbsTime(1, kHalf), AbsTime::unitMillisecond, 2, 1500},
        {AbsTime(0, kHalf), AbsTime::unit100Nanoseconds, 2, 5000000},
        {AbsTime(1, 0), AbsTime::unitMicrosecond, 2, 1000000},
        {AbsTime(1, 0), AbsTime::unitPicosecond, 2, 1000000000000LL},
        {AbsTime(1, 0), AbsTime::unitFemtosecond, 2, 1000000000000000LL},
        {AbsTime(9, 0), AbsTime::unitAttosecond, 2, 9000000000000000000LL},
        {AbsTime(-9, 0), AbsTime::unitAttosecond, 2, -9000000000000000000LL},
        {AbsTime(INT64_MAX, 0), AbsTime::unitSecond, 2, INT64_MAX},
        {AbsTime(INT64_MIN, 0), AbsTime::unitDay, 2, INT64_MIN / 86400},
        {AbsTime(9223372036LL, 0), AbsTime::unitNanosecond, 2, 9223372036000000000LL},
    };
    // INT64_MIN / 86400 truncates toward zero in C++, matching mode 2; 9 s in attoseconds and
    // 9223372036 s in nanoseconds stay just below INT64_MAX, about 9.223e18.
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.time) + " unit " + std::to_string(row.unit) + " mode " + std::to_string(row.mode));
        int32 error = 0;
        EXPECT_EQ(AbsTime::toUnits(row.time, row.unit, row.mode, &error), row.expected);
        EXPECT_EQ(error, 0);
    }
}

TEST(AbsTimeUnits, OverflowByALittleAndByFarIsOutOfRange)
{
    // The smallest 64.64 value whose count of attoseconds passes 2^128: the
    // wrapped product is small and positive, so only an exact check sees it.
    const u128 wrapsToPositive = (~static_cast<u128>(0)) / 1000000000000000000ull + 1;
    const AbsTime rows[] = {
        AbsTime(10, 0),                  // 1e19 attoseconds: past the 64.64 range by a little
        AbsTime(9223372037LL, 0),        // in nanoseconds, below
        AbsTime(INT64_MAX, 0),           // attoseconds: the 128-bit product overflows
        AbsTime::noTime,                 // the same, negative
        AbsTime(fromRaw(wrapsToPositive)),
    };
    // units[i] goes with rows[i]; each pair overflows either int64 or the 128-bit product.
    const uint32 units[] = {AbsTime::unitAttosecond, AbsTime::unitNanosecond, AbsTime::unitAttosecond,
                            AbsTime::unitNanosecond, AbsTime::unitAttosecond};
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(show(rows[i]));
        int32 error = 0;
        AbsTime::toUnits(rows[i], units[i], 2, &error);
        EXPECT_EQ(error, kRange);
    }
    // The product on its own is reported too, not only the later range check.
    Int128 value = AbsTime(fromRaw(wrapsToPositive));
    int32 error = 0;
    AbsTime::convertUnits(2, AbsTime::unitAttosecond, value, &error);
    EXPECT_EQ(error, kRange);
    EXPECT_FALSE(value.isNegative());
}

TEST(AbsTimeUnits, UnknownUnitRecordsInvalidAndConvertsAsSeconds)
{
    int32 error = 0;
    // The unknown unit falls back to seconds: 42.5 s cut toward zero gives 42 along with kInvalid.
    EXPECT_EQ(AbsTime::toUnits(AbsTime(42, kHalf), 0x36CAD7B8, 2, &error), 42);
    EXPECT_EQ(error, kInvalid);
    Int128 count(42, 0);
    error = 0;
    // Unit 0 also records kInvalid, and the count passes through unchanged.
    AbsTime::convertUnits(1, 0, count, &error);
    EXPECT_EQ(count, Int128(42, 0));
    EXPECT_EQ(error, kInvalid);
}

TEST(AbsTimeUnits, CountsTurnBackIntoTimes)
{
    Int128 value(90, 0);
    // Direction 1 multiplies by the unit's length in seconds: 90 minutes become 5400 s and 1500 ms
    // become 1.5 s, held as (1, kHalf).
    AbsTime::convertUnits(1, AbsTime::unitMinute, value, nullptr);
    EXPECT_EQ(value, Int128(5400, 0));
    value = Int128(1500, 0);
    AbsTime::convertUnits(1, AbsTime::unitMillisecond, value, nullptr);
    EXPECT_EQ(value, Int128(1, kHalf));
    value = Int128(-1500, 0);
    AbsTime::convertUnits(1, AbsTime::unitMillisecond, value, nullptr);
    // -1.5 s is stored floored, as -2 seconds plus a half.
    EXPECT_EQ(value, Int128(-2, kHalf));
}

TEST(AbsTimeEpochs, SecondsAddedPerEpochAndErrors)
{
    struct Row {
        AbsTime time;
        int32 year;
        uint32 unit;
        int64 expected;
        int32 error;
    };
    // AbsTime counts from 1904: 2082844800 s after it is the 1970 epoch, giving 0; time 0 lies
    // 95616288000000000 ticks of 100 ns after 1601 and exactly 24107 days before 1970. Year 1904
    // is not in the epoch table, so kInvalid is stored and no offset is added. The last two rows
    // overflow on adding the offset; the wrapped sum is returned along with kRange.
    const Row rows[] = {
        {AbsTime(2082844800LL, 0), 1970, AbsTime::unitSecond, 0, 0},
        {AbsTime(0, 0), 1601, AbsTime::unit100Nanoseconds, 95616288000000000LL, 0},
        {AbsTime(0, 0), 1, AbsTime::unitSecond, 60052752000LL, 0},
        {AbsTime(0, 0), 1970, AbsTime::unitDay, -24107, 0},
        {AbsTime(5, 0), 1904, AbsTime::unitSecond, 5, kInvalid},
        {AbsTime(INT64_MAX, 0), 1, AbsTime::unitSecond, INT64_MIN + 60052752000LL - 1, kRange},
        {AbsTime(INT64_MIN, 0), 1970, AbsTime::unitSecond, INT64_MAX - 2082844800LL + 1, kRange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.time) + " year " + std::to_string(row.year));
        int32 error = 0;
        EXPECT_EQ(AbsTime::toUnitsSinceEpoch(row.time, row.year, row.unit, 2, &error), row.expected);
        EXPECT_EQ(error, row.error);
    }
}

TEST(AbsTimeEpochs, TimeTRoundsToNearestOrTowardZero)
{
    // The flag picks rounding to nearest with ties to even (0.5 s after 1970 gives 0, 1.5 s gives
    // 2) over cutting toward zero (1.5 s gives 1).
    EXPECT_EQ(AbsTime::toTimeT(AbsTime(2082844800LL, kHalf), true), 0);
    EXPECT_EQ(AbsTime::toTimeT(AbsTime(2082844801LL, kHalf), true), 2);
    EXPECT_EQ(AbsTime::toTimeT(AbsTime(2082844801LL, kHalf), false), 1);
    EXPECT_EQ(AbsTime::toTimeT(AbsTime(2082844800LL + 1700000000LL, 3 * kQuarter), true), 1700000001LL);
    // -0.5 s relative to 1970 cuts toward zero to 0, not -1.
    EXPECT_EQ(AbsTime::toTimeT(AbsTime(2082844799LL, kHalf), false), 0);
}

TEST(AbsTimeDoubles, FromDoubleTable)
{
    struct Row {
        double x;
        Int128 expected;
    };
    // Infinities saturate and NaN goes to the top; finite values keep the floored layout (-0.75 is
    // -1 plus a quarter), magnitudes below 2^-64 are cut to zero on either side, and values at or
    // past 2^63 in size map to maximum or noTime because seconds is an int64. 0x1.fffffffffffffp62
    // is the largest double below 2^63 and fits.
    const Row rows[] = {
        {std::numeric_limits<double>::infinity(), AbsTime::maximum},
        {-std::numeric_limits<double>::infinity(), AbsTime::noTime},
        {std::numeric_limits<double>::quiet_NaN(), AbsTime::maximum},
        {-0.75, Int128(-1, kQuarter)},
        {0.75, Int128(0, 3 * kQuarter)},
        {1.5, Int128(1, kHalf)},
        {-1.5, Int128(-2, kHalf)},
        {0.0, Int128()},
        {-0.0, Int128()},
        {0x1p-64, Int128(0, 1)},
        {0x1p-65, Int128()},                       // cut toward zero
        {-0x1p-65, Int128()},
        {std::numeric_limits<double>::denorm_min(), Int128()},
        {0x1p62, Int128(INT64_C(1) << 62, 0)},
        {0x1.fffffffffffffp62, Int128(static_cast<int64>(0x1.fffffffffffffp62), 0)},
        {0x1p63, AbsTime::maximum},                // does not fit: saturates
        {-0x1p63, AbsTime::noTime},
        {1e300, AbsTime::maximum},
        {-1e300, AbsTime::noTime},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        // Comparing show() strings prints both halves on a mismatch.
        EXPECT_EQ(show(Int128::fromDouble(row.x)), show(row.expected));
    }
}

TEST(AbsTimeDoubles, ToDoubleAndFractionalSeconds)
{
    EXPECT_EQ(Int128::toDouble(Int128(-2, kHalf)), -1.5);
    EXPECT_EQ(Int128::toDouble(Int128(3, kQuarter)), 3.25);
    // noTime converts to -2^63 and maximum rounds to 2^63, the nearest double.
    EXPECT_EQ(Int128::toDouble(AbsTime::noTime), -0x1p63);
    EXPECT_EQ(Int128::toDouble(AbsTime::maximum), 0x1p63);

    // fractionalSeconds returns the non-negative fraction of the floored layout, so -1.5 gives
    // 0.5.
    EXPECT_EQ(AbsTime::fractionalSeconds(AbsTime(5, 0)), 0.0);
    EXPECT_EQ(AbsTime::fractionalSeconds(AbsTime(-5, 0)), 0.0);
    EXPECT_EQ(AbsTime::fractionalSeconds(AbsTime(5, kHalf)), 0.5);
    EXPECT_EQ(AbsTime::fractionalSeconds(AbsTime(-2, kHalf)), 0.5);
    EXPECT_EQ(AbsTime::fractionalSeconds(AbsTime(0, kAllOnes)), 0.0); // within an epsilon of 1

    EXPECT_TRUE(Int128::isBelowOne(0.5));
    EXPECT_FALSE(Int128::isBelowOne(1.0));
    // 1 - epsilon/2 is the largest double below 1.0, yet it does not count as below one.
    EXPECT_FALSE(Int128::isBelowOne(1.0 - std::numeric_limits<double>::epsilon() / 2));
}

TEST(AbsTimeArithmetic, ShiftTable)
{
    struct Row {
        Int128 value;
        int32 count;
        bool fill;
        Int128 expected;
    };
    // Positive counts shift right through the fraction, negative counts left; fill selects copying
    // the sign bit over shifting in zeros. -2 shifted right by one is -1 with fill but INT64_MAX
    // without, and counts of 128 or more leave only fill bits: all ones for -1, zero for the
    // positive 5. A left shift by 127 moves 2^-64 into the sign bit, by 128 out entirely;
    // INT32_MIN, whose negation overflows int32, also gives zero.
    const Row rows[] = {
        {Int128(0x10, 0), 4, false, Int128(1, 0)},
        {Int128(1, 0), 1, false, Int128(0, kHalf)},
        {Int128(-2, 0), 1, true, Int128(-1, 0)},
        {Int128(-2, 0), 1, false, Int128(INT64_MAX, 0)},
        {Int128(-1, 0), 200, true, Int128(-1, kAllOnes)},
        {Int128(-1, 0), 128, false, Int128()},
        {Int128(5, 0), 128, true, Int128()},
        {Int128(0, 1), -64, false, Int128(1, 0)},
        {Int128(0, 1), -127, false, Int128(INT64_MIN, 0)},
        {Int128(0, 1), -128, false, Int128()},
        {Int128(0, 1), INT32_MIN, false, Int128()},
        {Int128(7, 9), 0, true, Int128(7, 9)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(show(row.value) + " by " + std::to_string(row.count));
        Int128 v = row.value;
        Int128::shift(v, row.count, row.fill);
        EXPECT_EQ(show(v), show(row.expected));
    }
}

TEST(AbsTimeArithmetic, ProductsRoundHalfUpAndReportWhatDoesNotFit)
{
    Int128 a(0, 1);
    // 2^-64 times 0.5 is 2^-65, exactly half the lowest bit, and rounds up to 2^-64; the true
    // return means the product fit.
    EXPECT_TRUE(Int128::multiplyUnsigned(a, Int128(0, kHalf))); // 2^-65 rounds up
    EXPECT_EQ(a, Int128(0, 1));
    a = Int128(0, 1);
    // One step under a half rounds down to zero.
    EXPECT_TRUE(Int128::multiplyUnsigned(a, Int128(0, kHalf - 1)));
    EXPECT_EQ(a, Int128());
    // Signed: halves away from zero.
    a = Int128(-1, kAllOnes);
    EXPECT_TRUE(Int128::multiply(a, Int128(0, kHalf)));
    EXPECT_EQ(a, Int128(-1, kAllOnes));
    // The signed boundary: -2^63 fits, +2^63 does not.
    a = Int128(-(INT64_C(1) << 62), 0);
    EXPECT_TRUE(Int128::multiply(a, Int128(2, 0)));
    EXPECT_EQ(a, AbsTime::noTime);
    a = Int128(INT64_C(1) << 62, 0);
    // false reports that the product does not fit; the value left in a is not checked.
    EXPECT_FALSE(Int128::multiply(a, Int128(2, 0)));
    a = Int128(INT64_MAX, 0);
    // (2^63 - 1) squared lies far beyond 128 bits, so the unsigned product fails.
    EXPECT_FALSE(Int128::multiplyUnsigned(a, Int128(INT64_MAX, 0)));
    // Rounding that carries out of 128 bits is lost too.
    a = Int128(-1, kAllOnes);
    EXPECT_FALSE(Int128::multiplyUnsigned(a, Int128(1, kHalf)));
}

TEST(AbsTimeArithmetic, DivisionCutsTowardZeroAndRefusesZero)
{
    Int128 a(1, 0);
    EXPECT_TRUE(Int128::divide(a, Int128(3, 0)));
    // 1/3 is truncated to 0x5555... in the fraction; -1/3 is its two's complement, -1 plus
    // 0xAAAA...AB.
    EXPECT_EQ(a, Int128(0, 0x5555555555555555ull));
    a = Int128(-1, 0);
    EXPECT_TRUE(Int128::divide(a, Int128(3, 0)));
    EXPECT_EQ(a, Int128(-1, 0xAAAAAAAAAAAAAAABull));
    a = Int128(7, 0);
    EXPECT_TRUE(Int128::divide(a, Int128(-2, 0)));
    // 7 / -2 is -3.5, stored as -4 plus a half.
    EXPECT_EQ(a, Int128(-4, kHalf)); // -3.5
    a = Int128(AbsTime::noTime);
    // Dividing noTime by 1 keeps it, although its magnitude 2^63 has no positive counterpart.
    EXPECT_TRUE(Int128::divide(a, Int128(1, 0)));
    EXPECT_EQ(a, AbsTime::noTime);
    a = Int128(0, 0);
    EXPECT_TRUE(Int128::divideUnsigned(a, Int128(3, 0)));
    EXPECT_EQ(a, Int128());

    // A zero divisor returns false; the signed divide also sets the dividend to zero, whatever its
    // sign.
    for (const Int128& dividend : {Int128(1, 0), Int128(-1, 0), Int128()}) {
        a = dividend;
        EXPECT_FALSE(Int128::divide(a, Int128()));
        EXPECT_EQ(a, Int128());
        a = dividend;
        EXPECT_FALSE(Int128::divideUnsigned(a, Int128()));
    }
}

TEST(AbsTimeClock, FileTimeTicksAndTheClock)
{
    // Ticks are 100 ns since 1601; 95616288000000000 is the 1904 origin and 116444736000000000 is
    // 1970, while five million ticks are half a second.
    EXPECT_EQ(AbsTime::fromFileTimeTicks(95616288000000000LL), Int128());
    EXPECT_EQ(AbsTime::fromFileTimeTicks(116444736000000000LL), Int128(2082844800LL, 0));
    EXPECT_EQ(AbsTime::fromFileTimeTicks(95616288000000000LL + 5000000), Int128(0, kHalf));
    EXPECT_EQ(AbsTime::fromFileTimeTicks(95616288000000000LL - 5000000), Int128(-1, kHalf));
    EXPECT_EQ(AbsTime::fromFileTimeTicks(0), Int128(-9561628800LL, 0));
    // The extremes convert without overflow.
    // The negative rest borrows one second.
    EXPECT_EQ(AbsTime::fromFileTimeTicks(INT64_MIN).seconds, INT64_MIN / 10000000 - 9561628800LL - 1);
    EXPECT_EQ(AbsTime::fromFileTimeTicks(INT64_MAX).seconds, INT64_MAX / 10000000 - 9561628800LL);

    const win::ULONGLONG ticks = 116444736000000000ULL + 17000000000000000ULL + 1234567;
    // Once overridden, now() and nowLocked() read the fixed ticks, and fromFileTime assembles the
    // same value from the two 32-bit halves of a FILETIME.
    win::setSystemTimeOverride(ticks);
    EXPECT_EQ(AbsTime::now(), AbsTime::fromFileTimeTicks(static_cast<int64>(ticks)));
    EXPECT_EQ(AbsTime::nowLocked(), AbsTime::fromFileTimeTicks(static_cast<int64>(ticks)));
    win::FILETIME ft{static_cast<win::DWORD>(ticks), static_cast<win::DWORD>(ticks >> 32)};
    EXPECT_EQ(AbsTime::fromFileTime(ft), AbsTime::now());
    // Clearing must come before the real-clock comparison, which allows five seconds against
    // std::time.
    win::clearSystemTimeOverride();
    const int64 since1970 = AbsTime::toTimeT(AbsTime::now(), false);
    EXPECT_NEAR(static_cast<double>(since1970), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST(AbsTimeClock, RemainderKeepsTheSignOfTheTime)
{
    // remainder keeps what is left after whole units: 90.25 s leaves 30.25 s of a minute and -90 s
    // leaves -30 s.
    EXPECT_EQ(AbsTime::remainder(AbsTime(90, kQuarter), AbsTime::unitMinute, nullptr), Int128(30, kQuarter));
    EXPECT_EQ(AbsTime::remainder(AbsTime(-90, 0), AbsTime::unitMinute, nullptr), Int128(-30, 0));
    EXPECT_EQ(AbsTime::remainder(AbsTime(-2, kHalf), AbsTime::unitSecond, nullptr), Int128(0, kHalf));
    // 1.5 s is a whole count of milliseconds, so only the 5 * 2^-64 added to the fraction remains.
    EXPECT_EQ(AbsTime::remainder(AbsTime(1, kHalf + 5), AbsTime::unitMillisecond, nullptr), Int128(0, 5));
}
