/*
 * Turns an AbsTime into text. The caller's or the user's date and time formats are joined, and the
 * rounded fraction is spliced after each seconds directive. The time is then broken into calendar
 * fields in UTC or local time, and strftime renders the narrowed format. Rounding may carry into
 * the next second and update `when`, which is why the conversions take it by reference. The
 * run-time local path runs under timeLock and falls back to the Windows path when it refuses the
 * time.
 */
#include "vq/qel/osdep/AbsTimeToString.h"

#include "vq/qel/String.h"
#include "vq/qel/exception/Exception.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/CriticalSection.h"
#include "vq/qel/osdep/GetSystemDateFormat.h"
#include "vq/qel/osdep/GetSystemTimeFormat.h"
#include "vq/qel/osdep/WinError.h"

#include "win/time.h"

#include <string>

namespace vq {
namespace qel {
namespace osdep {
namespace {

const char* const kSource = "vq\\qel\\osdep\\AbsTimeToString";

// Splits the tick count into the two 32-bit words of a FILETIME, e.g. 2^32 + 5 gives low 5 and
// high 1.
win::FILETIME fileTimeOf(int64 ticks)
{
    const uint64 bits = static_cast<uint64>(ticks);
    win::FILETIME time;
    time.dwLowDateTime = static_cast<win::DWORD>(bits & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<win::DWORD>(bits >> 32);
    return time;
}

// 100-nanosecond ticks since 1601. A time whose ticks do not fit is refused
// here, not handed on wrapped.
int64 fileTimeTicks(const AbsTime& when, bool nearest, int32 line)
{
    int32 error = 0;
    const int64 ticks = AbsTime::toUnitsSinceEpoch(when, 1601, AbsTime::unit100Nanoseconds,
                                                   nearest ? AbsTime::roundNearestEven : AbsTime::roundTowardZero,
                                                   &error);
    // A negative error means the ticks did not fit; `line` marks the caller's throw site.
    if (error < 0)
        throw stampAndCopy(exception::OutOfRange(), kSource, line);
    return ticks;
}

// fraction / 2^64 x scale, rounded half up; scale is at most 1000.
uint64 roundedFraction(uint64 fraction, uint64 scale)
{
    // Multiplies in 32-bit halves so no product overflows. Example: fraction 2^63 (half a second)
    // and scale 10 give low 0 and high 10·2^31; adding 2^31 gives 11·2^31, and shifting by 32
    // gives 5.
    const uint64 low = (fraction & 0xFFFFFFFFu) * scale;
    const uint64 high = (fraction >> 32) * scale + (low >> 32);
    // The half (2^63) sits wholly in the upper 32 bits of the low word's sum.
    return (high + (uint64(1) << 31)) >> 32;
}

} // namespace

WString getDecimalSeparator()
{
    char separator[5];
    if (win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_SDECIMAL, separator, sizeof separator) == 0)
        throw stampAndCopy(WinError(), kSource, 187);
    return WString(separator);
}

void insertFractionalSeconds(WString& format, AbsTime& when, uint32 digits)
{
    if (digits == 0)
        return;
    // Keeps scale within the 1000 that roundedFraction is written for.
    if (digits > 3)
        throw stampAndCopy(exception::InvalidArgument(), kSource, 520);
    uint64 scale = 1;
    for (uint32 i = 0; i < digits; ++i)
        scale *= 10;
    // Rounded on the exact 64-bit fraction: a double of it reads as a whole
    // second within 2^-53 and would lose the carry.
    const uint64 v = roundedFraction(when.fraction, scale);
    // A fraction rounding to the full scale moves `when` on a second and shows zeros, e.g. 0.9996
    // s with three digits rounds to 1000.
    if (v >= scale)
        when = Int128::add(when, Int128(1, 0));
    // The separator passes strftime unchanged.
    WString text;
    const WString separator = getDecimalSeparator();
    for (const WChar* p = separator.begin(); p != separator.end(); ++p) {
        // Each percent sign is doubled so strftime prints it rather than reading a directive.
        if (*p == u'%')
            text.append(1, u'%');
        text.append(1, *p);
    }
    // Zero-padded to `digits` places, e.g. v 5 with three digits gives "005".
    std::string number = std::to_string(static_cast<unsigned long long>(v >= scale ? 0 : v));
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    for (char ch : number)
        text.append(1, static_cast<WChar>(ch));

    // After every real %S and %#S; an escaped %% is skipped whole.
    uint32 i = 0;
    while (i < format.length()) {
        if (format[i] != u'%') {
            ++i;
            continue;
        }
        uint32 j = i + 1;
        if (j < format.length() && format[j] == u'#')
            ++j;
        if (j >= format.length())
            break;
        if (format[j] == u'S') {
            // The text goes right after the S, and i skips it so the digits are never rescanned.
            // For example, "%H:%M:%S" with ",05" becomes "%H:%M:%S,05" and i moves from 6 to 11.
            format.insertAfter(text.c_str(), static_cast<int32>(j));
            i = j + 1 + text.length();
        } else {
            i = j + 1;
        }
    }
}

int32 dayOfYear(uint16 day, uint16 month, uint16 year)
{
    static const int32 kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (month < 1 || month > 12)
        return -1;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Example: 1 March 2024 gives 59 + 1 - 1 + 1 = 60.
    return kDaysBefore[month - 1] + day - 1 + (month > 2 && leap ? 1 : 0);
}

void fileTimeToTm(const win::FILETIME* time, std::tm* out)
{
    win::SYSTEMTIME st{};
    if (!win::FileTimeToSystemTime(time, &st))
        throw stampAndCopy(exception::OutOfRange(), kSource, 147);
    if (st.wYear >= 10000)
        throw stampAndCopy(exception::OutOfRange(), kSource, 152);
    *out = std::tm{};
    out->tm_sec = st.wSecond;
    out->tm_min = st.wMinute;
    out->tm_hour = st.wHour;
    out->tm_mday = st.wDay;
    // tm counts months from 0 and years from 1900. The daylight flag stays unknown (-1) because
    // SYSTEMTIME carries none.
    out->tm_mon = st.wMonth - 1;
    out->tm_year = st.wYear - 1900;
    out->tm_wday = st.wDayOfWeek;
    out->tm_yday = dayOfYear(st.wDay, st.wMonth, st.wYear);
    out->tm_isdst = -1;
}

void absTimeToLocalTmViaFileTime(AbsTime& when, std::tm* out, bool nearest)
{
    const win::FILETIME utc = fileTimeOf(fileTimeTicks(when, nearest, 167));
    win::FILETIME local{};
    if (!win::FileTimeToLocalFileTime(&utc, &local))
        throw stampAndCopy(exception::OutOfRange(), kSource, 167);
    fileTimeToTm(&local, out);
}

void absTimeToLocalTm(AbsTime& when, std::tm* out, bool nearest)
{
    try {
        // The lock spans the _localtime64 call and the copy of its fields out of the run time's
        // storage.
        ScopedLock lock(timeLock);
        int32 error = 0;
        const win::__time64_t t = AbsTime::toUnitsSinceEpoch(
            when, 1970, AbsTime::unitSecond, nearest ? AbsTime::roundNearestEven : AbsTime::roundTowardZero, &error);
        // A wrapped count must not pass for a date within the range.
        const std::tm* local = error < 0 ? nullptr : win::_localtime64(&t);
        if (!local)
            throw stampAndCopy(exception::OutOfRange(), kSource, 382);
        *out = std::tm{};
        out->tm_sec = local->tm_sec;
        out->tm_min = local->tm_min;
        out->tm_hour = local->tm_hour;
        out->tm_mday = local->tm_mday;
        out->tm_mon = local->tm_mon;
        out->tm_year = local->tm_year;
        out->tm_wday = local->tm_wday;
        out->tm_yday = local->tm_yday;
        out->tm_isdst = local->tm_isdst;
        return;
    } catch (const exception::OutOfRange&) {
    }
    absTimeToLocalTmViaFileTime(when, out, nearest);
}

WString AbsTimeToString(AbsTime& when, const WChar* dateformat, const WChar* timeformat, uint32 digits, int32 kind,
                        bool timefirst, const WChar* suffix)
{
    if (digits > 3)
        throw stampAndCopy(exception::InvalidArgument(), kSource, 520);
    // Checked before any format is fetched, so noTime gives "" whatever the formats.
    if (when == AbsTime::noTime)
        return WString();
    const WString date = dateformat ? WString(dateformat) : GetSystemDateFormat();
    WString time = timeformat ? WString(timeformat) : GetSystemTimeFormat();
    // The suffix is added before the fraction is spliced in, so the digits land after %S and
    // before the suffix.
    if (suffix && *suffix && !time.empty())
        time = time + u" " + suffix;
    if (digits > 0 && !time.empty())
        insertFractionalSeconds(time, when, digits);

    const bool both = !date.empty() && !time.empty();
    WString format = timefirst ? time : date;
    if (both)
        format.append(u" ");
    format.append(timefirst ? date : time);

    // With a fraction shown the seconds are cut, never rounded again: a carry
    // has already moved `when` to the right second.
    const bool nearest = digits == 0;
    std::tm calendar{};
    // kind 0 takes UTC fields and 2 the Windows local path; any other value takes the run-time
    // path with its fallback.
    switch (kind) {
    case timeKindUtc: {
        const win::FILETIME utc = fileTimeOf(fileTimeTicks(when, nearest, 147));
        fileTimeToTm(&utc, &calendar);
        break;
    }
    case timeKindLocalViaFileTime:
        absTimeToLocalTmViaFileTime(when, &calendar, nearest);
        break;
    default:
        absTimeToLocalTm(when, &calendar, nearest);
        break;
    }

    const String narrow(format);
    char buffer[512];
    const std::size_t written = win::strftime(buffer, sizeof buffer, narrow.c_str(), &calendar);
    // strftime returns 0 both on overflow of the 512 bytes and for an empty result; both give "".
    if (written == 0)
        return WString();
    return WString(buffer, buffer + written);
}

} // namespace osdep
} // namespace qel
} // namespace vq
