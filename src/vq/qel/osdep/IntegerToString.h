#pragma once
// The digits of an unsigned value in base 2 to 36, most significant first,
// upper-case letters, no sign and no leading zeros. Another base throws
// UnableToConvert.
#include "vq/qel/WString.h"

namespace vq {
namespace qel {
namespace osdep {

WString IntegerToString(uint32 value, uint32 base);

} // namespace osdep
} // namespace qel
} // namespace vq
