#pragma once
// Time and locale services: the user's time, date and decimal formats as
// Windows pictures, the system clock, file-time conversions, local time within
// the C run time's range and strftime with the Windows C run time's semantics
// in the "C" locale. The user's time zone is the process's (TZ).
#include "win/types.h"

#include <ctime>
#include <string>

namespace win {

using LCID = DWORD;
using LCTYPE = DWORD;
using __time64_t = std::int64_t;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// The user's locale data as the ANSI code page's text. size 0 asks for the size
// (terminator included); a buffer that is too small fails with error 122.
// Sources, first that answers: a test override or the environment
// (TSV_TIME_FORMAT, TSV_SHORT_DATE_FORMAT, TSV_LONG_DATE_FORMAT,
// TSV_DECIMAL_SEPARATOR), the registry's HKEY_CURRENT_USER\Control Panel\International
// (sTimeFormat, sShortDate, sLongDate, sDecimal), then en-US.
WIN_API int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);

WIN_API void GetSystemTimeAsFileTime(FILETIME* now);
// Fails (error 87) for a time past 0x7FFFFFFFFFFFFFFF ticks.
WIN_API BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out);
// Applies the time zone's present offset from UTC, as Windows does.
WIN_API BOOL FileTimeToLocalFileTime(const FILETIME* time, FILETIME* out);

// Local time of seconds since 1970 through the C run time: null (errno EINVAL)
// outside 1970-01-01 00:00:00 ... 3000-12-31 23:59:59 UTC. The result is per thread.
WIN_API std::tm* _localtime64(const __time64_t* time);

// strftime of the Windows C run time in the "C" locale: the '#' flag drops
// leading zeros (and gives the long forms of %c and %x), E and O are ignored,
// an unknown conversion or a field out of range is an invalid parameter
// (errno EINVAL); a result that does not fit, or any failure, leaves the
// empty text in the buffer and returns 0.
WIN_API std::size_t strftime(char* out, std::size_t max, const char* format, const std::tm* time);

// Test API.
// A fixed clock in 100-nanosecond ticks since 1601; clearSystemTimeOverride returns to the real clock.
WIN_API void setSystemTimeOverride(ULONGLONG ticks);
WIN_API void clearSystemTimeOverride();
// Makes every GetLocaleInfoA fail with the given error (0 switches the failure off).
WIN_API void setLocaleInfoFailure(DWORD error);

} // namespace win
