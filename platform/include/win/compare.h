#pragma once
// Locale-aware comparison of wide texts (ICU). The user's locale is the
// setting TSV_USER_LOCALE (default en_US). NORM_IGNORECASE compares at
// secondary strength (case ignored, accents not); the order is a strict weak
// order, so it may feed sorting.
#include "win/types.h"

namespace win {

using LCID = DWORD;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr DWORD NORM_IGNORECASE = 0x00000001;

constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// A length of -1 means NUL-terminated. Returns 0 and ERROR_INVALID_PARAMETER
// for a null text or a length below -1, ERROR_INVALID_FLAGS for unknown flags.
WIN_API int CompareStringW(LCID locale, DWORD flags, LPCWSTR text1, int length1,
                           LPCWSTR text2, int length2);

// Test API.
WIN_API unsigned compareCallCount();
// The nth CompareStringW call from now (1 = the next) fails with `error`.
WIN_API void failCompareCall(unsigned nth, DWORD error);
WIN_API void clearCompareFailure();

} // namespace win
