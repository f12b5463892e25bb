#pragma once
// Whether the OS is Windows 2000 (version 5.0). The version is read once per
// process and kept.
namespace vq {
namespace qel {
namespace osdep {

bool isWindows2000();

namespace detail {
// Tests only: forget the kept version so the next call reads it again.
void resetWindowsVersionCache();
} // namespace detail

} // namespace osdep
} // namespace qel
} // namespace vq
