// SafeInteger and NumericCast.
#include "TestSupport.h"

#include "vq/qel/NumericCast.h"
#include "vq/qel/SafeInteger.h"
#include "vq/qel/exception/Exceptions.h"

#include <cstring>
#include <functional>
#include <type_traits>

namespace {

using namespace vq::qel;

// Runs `operation` and returns the line of the OutOfRange it throws, 0 when it
// returns, -1 for anything else.
int32 overflowLine(const std::function<void()>& operation, const char* file)
{
    // Every OutOfRange also has its file and error code checked here, so a throw from the wrong
    // source fails the test even when the reported line matches.
    try {
        operation();
        return 0;
    } catch (const exception::OutOfRange& e) {
        EXPECT_STREQ(e.sourceFile, file);
        EXPECT_EQ(e.getErrorCode(), static_cast<int32>(0x8ABC7007u));
        return e.sourceLine;
    } catch (...) {
        // No case expects -1, so an exception of any other type can never pass the line
        // comparison.
        return -1;
    }
}

TEST(SafeIntegerTest, ArithmeticIsExactOrThrowsWithItsOperationsLine)
{
    // The cases use one reported line per guard: one shared by all multiplications, one by all
    // additions, and one by doubling together with bytesForWide.
    struct Case {
        const char* what;
        std::function<uint32()> run;
        uint32 value; // when it does not throw
        int32 line;   // 0: no throw
    };
    // The cases are boundary pairs. 0x10000 * 0x10000 is 2^32, one past uint32, while 0xFFFF *
    // 0x10001 is exactly 0xFFFFFFFF. 0x7FFFFFFF doubles to 0xFFFFFFFE, but 0x80000000 doubles to
    // 2^32. Adding -1 to 5 is refused rather than treated as a subtraction.
    const Case cases[] = {
        {"0x10000 * 0x10000", [] { SafeInteger s(0x10000); s *= 0x10000; return uint32(s); }, 0, 160},
        {"0xFFFF * 0x10001", [] { SafeInteger s(0xFFFF); s *= 0x10001; return uint32(s); }, 0xFFFFFFFFu, 0},
        {"0xFFFFFFFF + 0", [] { SafeInteger s(0xFFFFFFFFu); s += 0; return uint32(s); }, 0xFFFFFFFFu, 0},
        {"0xFFFFFFFF + 1", [] { SafeInteger s(0xFFFFFFFFu); s += 1; return uint32(s); }, 0, 122},
        {"double 0x7FFFFFFF", [] { SafeInteger s(0x7FFFFFFF); s.doubled(); return uint32(s); }, 0xFFFFFFFEu, 0},
        {"double 0x80000000", [] { SafeInteger s(0x80000000u); s.doubled(); return uint32(s); }, 0, 191},
        {"bytesForWide 0x7FFFFFFF", [] { return uint32(SafeInteger::bytesForWide(0x7FFFFFFF)); }, 0xFFFFFFFEu, 0},
        {"bytesForWide 0x80000000", [] { return uint32(SafeInteger::bytesForWide(0x80000000u)); }, 0, 191},
        {"free *", [] { return uint32(SafeInteger(3) * sizeof(WChar)); }, 6, 0},
        {"free * beyond 32 bits", [] { return uint32(SafeInteger(1) * 0x100000000ull); }, 0, 160},
        {"free + ", [] { return uint32(SafeInteger(0xFFFFFFFEu) + 1); }, 0xFFFFFFFFu, 0},
        {"free + overflow", [] { return uint32(SafeInteger(0xFFFFFFFEu) + 2); }, 0, 122},
        {"free + negative", [] { return uint32(SafeInteger(5) + (-1)); }, 0, 122},
        {"SafeInteger * SafeInteger", [] { return uint32(SafeInteger(0x10000) * SafeInteger(0x10000)); }, 0, 160},
        {"SafeInteger * SafeInteger in range", [] { return uint32(SafeInteger(0xFFFF) * SafeInteger(0x10001)); },
         0xFFFFFFFFu, 0},
        {"integer * SafeInteger", [] { return uint32(0x10000u * SafeInteger(0x10000)); }, 0, 160},
        {"sizeof * SafeInteger", [] { return uint32(sizeof(WChar) * SafeInteger(3)); }, 6, 0},
        {"SafeInteger + SafeInteger", [] { return uint32(SafeInteger(0xFFFFFFFFu) + SafeInteger(1)); }, 0, 122},
        {"integer + SafeInteger", [] { return uint32(1 + SafeInteger(0xFFFFFFFFu)); }, 0, 122},
        {"+= negative", [] { SafeInteger s(0); s += -1; return uint32(s); }, 0, 122},
        {"*= beyond 32 bits", [] { SafeInteger s(0); s *= 0x100000000ull; return uint32(s); }, 0, 160},
        {"*= SafeInteger", [] { SafeInteger s(0x10000); s *= SafeInteger(0x10000); return uint32(s); }, 0, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32 result = 0;
        // result is written only when run returns, so after a throw it stays 0 and is not
        // compared.
        EXPECT_EQ(overflowLine([&] { result = c.run(); }, "vq/qel/SafeInteger"), c.line);
        if (c.line == 0) {
            EXPECT_EQ(result, c.value);
        }
    }
}

// Mixed forms must resolve to the guarded operators, never to built-in
// arithmetic on the uint32 conversion.
static_assert(std::is_same<decltype(SafeInteger(1) * SafeInteger(1)), SafeInteger>::value, "guarded *");
// An integer on the left must also pick the guarded operator; built-in arithmetic on the uint32
// conversion would give an integer type and fail the assertion.
static_assert(std::is_same<decltype(2u * SafeInteger(1)), SafeInteger>::value, "guarded *");
static_assert(std::is_same<decltype(SafeInteger(1) + SafeInteger(1)), SafeInteger>::value, "guarded +");
static_assert(std::is_same<decltype(2 + SafeInteger(1)), SafeInteger>::value, "guarded +");

TEST(SafeIntegerTest, ValueIsUnchangedWhenAnOperationThrows)
{
    // 0x90000000 overflows all three ways: doubled it is 0x120000000, plus 0x70000000 it is
    // exactly 2^32, and times 2 it is 0x120000000 again. Each failed operation must leave the
    // stored value as it was.
    SafeInteger s(0x90000000u);
    EXPECT_THROW(s.doubled(), exception::OutOfRange);
    EXPECT_THROW(s += 0x70000000u, exception::OutOfRange);
    EXPECT_THROW(s *= 2, exception::OutOfRange);
    EXPECT_EQ(uint32(s), 0x90000000u);
}

TEST(NumericCastTest, NarrowsOnlyWhatFits)
{
    struct Case {
        const char* what;
        std::function<int64()> run;
        int64 value;
        int32 line;
    };
    // Both ends of int32 and uint32 pass unchanged, and one past either end fails. A negative
    // difference cast to uint32 and a size_t of 2^31 cast to int32 also fail rather than wrap, and
    // every failure reports the same NumericCast line.
    const Case cases[] = {
        {"int32 min", [] { return int64(NumericCast<int32>(int64(-2147483648LL))); }, -2147483648LL, 0},
        {"int32 max", [] { return int64(NumericCast<int32>(int64(2147483647LL))); }, 2147483647LL, 0},
        {"int32 max + 1", [] { return int64(NumericCast<int32>(int64(2147483648LL))); }, 0, 67},
        {"int32 min - 1", [] { return int64(NumericCast<int32>(int64(-2147483649LL))); }, 0, 67},
        {"uint32 max", [] { return int64(NumericCast<uint32>(uint64(4294967295ULL))); }, 4294967295LL, 0},
        {"uint32 max + 1", [] { return int64(NumericCast<uint32>(uint64(4294967296ULL))); }, 0, 67},
        {"negative difference", [] { return int64(NumericCast<uint32>(std::ptrdiff_t(-1))); }, 0, 67},
        {"size_t to int32", [] { return int64(NumericCast<int32>(std::size_t(0x80000000u))); }, 0, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int64 result = 0;
        EXPECT_EQ(overflowLine([&] { result = c.run(); }, "vq/qel/NumericCast"), c.line);
        if (c.line == 0) {
            EXPECT_EQ(result, c.value);
        }
    }
}

} // namespace
