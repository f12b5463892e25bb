/*
 * Fills OSVERSIONINFOA from a dotted version text and counts every query. setVersionQueryFails
 * makes each later call fail with ERROR_INVALID_PARAMETER until it is cleared.
 */
#include "win/version.h"

#include "win/error.h"
#include "win/settings.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace win {
namespace {

std::atomic<unsigned> g_queries{0};
std::atomic<bool> g_fails{false};

} // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    ++g_queries;
    if (!info || g_fails.load()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Callers must set the size field to sizeof(OSVERSIONINFOA) first; any other value fails.
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    unsigned major = 10, minor = 0, build = 19045, platform = VER_PLATFORM_WIN32_NT;
    const std::string value = setting("TSV_OS_VERSION", "10.0.19045.2");
    unsigned parsed[4] = {major, minor, build, platform};
    // If fewer than two fields are parsed, 10.0.19045 on the NT platform is kept. For example,
    // "6.1" gives fields 2, so the result is 6.1 with build 0 on the NT platform. The given
    // default "10.0.19045.2" takes its fourth field, 2, as the platform id.
    const int fields = std::sscanf(value.c_str(), "%u.%u.%u.%u", &parsed[0], &parsed[1], &parsed[2], &parsed[3]);
    if (fields >= 2) {
        major = parsed[0];
        minor = parsed[1];
        build = fields >= 3 ? parsed[2] : 0;
        platform = fields >= 4 ? parsed[3] : VER_PLATFORM_WIN32_NT;
    }
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
    info->dwPlatformId = platform;
    // The service-pack text is always left empty.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

unsigned versionQueryCount()
{
    return g_queries.load();
}

void setVersionQueryFails(bool fails)
{
    g_fails.store(fails);
}

} // namespace win
