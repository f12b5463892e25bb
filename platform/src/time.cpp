/*
 * Implements time and locale functions: the system clock in 100 ns ticks since 1601, the
 * conversion of those ticks to calendar fields and to local time, C run time local time and
 * strftime, and GetLocaleInfoA for four locale texts. Each locale text comes from a setting, then
 * from the user's International registry values, then from a built-in default.
 * setSystemTimeOverride pins the clock and setLocaleInfoFailure makes GetLocaleInfoA fail; both
 * last until they are cleared. strftime builds its whole text in a Formatter and copies it out
 * only when the text and its NUL fit.
 */
#include "win/time.h"

#include "win/error.h"
#include "win/registry.h"
#include "win/settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace win {
namespace {

constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorInvalidFlags = 1004;

// FILETIME counts 100 ns ticks: 10,000,000 per second and 864,000,000,000 per day.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDays1601To1970 = 134774;
// 3000-12-31 23:59:59 UTC, the last second the C run time's local time accepts.
constexpr std::int64_t kLastLocalTime64 = 32535215999;

// Bridges to the stand-in's last error and registry store.
void setLastErrorCode(DWORD error) { SetLastError(error); }
// A REG_SZ value of HKEY_CURRENT_USER\Control Panel\International; nothing
// when the key, the value or a text of that type is missing.
std::optional<std::string> internationalSetting(const char* valueName)
{
    // The last error is saved and restored, so registry lookups never change the error the caller
    // sees.
    const DWORD savedError = GetLastError();
    HKEY key = nullptr;
    std::optional<std::string> result;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_QUERY_VALUE, &key) == 0) {
        DWORD type = 0;
        DWORD size = 0;
        // The first query asks only for the size; the second reads the value into a buffer of that
        // size.
        if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == 0 && type == REG_SZ) {
            std::string data(size, '\0');
            if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) == 0 &&
                type == REG_SZ) {
                // The second query may report a smaller size, so the text is cut to it without
                // going past the buffer.
                data.resize(std::min<std::size_t>(size, data.size()));
                // The text ends at its first NUL.
                result = data.substr(0, data.find('\0'));
            }
        }
        RegCloseKey(key);
    }
    SetLastError(savedError);
    return result;
}

// The pinned tick count is read only while g_clockFixed is true.
std::atomic<bool> g_clockFixed{false};
std::atomic<ULONGLONG> g_clockTicks{0};
std::atomic<DWORD> g_localeFailure{0};

// Proleptic Gregorian calendar, days counted from 1970-01-01.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // After this shift each year runs from March to February, so the leap day falls last. An era
    // is 400 years of 146097 days, and subtracting 146096 rounds negative days down. Trace for z =
    // 0: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1, month 1 and year 1969 + 1
    // = 1970.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

ULONGLONG ticksOf(const FILETIME& t)
{
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME fileTimeOf(ULONGLONG ticks)
{
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

// The user's locale text for a type, before any size handling.
std::optional<std::string> localeText(LCTYPE type)
{
    const char* settingName = nullptr;
    const char* valueName = nullptr;
    const char* fallback = nullptr;
    switch (type) {
    case LOCALE_STIMEFORMAT:
        settingName = "TSV_TIME_FORMAT";
        valueName = "sTimeFormat";
        fallback = "h:mm:ss tt";
        break;
    case LOCALE_SSHORTDATE:
        settingName = "TSV_SHORT_DATE_FORMAT";
        valueName = "sShortDate";
        fallback = "M/d/yyyy";
        break;
    case LOCALE_SLONGDATE:
        settingName = "TSV_LONG_DATE_FORMAT";
        valueName = "sLongDate";
        fallback = "dddd, MMMM d, yyyy";
        break;
    case LOCALE_SDECIMAL:
        settingName = "TSV_DECIMAL_SEPARATOR";
        valueName = "sDecimal";
        fallback = ".";
        break;
    default:
        // Any other type makes GetLocaleInfoA fail with the invalid-flags error.
        return std::nullopt;
    }
    // hasSetting tests presence, so a setting that is set but empty still wins and yields "".
    if (hasSetting(settingName))
        return setting(settingName);
    if (auto fromRegistry = internationalSetting(valueName))
        return fromRegistry;
    return std::string(fallback);
}

// --- strftime -------------------------------------------------------------

const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[] = {"January", "February", "March", "April", "May", "June",
                                  "July", "August", "September", "October", "November", "December"};

// Holds a reference to the caller's tm, so it must not outlive it. Composite conversions call
// format again, appending to the same out_.
class Formatter {
public:
    Formatter(const std::tm& t) : t_(t) {}

    // False for an invalid parameter.
    bool format(const char* f)
    {
        while (*f) {
            if (*f != '%') {
                out_ += *f++;
                continue;
            }
            ++f;
            bool alternate = false;
            // '#' drops number padding for this conversion only. E and O modifiers are accepted
            // and have no effect.
            if (*f == '#') {
                alternate = true;
                ++f;
            }
            if (*f == 'E' || *f == 'O')
                ++f;
            // A '%' at the very end of the format is an invalid parameter.
            if (!*f)
                return false;
            if (!conversion(*f++, alternate))
                return false;
        }
        return true;
    }

    const std::string& text() const { return out_; }

private:
    // width counts digits only, and the sign goes before the padding: number(-5, 2) gives "-05".
    // With alternate set there is no padding, so number(7, 2, true) gives "7".
    void number(long long value, int width, bool alternate, char pad = '0')
    {
        std::string digits = std::to_string(value < 0 ? -value : value);
        if (value < 0)
            out_ += '-';
        if (!alternate)
            for (int i = static_cast<int>(digits.size()); i < width; ++i)
                out_ += pad;
        out_ += digits;
    }

    static bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

    int year() const { return t_.tm_year + 1900; }

    // Week of the year with weeks starting on firstDay (0 Sunday, 1 Monday).
    int weekNumber(int firstDay) const
    {
        // Days before the year's first firstDay fall in week 0. For example, Jan 1 on a Tuesday
        // with firstDay 1 gives wday 1 and (0 + 7 - 1) / 7 = 0.
        const int wday = (t_.tm_wday - firstDay + 7) % 7;
        return (t_.tm_yday + 7 - wday) / 7;
    }

    static bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

    // ISO 8601 week-based year and week.
    void isoWeek(long long& isoYear, int& week) const
    {
        long long y = year();
        const int wday = (t_.tm_wday + 6) % 7; // Monday 0
        // ISO week 1 is the week holding the year's first Thursday. For example, Fri Jan 1 2021
        // gives wday 4 and w = 6 / 7 = 0, so the day belongs to 2020, a leap year: (0 + 366 - 4 +
        // 10) / 7 = 53.
        int w = (t_.tm_yday - wday + 10) / 7;
        if (w < 1) {
            --y;
            const int daysPrev = isLeap(y) ? 366 : 365;
            w = (t_.tm_yday + daysPrev - wday + 10) / 7;
        } else {
            const int days = isLeap(y) ? 366 : 365;
            // If this week's Thursday falls past year end, the day is in week 1 of the next year.
            // For example, Tue Dec 31 2024 has yday 365 and wday 1: 365 - 1 + 3 = 367 >= 366.
            if (t_.tm_yday - wday + 3 >= days) {
                ++y;
                w = 1;
            }
        }
        isoYear = y;
        week = w;
    }

    bool conversion(char c, bool alt)
    {
        switch (c) {
        case 'a':
            // Name lookups check their field before indexing the arrays; numeric conversions print
            // out-of-range values as they are.
            if (!inRange(t_.tm_wday, 0, 6))
                return false;
            out_ += kDayShort[t_.tm_wday];
            return true;
        case 'A':
            if (!inRange(t_.tm_wday, 0, 6))
                return false;
            out_ += kDayLong[t_.tm_wday];
            return true;
        case 'b':
        case 'h':
            if (!inRange(t_.tm_mon, 0, 11))
                return false;
            out_ += kMonthShort[t_.tm_mon];
            return true;
        case 'B':
            if (!inRange(t_.tm_mon, 0, 11))
                return false;
            out_ += kMonthLong[t_.tm_mon];
            return true;
        case 'c':
            // The alternate forms write full names and drop the leading zero of the day.
            return alt ? format("%A, %B %#d, %Y, %H:%M:%S") : format("%m/%d/%y %H:%M:%S");
        case 'x':
            return alt ? format("%A, %B %#d, %Y") : format("%m/%d/%y");
        case 'X':
            return format("%H:%M:%S");
        case 'C':
            number(year() / 100, 2, alt);
            return true;
        case 'd':
            number(t_.tm_mday, 2, alt);
            return true;
        case 'e':
            number(t_.tm_mday, 2, alt, ' ');
            return true;
        case 'D':
            return format(alt ? "%#m/%#d/%#y" : "%m/%d/%y");
        case 'F':
            return format(alt ? "%#Y-%#m-%#d" : "%Y-%m-%d");
        case 'H':
            number(t_.tm_hour, 2, alt);
            return true;
        case 'I': {
            const int h = t_.tm_hour % 12;
            number(h == 0 ? 12 : h, 2, alt);
            return true;
        }
        case 'j':
            number(t_.tm_yday + 1, 3, alt);
            return true;
        case 'm':
            number(t_.tm_mon + 1, 2, alt);
            return true;
        case 'M':
            number(t_.tm_min, 2, alt);
            return true;
        case 'n':
            out_ += '\n';
            return true;
        case 't':
            out_ += '\t';
            return true;
        case 'p':
            if (!inRange(t_.tm_hour, 0, 23))
                return false;
            out_ += t_.tm_hour < 12 ? "AM" : "PM";
            return true;
        case 'r':
            return format(alt ? "%#I:%#M:%#S %p" : "%I:%M:%S %p");
        case 'R':
            return format(alt ? "%#H:%#M" : "%H:%M");
        case 'T':
            return format(alt ? "%#H:%#M:%#S" : "%H:%M:%S");
        case 'S':
            number(t_.tm_sec, 2, alt);
            return true;
        case 'u':
            if (!inRange(t_.tm_wday, 0, 6))
                return false;
            number(t_.tm_wday == 0 ? 7 : t_.tm_wday, 1, alt);
            return true;
        case 'w':
            if (!inRange(t_.tm_wday, 0, 6))
                return false;
            number(t_.tm_wday, 1, alt);
            return true;
        case 'U':
            number(weekNumber(0), 2, alt);
            return true;
        case 'W':
            number(weekNumber(1), 2, alt);
            return true;
        case 'V':
        case 'g':
        case 'G': {
            long long isoYear = 0;
            int week = 0;
            isoWeek(isoYear, week);
            if (c == 'V')
                number(week, 2, alt);
            else if (c == 'g')
                number(isoYear % 100, 2, alt);
            else
                number(isoYear, 4, alt);
            return true;
        }
        case 'y':
            // The double modulus keeps negative years in 0..99: year -1 gives -1 + 100 = 99.
            number(((year() % 100) + 100) % 100, 2, alt);
            return true;
        case 'Y':
            number(year(), 4, alt);
            return true;
        case 'z':
        case 'Z': {
            // tzset refreshes timezone, daylight and tzname from TZ before they are read.
            tzset();
            if (t_.tm_isdst < 0)
                return true; // unknown zone: nothing
            const bool dst = t_.tm_isdst > 0 && daylight;
            if (c == 'Z') {
                out_ += tzname[dst ? 1 : 0];
                return true;
            }
            // timezone holds seconds west of UTC, so it is negated, and daylight time adds an
            // hour. For example, timezone 18000 with daylight time gives -14400, written as
            // "-0400".
            long offset = -timezone + (dst ? 3600 : 0);
            out_ += offset < 0 ? '-' : '+';
            if (offset < 0)
                offset = -offset;
            number(offset / 3600, 2, false);
            number((offset / 60) % 60, 2, false);
            return true;
        }
        case '%':
            out_ += '%';
            return true;
        default:
            return false;
        }
    }

    const std::tm& t_;
    std::string out_;
};

} // namespace

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size)
{
    // An injected error fails every call until it is set back to 0.
    if (const DWORD failure = g_localeFailure.load()) {
        setLastErrorCode(failure);
        return 0;
    }
    // A size of 0 with null data is allowed and asks for the needed length.
    if (size < 0 || (size > 0 && !data)) {
        setLastErrorCode(kErrorInvalidParameter);
        return 0;
    }
    (void)locale; // every locale answers as the user's
    const std::optional<std::string> text = localeText(type);
    if (!text) {
        setLastErrorCode(kErrorInvalidFlags);
        return 0;
    }
    // needed counts the NUL: "M/d/yyyy" has 8 characters, so 9.
    const int needed = static_cast<int>(text->size()) + 1;
    if (size == 0)
        return needed;
    if (size < needed) {
        setLastErrorCode(kErrorInsufficientBuffer);
        return 0;
    }
    std::memcpy(data, text->c_str(), static_cast<std::size_t>(needed));
    return needed;
}

void GetSystemTimeAsFileTime(FILETIME* now)
{
    if (!now)
        return;
    if (g_clockFixed.load()) {
        *now = fileTimeOf(g_clockTicks.load());
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Unix seconds are shifted to the 1601 epoch. tv_sec 0 gives 134774 * 86400 * 10^7 =
    // 116444736000000000 ticks.
    const ULONGLONG ticks = static_cast<ULONGLONG>((std::int64_t{ts.tv_sec} + kDays1601To1970 * 86400) *
                                                   kTicksPerSecond + ts.tv_nsec / 100);
    *now = fileTimeOf(ticks);
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out)
{
    if (!time || !out) {
        setLastErrorCode(kErrorInvalidParameter);
        return FALSE;
    }
    const ULONGLONG ticks = ticksOf(*time);
    // Values above the largest int64 are rejected, so the signed day arithmetic below holds.
    if (ticks > 0x7FFFFFFFFFFFFFFFull) {
        setLastErrorCode(kErrorInvalidParameter);
        return FALSE;
    }
    const std::int64_t days = static_cast<std::int64_t>(ticks / kTicksPerDay);
    std::int64_t rest = static_cast<std::int64_t>(ticks % kTicksPerDay);
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days - kDays1601To1970, year, month, day);
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    out->wDay = static_cast<WORD>(day);
    // Day 0 was a Monday, so adding 1 makes Sunday 0: days 6 gives 7 % 7 = 0.
    out->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    out->wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
    rest %= kTicksPerSecond * 3600;
    out->wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60));
    rest %= kTicksPerSecond * 60;
    out->wSecond = static_cast<WORD>(rest / kTicksPerSecond);
    rest %= kTicksPerSecond;
    // There are 10,000 ticks per millisecond; anything finer is dropped.
    out->wMilliseconds = static_cast<WORD>(rest / 10000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* time, FILETIME* out)
{
    if (!time || !out) {
        setLastErrorCode(kErrorInvalidParameter);
        return FALSE;
    }
    // The present offset, whatever the date converted: Windows does the same.
    const std::time_t now = std::time(nullptr);
    tzset();
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC, so zones east of UTC move the time forward.
    const std::int64_t bias = std::int64_t{local.tm_gmtoff} * kTicksPerSecond;
    const std::int64_t ticks = static_cast<std::int64_t>(ticksOf(*time));
    // A FILETIME with its top bit set reads as negative here and is rejected.
    if (ticks < 0) {
        setLastErrorCode(kErrorInvalidParameter);
        return FALSE;
    }
    std::int64_t result = 0;
    // Both overflow and a result before 1601 fail.
    if (__builtin_add_overflow(ticks, bias, &result) || result < 0) {
        setLastErrorCode(kErrorInvalidParameter);
        return FALSE;
    }
    *out = fileTimeOf(static_cast<ULONGLONG>(result));
    return TRUE;
}

std::tm* _localtime64(const __time64_t* time)
{
    // Each thread has its own result, which stays valid until that thread calls again.
    thread_local std::tm result;
    if (!time || *time < 0 || *time > kLastLocalTime64) {
        errno = EINVAL;
        return nullptr;
    }
    const std::time_t t = static_cast<std::time_t>(*time);
    tzset();
    if (!localtime_r(&t, &result)) {
        errno = EINVAL;
        return nullptr;
    }
    return &result;
}

std::size_t strftime(char* out, std::size_t max, const char* format, const std::tm* time)
{
    if (!out || max == 0) {
        errno = EINVAL;
        return 0;
    }
    // The output is emptied as soon as it is known to be writable, so every later failure leaves
    // "".
    out[0] = '\0';
    if (!format || !time) {
        errno = EINVAL;
        return 0;
    }
    Formatter f(*time);
    if (!f.format(format)) {
        errno = EINVAL;
        return 0;
    }
    const std::string& text = f.text();
    // A result that does not fit returns 0 without setting errno and leaves the output empty.
    if (text.size() + 1 > max)
        return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return text.size();
}

void setSystemTimeOverride(ULONGLONG ticks)
{
    // The ticks are stored before the flag, so a reader that sees the flag set also sees these
    // ticks.
    g_clockTicks.store(ticks);
    g_clockFixed.store(true);
}

// Only the flag is cleared; the old ticks stay unused until the next override.
void clearSystemTimeOverride() { g_clockFixed.store(false); }

void setLocaleInfoFailure(DWORD error) { g_localeFailure.store(error); }

} // namespace win
