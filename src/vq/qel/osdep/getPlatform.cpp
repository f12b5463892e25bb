/*
 * Asks GetVersionExA for the platform id: only a successful call reporting the 9x platform gives
 * 1, anything else 2.
 */
#include "vq/qel/osdep/getPlatform.h"

#include "win/version.h"

namespace vq {
namespace qel {
namespace osdep {

int32 getPlatform()
{
    win::OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (win::GetVersionExA(&info) && info.dwPlatformId == win::VER_PLATFORM_WIN32_WINDOWS)
        return 1;
    return 2;
}

} // namespace osdep
} // namespace qel
} // namespace vq
