/*
 * Tests osdep::AbsTimeToString, which formats an AbsTime through wide strftime-style formats, and
 * the helpers behind it: pictureToStrftime turns locale pictures such as h:mm:ss tt into such
 * formats, and GetSystemTimeFormat, GetSystemDateFormat and getDecimalSeparator read the user's
 * pictures and separator from settings. The TimeText fixture pins TZ to UTC, removes environment
 * variables with the settings' names and points the registry file at a missing path, so defaults
 * are predictable; TearDown turns off injected locale failures. Settings set with win::setSetting
 * are not reset by the fixture, so each test clears its own. Errors are checked by the source file
 * and line stamped on thrown exceptions.
 */
#include "vq/qel/osdep/AbsTimeToString.h"

#include "vq/qel/String.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/GetSystemDateFormat.h"
#include "vq/qel/osdep/GetSystemTimeFormat.h"
#include "vq/qel/osdep/WinError.h"

#include "win/codepage.h"
#include "win/error.h"
#include "win/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using vq::qel::AbsTime;
using vq::qel::Int128;
using vq::qel::String;
using vq::qel::WChar;
using vq::qel::WString;
using vq::qel::int32;
using vq::qel::uint32;
namespace osdep = vq::qel::osdep;
namespace exc = vq::qel::exception;

namespace {

// 2026-03-05 12:00:59 UTC and 07:08:09 UTC, in seconds since 1904.
constexpr double k1200_59 = 3855556859.0;
constexpr double k0708_09 = 3855539289.0;
// 1960-06-01 10:00:00 UTC.
constexpr double k1960 = 1780394400.0;

// Converts a wide result to UTF-8 so EXPECT_EQ can compare it with narrow literals and print it on
// failure.
std::string utf8(const WString& text) { return String(text).c_str(); }

class TimeText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Local-time kinds then match UTC unless a test calls useZone; SetUp runs before every
        // test, so a zone set by one test does not reach the next.
        setenv("TZ", "UTC", 1);
        tzset();
        for (const char* name : {"TSV_TIME_FORMAT", "TSV_SHORT_DATE_FORMAT", "TSV_DECIMAL_SEPARATOR"})
            unsetenv(name);
        // No per-user settings from a registry file.
        win::setSetting("TSV_REGISTRY_FILE", "/nonexistent/registry.reg");
    }
    // Runs even when a test fails midway, so an injected locale failure never leaks into later
    // tests.
    void TearDown() override { win::setLocaleInfoFailure(0); }

    static void useZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
};

} // namespace

TEST_F(TimeText, PicturesBecomeStrftimeFormats)
{
    struct Row {
        const char* picture;
        const char16_t* expected;
    };
    // Pictures map by repeat count: h, H, m, s, d, M and y alone take the unpadded %# form,
    // doubled the padded one; MMM, MMMM, ddd and dddd give abbreviated and full names, and yyyy
    // gives %Y. Counts with no match (yyy, HHH, MMMMM, yyyyy) and every g run vanish. Quoted text
    // is copied up to the closing quote or the end, '' yields nothing, and each literal % is
    // doubled so strftime prints it.
    const Row rows[] = {
        {"h:mm:ss tt", u"%#I:%M:%S %p"},
        {"M/d/yyyy", u"%#m/%#d/%Y"},
        {"dddd, MMMM dd, yyyy", u"%A, %B %d, %Y"},
        {"yyy", u""},
        {"'Week' d", u"Week %#d"},
        {"'abc", u"abc"},
        {"gg yyyy", u" %Y"},
        {"''", u""},
        {"HH 'h' mm", u"%H h %M"},
        {"H HH HHH", u"%#H %H "},
        {"h hh m mm s ss t tt", u"%#I %I %#M %M %#S %S %p %p"},
        {"M MM MMM MMMM MMMMM", u"%#m %m %b %B "},
        {"d dd ddd dddd ddddd", u"%#d %d %a %A "},
        {"y yy yyy yyyy yyyyy", u"%#y %y  %Y "},
        {"g gg ggg", u"  "},
        // Literal text passes strftime unchanged.
        {"HH'%'mm 100% 'a%%b'", u"%H%%%M 100%% a%%%%b"},
        {"zZ-_:", u"zZ-_:"},
        // Multi-byte literal text (the process code page is UTF-8) stays whole.
        {"H'\xE6\x99\x82'mm'\xE5\x88\x86'", u"%#H\u6642%M\u5206"},
        {"dd.MM.yyyy \xC3\xA4", u"%d.%m.%Y \u00E4"},
        {"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.picture);
        // The count includes the terminating NUL, as the short calls below show.
        const WString result = osdep::pictureToStrftime(row.picture, std::strlen(row.picture) + 1);
        EXPECT_TRUE(result.equalsExactly(WString(row.expected))) << utf8(result);
    }
    // Only count - 1 bytes are read.
    EXPECT_TRUE(osdep::pictureToStrftime("HHmm", 3).equalsExactly(WString(u"%H")));
    // A count of 0 or a null picture gives an empty format.
    EXPECT_TRUE(osdep::pictureToStrftime("HH", 0).empty());
    EXPECT_TRUE(osdep::pictureToStrftime(nullptr, 5).empty());
}

TEST_F(TimeText, PictureBytesDecodeThroughTheCodePage)
{
    // Under code page 1252 the bytes decode to a-umlaut and the euro sign; the test sets code page
    // 0 again afterwards so later tests do not decode through 1252.
    win::setCodePage(1252);
    const char picture[] = "H'\xE4'mm \x80";
    EXPECT_TRUE(osdep::pictureToStrftime(picture, sizeof picture).equalsExactly(WString(u"%#H\u00E4%M \u20AC")));
    win::setCodePage(0);
}

TEST_F(TimeText, UserPicturesFromTheLocale)
{
    // With no settings and no registry file the defaults are the pictures h:mm:ss tt and M/d/yyyy
    // and a dot.
    EXPECT_TRUE(osdep::GetSystemTimeFormat().equalsExactly(WString(u"%#I:%M:%S %p")));
    EXPECT_TRUE(osdep::GetSystemDateFormat().equalsExactly(WString(u"%#m/%#d/%Y")));
    EXPECT_TRUE(osdep::getDecimalSeparator().equalsExactly(WString(u".")));
    // Settings replace the defaults and pass through the same picture conversion; they are cleared
    // at the end because SetUp does not clear them.
    win::setSetting("TSV_TIME_FORMAT", "HH:mm:ss");
    win::setSetting("TSV_SHORT_DATE_FORMAT", "dd/MM/yyyy");
    win::setSetting("TSV_DECIMAL_SEPARATOR", ",");
    EXPECT_TRUE(osdep::GetSystemTimeFormat().equalsExactly(WString(u"%H:%M:%S")));
    EXPECT_TRUE(osdep::GetSystemDateFormat().equalsExactly(WString(u"%d/%m/%Y")));
    EXPECT_TRUE(osdep::getDecimalSeparator().equalsExactly(WString(u",")));
    win::clearSetting("TSV_TIME_FORMAT");
    win::clearSetting("TSV_SHORT_DATE_FORMAT");
    win::clearSetting("TSV_DECIMAL_SEPARATOR");
}

TEST_F(TimeText, FailingLocaleCallsThrowWinErrorWithTheirStamps)
{
    win::setLocaleInfoFailure(win::ERROR_INVALID_PARAMETER);
    struct Row {
        WString (*call)();
        const char* source;
        int32 line;
    };
    // Each row pairs a locale reader with the source file and line its WinError is expected to
    // carry; the native error must equal the injected code.
    const Row rows[] = {
        {&osdep::GetSystemTimeFormat, "vq\\qel\\osdep\\GetSystemTimeFormat", 47},
        {&osdep::GetSystemDateFormat, "vq\\qel\\osdep\\GetSystemDateFormat", 47},
        {&osdep::getDecimalSeparator, "vq\\qel\\osdep\\AbsTimeToString", 187},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        try {
            row.call();
            ADD_FAILURE() << "no exception";
        } catch (const osdep::WinError& e) {
            EXPECT_STREQ(e.sourceFile, row.source);
            EXPECT_EQ(e.sourceLine, row.line);
            EXPECT_EQ(e.getNativeError(), static_cast<int32>(win::ERROR_INVALID_PARAMETER));
        }
    }
    // A separator that does not fit the five-byte buffer fails the same way.
    win::setLocaleInfoFailure(0);
    win::setSetting("TSV_DECIMAL_SEPARATOR", "-----");
    EXPECT_THROW(osdep::getDecimalSeparator(), osdep::WinError);
    win::clearSetting("TSV_DECIMAL_SEPARATOR");
}

TEST_F(TimeText, FormatsKindsFractionsAndTheCarry)
{
    // seconds and fraction feed AbsTime::fromDoubles; digits is the count of fraction digits, kind
    // picks UTC (0), C run time (1) or Windows local time (2), timefirst swaps the order of time
    // and date, and carried is the whole seconds the call must add to its AbsTime argument when
    // rounding the fraction reaches 1.
    struct Row {
        const char* label;
        double seconds, fraction;
        const char16_t* date;
        const char16_t* time;
        uint32 digits;
        int32 kind;
        bool timefirst;
        const char16_t* suffix;
        const char* expected;
        int carried;
    };
    // Carry example: 59.9996 s with three digits rounds to 60.000, so the text reads 12:01:00.000
    // and when advances by one second. With zero digits kind 1 rounds 0.7 up to the next second
    // while kinds 0 and 2 drop it, and kind 9 acts like 1. The fraction goes after each real %S,
    // including one in the suffix, but not after %%S.
    const Row rows[] = {
        {"carry reaches the minutes, UTC", k1200_59, 0.9996, u"%Y-%m-%d", u"%H:%M:%S", 3, 0, false, nullptr,
         "2026-03-05 12:01:00.000", 1},
        {"carry, C run time", k1200_59, 0.9996, u"%Y-%m-%d", u"%H:%M:%S", 3, 1, false, nullptr,
         "2026-03-05 12:01:00.000", 1},
        {"carry, Windows local time", k1200_59, 0.9996, u"%Y-%m-%d", u"%H:%M:%S", 3, 2, false, nullptr,
         "2026-03-05 12:01:00.000", 1},
        // Within 50 ns of the next second: no second rounding after the carry.
        {"carry near the tick, UTC", k1200_59, 0.99999996, u"", u"%H:%M:%S", 3, 0, false, nullptr, "12:01:00.000", 1},
        {"carry near the tick, C run time", k1200_59, 0.99999996, u"", u"%H:%M:%S", 3, 1, false, nullptr,
         "12:01:00.000", 1},
        {"carry near the tick, Windows", k1200_59, 0.99999996, u"", u"%H:%M:%S", 3, 2, false, nullptr,
         "12:01:00.000", 1},
        {"rounded fraction", k1200_59, 0.1237, u"", u"%H:%M:%S", 3, 0, false, nullptr, "12:00:59.124", 0},
        {"two digits", k1200_59, 0.1237, u"", u"%H:%M:%S", 2, 0, false, nullptr, "12:00:59.12", 0},
        {"one digit after %#S", k1200_59, 0.06, u"", u"%#M:%#S", 1, 0, false, nullptr, "0:59.1", 0},
        {"digits 0, C run time rounds", k1200_59 + 1, 0.7, u"", u"%H:%M:%S", 0, 1, false, nullptr, "12:01:01", 0},
        {"digits 0, UTC drops the milliseconds", k1200_59 + 1, 0.7, u"", u"%H:%M:%S", 0, 0, false, nullptr,
         "12:01:00", 0},
        {"digits 0, Windows drops the milliseconds", k1200_59 + 1, 0.7, u"", u"%H:%M:%S", 0, 2, false, nullptr,
         "12:01:00", 0},
        {"other kinds as 1", k1200_59 + 1, 0.7, u"", u"%H:%M:%S", 0, 9, false, nullptr, "12:01:01", 0},
        {"empty time: no suffix, no fraction", k1200_59, 0.5, u"%Y-%m-%d", u"", 3, 0, false, u"UTC", "2026-03-05",
         0},
        {"suffix", k1200_59, 0.0, u"", u"%H:%M", 0, 0, false, u"UTC", "12:00 UTC", 0},
        {"suffix before the fraction's search", k1200_59, 0.25, u"", u"%H:%M:%S", 3, 0, false, u"%S",
         "12:00:59.250 59.250", 0},
        {"time first", k1200_59, 0.0, u"%Y-%m-%d", u"%H:%M:%S", 0, 0, true, nullptr, "12:00:59 2026-03-05", 0},
        {"date only", k1200_59, 0.0, u"%d.%m.%Y", u"", 0, 0, true, nullptr, "05.03.2026", 0},
        {"both empty", k1200_59, 0.0, u"", u"", 3, 0, false, nullptr, "", 0},
        {"only a real %S gets the fraction", k1200_59, 0.25, u"", u"%%S %S %%%S", 3, 0, false, nullptr,
         "%S 59.250 %59.250", 0},
        {"overflow gives the empty text", k1200_59, 0.0, u"", nullptr, 0, 0, false, nullptr, "", 0},
        {"before 1970: C run time falls back", k1960, 0.0, u"%Y-%m-%d", u"%H:%M:%S", 0, 1, false, nullptr,
         "1960-06-01 10:00:00", 0},
    };
    // A null time passed to the call selects the user picture, so rows use nullptr as a marker for
    // this 600-character format, whose text does not fit and comes out empty.
    const std::u16string longFormat(600, u'x');
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        AbsTime when = AbsTime::fromDoubles(row.seconds, row.fraction);
        const AbsTime before = when;
        const WString text = osdep::AbsTimeToString(when, row.date, row.time ? row.time : longFormat.c_str(),
                                                    row.digits, row.kind, row.timefirst, row.suffix);
        EXPECT_EQ(utf8(text), row.expected);
        // The call may advance when; afterwards it must equal the input plus the carried seconds.
        EXPECT_EQ(when, Int128::add(before, Int128(row.carried, 0)));
    }
}

TEST_F(TimeText, AFractionAHairBelowASecondCarries)
{
    // Fractions whose double reads as 1.0 (or as 1 - 2^-52): the carry is decided on the bits.
    const AbsTime base = AbsTime::fromDoubles(k1200_59, 0.0);
    for (const vq::qel::uint64 bits : {~0ULL, 0xFFFFFFFFFFFFF000ULL, 0xFFFFFFFFFFFF0000ULL}) {
        for (int32 kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << std::hex << bits << " kind " << kind);
            AbsTime when(base.seconds, bits);
            EXPECT_EQ(utf8(osdep::AbsTimeToString(when, u"", u"%H:%M:%S", 3, kind, false, nullptr)), "12:01:00.000");
            // Every kind must also move when forward by exactly one second.
            EXPECT_EQ(when, Int128::add(AbsTime(base.seconds, bits), Int128(1, 0)));
        }
    }
    // Just below the rounding half, nothing carries.
    AbsTime below(base.seconds, 0xFFDF3B645A1CAC08ULL); // the largest fraction below 0.9995
    EXPECT_EQ(utf8(osdep::AbsTimeToString(below, u"", u"%H:%M:%S", 3, 0, false, nullptr)), "12:00:59.999");
}

TEST_F(TimeText, UserFormatsAndSeparators)
{
    struct Row {
        const char* separator;
        const char* expected;
    };
    // Rows run in order and the setting stays set between them, so the row without a separator
    // must stay first. The separator is copied literally, so % and %d are not expanded by
    // strftime.
    const Row rows[] = {
        {nullptr, "3/5/2026 7:08:09.123 AM"},
        {",", "3/5/2026 7:08:09,123 AM"},
        {"%", "3/5/2026 7:08:09%123 AM"},
        {"%d", "3/5/2026 7:08:09%d123 AM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        if (row.separator)
            win::setSetting("TSV_DECIMAL_SEPARATOR", row.separator);
        AbsTime when = AbsTime::fromDoubles(k0708_09, 0.1234);
        // Null date and time select the user pictures, here the defaults M/d/yyyy and h:mm:ss tt,
        // and 0.1234 s shows as .123.
        EXPECT_EQ(utf8(osdep::AbsTimeToString(when, nullptr, nullptr, 3, 0, false, nullptr)), row.expected);
    }
    win::clearSetting("TSV_DECIMAL_SEPARATOR");
    // A multi-byte picture literal survives to the text.
    win::setSetting("TSV_TIME_FORMAT", "H'\xE6\x99\x82'mm");
    AbsTime when = AbsTime::fromDoubles(k0708_09, 0.0);
    // An empty date with a null time formats only the user's time picture, H, a quoted multi-byte
    // literal and mm, with the literal kept whole.
    EXPECT_TRUE(osdep::AbsTimeToString(when, u"", nullptr, 0, 0, false, nullptr).equalsExactly(WString(u"7\u664208")));
    win::clearSetting("TSV_TIME_FORMAT");
}

TEST_F(TimeText, LocalTimeFollowsTheZone)
{
    // EST5 is five hours behind UTC with no daylight saving, so every local kind, including -4,
    // shows 07:00; kind 0 stays at UTC.
    useZone("EST5");
    for (int32 kind : {1, 2, -4}) {
        SCOPED_TRACE(kind);
        AbsTime when = AbsTime::fromDoubles(k1200_59, 0.0);
        EXPECT_EQ(utf8(osdep::AbsTimeToString(when, u"%Y-%m-%d", u"%H:%M:%S", 0, kind, false, nullptr)),
                  "2026-03-05 07:00:59");
    }
    AbsTime utc = AbsTime::fromDoubles(k1200_59, 0.0);
    EXPECT_EQ(utf8(osdep::AbsTimeToString(utc, u"", u"%H:%M:%S", 0, 0, false, nullptr)), "12:00:59");
    // Outside the C run time's range the Windows path still applies the zone.
    AbsTime early = AbsTime::fromDoubles(k1960, 0.0);
    // In 1960 the C run time path falls back, and the hour still moves from 10:00 UTC to 05:00.
    EXPECT_EQ(utf8(osdep::AbsTimeToString(early, u"", u"%H:%M", 0, 1, false, nullptr)), "05:00");
}

TEST_F(TimeText, NoTimeIsEmptyAndBadDigitsAreRefused)
{
    // The injected failure would throw if any locale setting were read, so the empty result shows
    // noTime returns before reading one.
    win::setLocaleInfoFailure(win::ERROR_INVALID_PARAMETER); // not even asked
    AbsTime none = AbsTime::noTime;
    EXPECT_TRUE(osdep::AbsTimeToString(none, nullptr, nullptr, 3, 1, false, u"x").empty());
    win::setLocaleInfoFailure(0);
    AbsTime when = AbsTime::fromDoubles(k1200_59, 0.5);
    try {
        // Four fraction digits are refused with InvalidArgument, and the check after the catch
        // shows when is left untouched.
        osdep::AbsTimeToString(when, u"", u"%S", 4, 0, false, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const exc::InvalidArgument& e) {
        EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\AbsTimeToString");
        EXPECT_EQ(e.sourceLine, 520);
    }
    EXPECT_EQ(when, AbsTime::fromDoubles(k1200_59, 0.5));
}

TEST_F(TimeText, TimesWithoutACalendarDateAreOutOfRange)
{
    struct Row {
        const char* label;
        AbsTime when;
        int32 kind;
        int32 line;
    };
    // Each failing range check carries its own line: UTC fails before 1601 and in year 10000 at
    // separate checks, kind 1 in year 10000 falls back and fails where UTC does, and the Windows
    // path has its own check.
    const Row rows[] = {
        {"before 1601, UTC", AbsTime(-9561628801LL, 0), 0, 147},
        {"year 10000, UTC", AbsTime(253402300800LL + 2082844800LL, 0), 0, 152},
        {"year 10000, C run time falls back", AbsTime(253402300800LL + 2082844800LL, 0), 1, 152},
        {"before 1601, Windows", AbsTime(-9561628801LL, 0), 2, 167},
        // Far out: the tick count does not fit and must not wrap into a date.
        {"far future, UTC", AbsTime(INT64_MAX / 2, 0), 0, 147},
        {"far past, C run time", AbsTime(INT64_MIN / 2, 0), 1, 167},
        {"largest value, Windows", AbsTime::maximum, 2, 167},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        AbsTime when = row.when;
        try {
            osdep::AbsTimeToString(when, u"%Y", u"", 0, row.kind, false, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const exc::OutOfRange& e) {
            EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\AbsTimeToString");
            EXPECT_EQ(e.sourceLine, row.line);
        }
    }
    // The last representable second still converts.
    AbsTime last(253402300799LL + 2082844800LL, 0);
    EXPECT_EQ(utf8(osdep::AbsTimeToString(last, u"%Y-%m-%d", u"%H:%M:%S", 0, 0, false, nullptr)),
              "9999-12-31 23:59:59");
}

TEST_F(TimeText, CalendarHelpers)
{
    struct Day {
        int day, month, year, expected;
    };
    // dayOfYear counts from 0: March 1 is 59 in 2026 and 60 in leap 2024; 2000 is a leap year but
    // 1900 and 2100 are not, and month 13 or 0 gives -1.
    const Day days[] = {
        {1, 1, 2026, 0}, {1, 3, 2026, 59}, {1, 3, 2024, 60}, {29, 2, 2024, 59}, {31, 12, 2000, 365},
        {31, 12, 1900, 364}, {31, 12, 2100, 364}, {15, 13, 2026, -1}, {1, 0, 2026, -1},
    };
    for (const Day& d : days) {
        SCOPED_TRACE(std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day));
        EXPECT_EQ(osdep::dayOfYear(static_cast<vq::qel::uint16>(d.day), static_cast<vq::qel::uint16>(d.month),
                                   static_cast<vq::qel::uint16>(d.year)),
                  d.expected);
    }

    // 145790 whole days after 1601 plus 13 h and 5 ticks, which the checks expect as Tuesday
    // 2000-02-29 13:00 with tm fields counted the C way: years since 1900, months and year days
    // from 0, and isdst -1 for unknown.
    const unsigned long long ticks = 145790ULL * 864000000000ULL + 13ULL * 3600 * 10000000 + 5;
    const win::FILETIME ft{static_cast<win::DWORD>(ticks), static_cast<win::DWORD>(ticks >> 32)};
    std::tm t{};
    osdep::fileTimeToTm(&ft, &t);
    EXPECT_EQ(t.tm_year, 100);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_mday, 29);
    EXPECT_EQ(t.tm_hour, 13);
    EXPECT_EQ(t.tm_wday, 2);
    EXPECT_EQ(t.tm_yday, 59);
    EXPECT_EQ(t.tm_isdst, -1);

    struct Insert {
        const char16_t* text;
        int32 position;
        const char16_t* expected;
    };
    // insertAfter puts the text after the character at the position: after 'a' at 0, after the
    // last character at 2.
    const Insert inserts[] = {
        {u"%S", 1, u"%S.5"},
        {u"abc", 0, u"a.5bc"},
        {u"abc", 2, u"abc.5"},
    };
    for (const Insert& i : inserts) {
        WString target(i.text);
        target.insertAfter(u".5", i.position);
        EXPECT_TRUE(target.equalsExactly(WString(i.expected)));
    }
    WString target(u"abc");
    // A position past the last character or a negative one throws OutOfRange and leaves the string
    // as it was.
    EXPECT_THROW(target.insertAfter(u"x", 3), exc::OutOfRange);
    EXPECT_THROW(target.insertAfter(u"x", -1), exc::OutOfRange);
    EXPECT_TRUE(target.equalsExactly(WString(u"abc")));
}
