/*
 * Wraps CompareStringW with NORM_IGNORECASE in the user's default locale and maps its result codes
 * to -1, 0 or 1. Counted ranges are compared in one call, or one character pair at a time when
 * isWindows2000() reports true. The strict variant throws when the call fails, instead of reading
 * its 0 as equal.
 */
#include "vq/qel/CompareNoCase.h"

#include "vq/qel/NumericCast.h"
#include "vq/qel/osdep/WinError.h"
#include "vq/qel/osdep/isWindows2000.h"

#include "win/compare.h"

#include <clocale>

namespace vq {
namespace qel {
namespace {

// Used for null texts: a single NUL serves as an empty terminated string and, with begin equal to
// end, as an empty range.
const WChar kEmpty[1] = {0};
constexpr const char* kFile = "vq/qel/CompareNoCase";
constexpr int32 kLineCompare = 41;

int32 fromCompareResult(int result)
{
    if (result == win::CSTR_LESS_THAN)
        return -1;
    if (result == win::CSTR_GREATER_THAN)
        return 1;
    return 0; // equal, or the comparison failed
}

} // namespace

int32 compareNoCase(const WChar* a, const WChar* b)
{
    // A null text is the empty text, never "equal to anything".
    return fromCompareResult(win::CompareStringW(win::LOCALE_USER_DEFAULT, win::NORM_IGNORECASE,
                                                 a ? a : kEmpty, -1, b ? b : kEmpty, -1));
}

namespace {

int32 compareRanges(const WChar* a, const WChar* aEnd, const WChar* b, const WChar* bEnd, bool strict)
{
    if (!a)
        a = aEnd = kEmpty;
    if (!b)
        b = bEnd = kEmpty;
    // CompareStringW returns 0 on failure; in strict mode that becomes a thrown WinError, stamped
    // with this file's name and line tag.
    auto checked = [strict](int result) {
        if (strict && result == 0)
            throw stampAndCopy(osdep::WinError(), kFile, kLineCompare);
        return result;
    };
    if (!osdep::isWindows2000()) {
        const int32 n = NumericCast<int32>(aEnd - a);
        const int32 m = NumericCast<int32>(bEnd - b);
        return fromCompareResult(
            checked(win::CompareStringW(win::LOCALE_USER_DEFAULT, win::NORM_IGNORECASE, a, n, b, m)));
    }
    // setlocale changes the C runtime's character-type locale for the whole process, to the
    // environment's default.
    std::setlocale(LC_CTYPE, "");
    for (; a != aEnd; ++a, ++b) {
        // b ran out first, so b is a proper prefix of a and a sorts after it.
        if (b == bEnd)
            return 1;
        const int result = checked(win::CompareStringW(win::LOCALE_USER_DEFAULT, win::NORM_IGNORECASE, a, 1, b, 1));
        if (result == win::CSTR_LESS_THAN)
            return -1;
        if (result == win::CSTR_GREATER_THAN)
            return 1;
    }
    // a is exhausted: the two are equal if b is too; otherwise a is the proper prefix and sorts
    // first.
    return b == bEnd ? 0 : -1;
}

} // namespace

int32 compareRangesNoCase(const WChar* a, const WChar* aEnd, const WChar* b, const WChar* bEnd)
{
    return compareRanges(a, aEnd, b, bEnd, false);
}

int32 compareRangesNoCaseOrThrow(const WChar* a, const WChar* aEnd, const WChar* b, const WChar* bEnd)
{
    return compareRanges(a, aEnd, b, bEnd, true);
}

} // namespace qel
} // namespace vq
