#pragma once
// 1 for the Windows 9x family, 2 otherwise (also when the version is unknown).
#include "vq/qel/Types.h"

namespace vq {
namespace qel {
namespace osdep {

int32 getPlatform();

} // namespace osdep
} // namespace qel
} // namespace vq
