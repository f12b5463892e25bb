#include "vq/qel/osdep/isWindows2000.h"

#include "win/version.h"

#include <memory>
#include <mutex>

namespace vq {
namespace qel {
namespace osdep {
namespace {

struct VersionCache {
    std::once_flag read;
    win::DWORD major = 0;
    win::DWORD minor = 0;
};

// Replaced as a whole by the test reset, so its once_flag starts afresh.
// Owned, so that a plug-in's copy is freed when its module unloads.
std::unique_ptr<VersionCache> g_cache(new VersionCache);

} // namespace

// The first use may come from several threads at once: the version is read once.
bool isWindows2000()
{
    VersionCache& cache = *g_cache;
    std::call_once(cache.read, [&cache] {
        win::OSVERSIONINFOA info = {};
        info.dwOSVersionInfoSize = sizeof info;
        if (win::GetVersionExA(&info)) {
            cache.major = info.dwMajorVersion;
            cache.minor = info.dwMinorVersion;
        }
    });
    return cache.major == 5 && cache.minor == 0;
}

namespace detail {

void resetWindowsVersionCache()
{
    g_cache.reset(new VersionCache);
}

} // namespace detail
} // namespace osdep
} // namespace qel
} // namespace vq
