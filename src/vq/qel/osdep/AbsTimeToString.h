#pragma once
// An AbsTime as text through strftime, in UTC or local time, with up to three
// digits of fractional seconds in the user's decimal separator.
#include "vq/qel/AbsTime.h"
#include "vq/qel/WString.h"

#include <ctime>

namespace vq {
namespace qel {
namespace osdep {

// Calendar conversions (kind): 0 UTC, 1 local time through the C run time
// (falling back to 2 outside its range), 2 local time through Windows; any
// other value as 1.
constexpr int32 timeKindUtc = 0;
constexpr int32 timeKindLocal = 1;
constexpr int32 timeKindLocalViaFileTime = 2;

// dateformat and timeformat are strftime formats; null takes the user's
// (GetSystemDateFormat, GetSystemTimeFormat). digits 0 to 3, else
// InvalidArgument. suffix follows the time part. A carry of the rounded
// fraction into the next second is added to `when`. "" for AbsTime::noTime,
// and "" when the result does not fit the strftime buffer.
WString AbsTimeToString(AbsTime& when, const WChar* dateformat, const WChar* timeformat, uint32 digits, int32 kind,
                        bool timefirst, const WChar* suffix);

// Puts the separator and `digits` digits of the rounded fraction after every
// real %S and %#S of format; a rounding up to a whole second adds the second to `when`.
void insertFractionalSeconds(WString& format, AbsTime& when, uint32 digits);

// The user's LOCALE_SDECIMAL; a failing locale call throws WinError.
WString getDecimalSeparator();

// UTC calendar fields of a FILETIME; tm_isdst -1, milliseconds dropped.
// Throws OutOfRange for a time Windows cannot convert or a year past 9999.
void fileTimeToTm(const win::FILETIME* time, std::tm* out);
// Local time through the Windows conversions. nearest rounds the 100-ns ticks
// to nearest, else toward zero. Throws OutOfRange.
void absTimeToLocalTmViaFileTime(AbsTime& when, std::tm* out, bool nearest = true);
// Local time through the C run time under timeLock, else the Windows path.
void absTimeToLocalTm(AbsTime& when, std::tm* out, bool nearest);
// 0-based day of the year; -1 for a month outside 1 to 12.
int32 dayOfYear(uint16 day, uint16 month, uint16 year);

} // namespace osdep
} // namespace qel
} // namespace vq
