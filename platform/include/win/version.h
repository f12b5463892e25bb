#pragma once
// The OS version query. The version comes from the setting TSV_OS_VERSION,
// "major.minor[.build[.platformId]]" (default 10.0.19045.2, a modern NT).
#include "win/types.h"

namespace win {

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

// Fails (FALSE, ERROR_INSUFFICIENT_BUFFER) when the size field is not set;
// a null argument fails with ERROR_INVALID_PARAMETER.
WIN_API BOOL GetVersionExA(OSVERSIONINFOA* info);

// Test API.
WIN_API unsigned versionQueryCount();
// While set, every GetVersionExA fails with ERROR_INVALID_PARAMETER.
WIN_API void setVersionQueryFails(bool fails);

} // namespace win
