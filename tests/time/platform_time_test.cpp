// The platform stand-in's time and locale services.
#include "win/error.h"
#include "win/settings.h"
#include "win/time.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void useZone(const char* zone)
{
    // tzset makes the C library read TZ again, so later local-time calls use the new zone at once.
    setenv("TZ", zone, 1);
    tzset();
}

// wday and yday are taken as given, not computed. For example, 2026-03-05 is passed as Thursday
// (4) and day 63 counted from 0, since 31 + 28 + 4 = 63.
std::tm calendar(int year, int month, int day, int hour, int minute, int second, int wday, int yday)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = wday;
    t.tm_yday = yday;
    t.tm_isdst = 0;
    return t;
}

std::string format(const char* f, const std::tm& t)
{
    char buffer[256];
    // Prefilling with x means a missing terminator would make strlen disagree with the returned
    // count.
    std::memset(buffer, 'x', sizeof buffer);
    const std::size_t n = win::strftime(buffer, sizeof buffer, f, &t);
    EXPECT_EQ(n, std::strlen(buffer));
    return buffer;
}

win::FILETIME fileTime(unsigned long long ticks)
{
    // FILETIME holds 100-nanosecond ticks as low and high 32-bit halves; ticksOf joins them again.
    return win::FILETIME{static_cast<win::DWORD>(ticks), static_cast<win::DWORD>(ticks >> 32)};
}

unsigned long long ticksOf(const win::FILETIME& t)
{
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

} // namespace

TEST(PlatformStrftime, WindowsConversionsAndTheHashFlag)
{
    useZone("UTC");
    const std::tm morning = calendar(2026, 3, 5, 7, 8, 9, 4, 63);
    const std::tm midnight = calendar(2005, 1, 9, 0, 0, 0, 0, 8);
    // Year 5 checks four-digit padding for %Y (0005) and day 365 for the last day of that year.
    const std::tm noon = calendar(5, 12, 31, 12, 30, 0, 6, 364);
    struct Row {
        const std::tm* time;
        const char* format;
        const char* expected;
    };
    // The # flag drops leading zeros (%#j of day 63 gives 64, %#y gives 26), and in %#x and %#c it
    // selects the long date. %e pads with a blank, the E and O modifiers are ignored, and hour 0
    // prints as 12 AM under %I.
    const Row rows[] = {
        {&morning, "%#I:%M:%S %p", "7:08:09 AM"},
        {&morning, "%#m/%#d/%Y", "3/5/2026"},
        {&morning, "%A, %B %d, %Y", "Thursday, March 05, 2026"},
        {&morning, "%a %b %h", "Thu Mar Mar"},
        {&morning, "%#H|%#M|%#S|%#d|%#m|%#y|%#j", "7|8|9|5|3|26|64"},
        {&morning, "%H|%M|%S|%d|%m|%y|%j|%I", "07|08|09|05|03|26|064|07"},
        {&morning, "%c|%x|%X", "03/05/26 07:08:09|03/05/26|07:08:09"},
        {&morning, "%#x", "Thursday, March 5, 2026"},
        {&morning, "%#c", "Thursday, March 5, 2026, 07:08:09"},
        {&morning, "%F %T %R %D", "2026-03-05 07:08:09 07:08 03/05/26"},
        {&morning, "%#F %#T", "2026-3-5 7:8:9"},
        {&morning, "%U %W %V %G %g %u %w %e %C", "09 09 10 2026 26 4 4  5 20"},
        {&morning, "%EY %Od %%S 100%%", "2026 05 %S 100%"},
        {&morning, "%n%t", "\n\t"},
        {&midnight, "%I %p %#I %y %#y", "12 AM 12 05 5"},
        {&midnight, "%U %W %u", "02 01 7"},
        {&noon, "%I %p %Y %#Y %j", "12 PM 0005 5 365"},
        {&morning, "%Z %z", "UTC +0000"},
        {&morning, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(format(row.format, *row.time), row.expected);
    }
}

TEST(PlatformStrftime, InvalidConversionsAndOverflowGiveTheEmptyText)
{
    const std::tm morning = calendar(2026, 3, 5, 7, 8, 9, 4, 63);
    std::tm badMonth = morning;
    badMonth.tm_mon = 12;
    std::tm badDay = morning;
    badDay.tm_wday = 7;
    struct Row {
        const char* format;
        const std::tm* time;
        std::size_t size;
    };
    // Each row must fail: an unknown conversion, a lone trailing %, an unknown one under #, a
    // month or weekday out of range, or output with no room for the terminator. Failure returns 0
    // and leaves an empty text.
    const Row rows[] = {
        {"%Q", &morning, 64},
        {"abc%", &morning, 64},
        {"%#Q", &morning, 64},
        {"%b", &badMonth, 64},
        {"%A", &badDay, 64},
        {"%H:%M:%S", &morning, 8}, // needs 9 with the terminator
        {"x", &morning, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(win::strftime(buffer, row.size, row.format, row.time), 0u);
        EXPECT_EQ(buffer[0], '\0');
    }
    // Nine bytes are exactly enough for eight characters plus the terminator.
    char buffer[9];
    EXPECT_EQ(win::strftime(buffer, sizeof buffer, "%H:%M:%S", &morning), 8u);
    EXPECT_STREQ(buffer, "07:08:09");
    // With size 0 nothing fits, and 0 is returned.
    EXPECT_EQ(win::strftime(buffer, 0, "x", &morning), 0u);
}

TEST(PlatformFileTime, SystemTimeFromTicks)
{
    struct Row {
        unsigned long long ticks;
        int year, month, day, dayOfWeek, hour, minute, second, millisecond;
    };
    // Ticks count 100 ns from 1601-01-01, a Monday, and 116444736000000000 is the start of 1970.
    // 864000000000 ticks make one day, so 145790 days reach 2000-02-29. The added 1234567 ticks
    // are 123.4567 ms, shown as 123.
    const Row rows[] = {
        {0, 1601, 1, 1, 1, 0, 0, 0, 0},
        {116444736000000000ULL, 1970, 1, 1, 4, 0, 0, 0, 0},
        {145790ULL * 864000000000ULL + 1234567, 2000, 2, 29, 2, 0, 0, 0, 123},
        {265046774399ULL * 10000000ULL + 9999999, 9999, 12, 31, 5, 23, 59, 59, 999},
        {0x7FFFFFFFFFFFFFFFULL, 30828, 9, 14, 4, 2, 48, 5, 477},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ticks);
        const win::FILETIME t = fileTime(row.ticks);
        win::SYSTEMTIME st{};
        ASSERT_TRUE(win::FileTimeToSystemTime(&t, &st));
        EXPECT_EQ(st.wYear, row.year);
        EXPECT_EQ(st.wMonth, row.month);
        EXPECT_EQ(st.wDay, row.day);
        EXPECT_EQ(st.wDayOfWeek, row.dayOfWeek);
        EXPECT_EQ(st.wHour, row.hour);
        EXPECT_EQ(st.wMinute, row.minute);
        EXPECT_EQ(st.wSecond, row.second);
        EXPECT_EQ(st.wMilliseconds, row.millisecond);
    }
    // With the top bit set the value is past the largest accepted tick count, and it is refused
    // with ERROR_INVALID_PARAMETER.
    const win::FILETIME tooLate = fileTime(0x8000000000000000ULL);
    win::SYSTEMTIME st{};
    win::SetLastError(0);
    EXPECT_FALSE(win::FileTimeToSystemTime(&tooLate, &st));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(PlatformFileTime, LocalFileTimeAppliesTheZonesOffset)
{
    // Noon of 1970-01-01 in ticks: the 1970 start plus 12 hours at 10^7 ticks per second.
    const unsigned long long noon = 116444736000000000ULL + 12ULL * 3600 * 10000000;
    win::FILETIME local{};
    const win::FILETIME utc = fileTime(noon);
    useZone("UTC");
    ASSERT_TRUE(win::FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(ticksOf(local), noon);
    useZone("EST5");
    ASSERT_TRUE(win::FileTimeToLocalFileTime(&utc, &local));
    // EST5 is five hours west, so local time is five hours less.
    EXPECT_EQ(ticksOf(local), noon - 5ULL * 3600 * 10000000);
    // Before 1601 in local time: refused, not wrapped.
    const win::FILETIME early = fileTime(1000);
    // Still under EST5, 1000 ticks minus five hours would fall below zero.
    EXPECT_FALSE(win::FileTimeToLocalFileTime(&early, &local));
    // POSIX UTC-3 is three hours east, so the largest tick count would grow past the limit and is
    // refused.
    useZone("UTC-3");
    const win::FILETIME last = fileTime(0x7FFFFFFFFFFFFFFFULL);
    EXPECT_FALSE(win::FileTimeToLocalFileTime(&last, &local));
}

TEST(PlatformFileTime, LocalTime64KeepsTheRunTimesRange)
{
    useZone("UTC");
    struct Row {
        win::__time64_t t;
        bool valid;
        int year, yday;
    };
    // The accepted range is 0 through 32535215999, the last second of year 3000 (day 364); one
    // second more or any negative time gives null with EINVAL.
    const Row rows[] = {
        {-1, false, 0, 0},
        {0, true, 1970, 0},
        {32535215999LL, true, 3000, 364},
        {32535215999LL + 1, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        errno = 0;
        const std::tm* t = win::_localtime64(&row.t);
        if (!row.valid) {
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(errno, EINVAL);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tm_year + 1900, row.year);
        EXPECT_EQ(t->tm_yday, row.yday);
    }
    useZone("EST5");
    const win::__time64_t epoch = 0;
    const std::tm* t = win::_localtime64(&epoch);
    ASSERT_NE(t, nullptr);
    // In EST5 the epoch falls at 19:00 on the last day of 1969, with tm_year 69.
    EXPECT_EQ(t->tm_year, 69);
    EXPECT_EQ(t->tm_hour, 19);
}

TEST(PlatformClock, FixedClockOverride)
{
    // While set, the override comes back as the current time unchanged.
    win::setSystemTimeOverride(123456789012345ULL);
    win::FILETIME now{};
    win::GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(ticksOf(now), 123456789012345ULL);
    win::clearSystemTimeOverride();
    win::GetSystemTimeAsFileTime(&now);
    // Ticks since 1601 become Unix seconds by removing the 1970 offset and dividing by 10^7, then
    // are compared with time() within 5 s.
    const long long since1970 = static_cast<long long>((ticksOf(now) - 116444736000000000ULL) / 10000000ULL);
    EXPECT_NEAR(static_cast<double>(since1970), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST(PlatformLocale, DefaultsOverridesSizesAndFailures)
{
    // Clears environment values and settings for all four so only defaults remain; the registry
    // file named next does not exist.
    for (const char* name : {"TSV_TIME_FORMAT", "TSV_SHORT_DATE_FORMAT", "TSV_LONG_DATE_FORMAT", "TSV_DECIMAL_SEPARATOR"}) {
        unsetenv(name);
        win::clearSetting(name);
    }
    win::setSetting("TSV_REGISTRY_FILE", "/nonexistent/registry.reg");
    struct Row {
        win::LCTYPE type;
        const char* expected;
    };
    const Row defaults[] = {
        {win::LOCALE_STIMEFORMAT, "h:mm:ss tt"},
        {win::LOCALE_SSHORTDATE, "M/d/yyyy"},
        {win::LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
        {win::LOCALE_SDECIMAL, "."},
    };
    for (const Row& row : defaults) {
        SCOPED_TRACE(row.expected);
        char buffer[64];
        const int n = win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, row.type, buffer, sizeof buffer);
        // The returned count includes the terminator, so "h:mm:ss tt" gives 11.
        EXPECT_EQ(n, static_cast<int>(std::strlen(row.expected)) + 1);
        EXPECT_STREQ(buffer, row.expected);
        // A null buffer with size 0 asks only for the needed size.
        EXPECT_EQ(win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, row.type, nullptr, 0), n);
    }

    win::setSetting("TSV_TIME_FORMAT", "HH:mm");
    char buffer[6];
    // "HH:mm" needs 6 bytes with its terminator, so 6 fits and 5 fails with
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_STIMEFORMAT, buffer, 6), 6);
    EXPECT_STREQ(buffer, "HH:mm");
    win::SetLastError(0);
    EXPECT_EQ(win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_STIMEFORMAT, buffer, 5), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    // An unknown type fails with ERROR_INVALID_FLAGS.
    EXPECT_EQ(win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, 0x7777, buffer, 6), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_FLAGS);

    // Makes lookups fail with the given error until 0 turns this off, after which "." comes back
    // with count 2.
    win::setLocaleInfoFailure(win::ERROR_INVALID_PARAMETER);
    win::SetLastError(0);
    EXPECT_EQ(win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_SDECIMAL, buffer, 6), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    win::setLocaleInfoFailure(0);
    EXPECT_EQ(win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_SDECIMAL, buffer, 6), 2);
}

TEST(PlatformLocale, PerUserInternationalSettingsFromTheRegistry)
{
    for (const char* name : {"TSV_TIME_FORMAT", "TSV_SHORT_DATE_FORMAT", "TSV_LONG_DATE_FORMAT", "TSV_DECIMAL_SEPARATOR"}) {
        unsetenv(name);
        win::clearSetting(name);
    }
    std::string dir = std::string(TSV_BINARY_DIR) + "/time-locale-XXXXXX";
    ASSERT_NE(mkdtemp(&dir[0]), nullptr);
    const std::string file = dir + "/machine.reg";
    {
        std::ofstream out(file, std::ios::binary);
        // A REGEDIT4 text with per-user International values, where sDecimal is a dword rather
        // than a string and the long date is absent.
        out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\International]\n"
            << "\"sTimeFormat\"=\"HH:mm:ss\"\n\"sShortDate\"=\"dd.MM.yyyy\"\n\"sDecimal\"=dword:0000002c\n";
    }
    win::setSetting("TSV_REGISTRY_FILE", file);
    struct Row {
        win::LCTYPE type;
        const char* expected;
    };
    const Row rows[] = {
        {win::LOCALE_STIMEFORMAT, "HH:mm:ss"},
        {win::LOCALE_SSHORTDATE, "dd.MM.yyyy"},
        {win::LOCALE_SDECIMAL, "."}, // not a text: the default
        {win::LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        char buffer[64];
        win::SetLastError(1234);
        // Last error is preset so the check sees that a successful lookup leaves it alone.
        EXPECT_GT(win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, row.type, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, row.expected);
        EXPECT_EQ(win::GetLastError(), 1234u); // the registry lookup leaves no trace
    }
    // The override still comes first.
    win::setSetting("TSV_TIME_FORMAT", "h:mm");
    char buffer[64];
    win::GetLocaleInfoA(win::LOCALE_USER_DEFAULT, win::LOCALE_STIMEFORMAT, buffer, sizeof buffer);
    // The setting wins over the registry value HH:mm:ss.
    EXPECT_STREQ(buffer, "h:mm");
    // Clears the setting so the registry or default value applies again.
    win::clearSetting("TSV_TIME_FORMAT");
    std::system(("rm -rf '" + dir + "'").c_str());
}
