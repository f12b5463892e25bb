#pragma once
// Code page of an encoding name: "" (the system ANSI code page, 0),
// "US-ASCII" (20127), "cp932" (932); names match exactly. Any other name
// throws InvalidLocale.
#include "vq/qel/Types.h"

namespace vq {
namespace qel {
namespace osdep {

uint32 _GetCodePageID(const char* name);

} // namespace osdep
} // namespace qel
} // namespace vq
