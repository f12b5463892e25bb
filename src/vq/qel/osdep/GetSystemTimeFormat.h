#pragma once
// The user's time picture as a strftime format, and the conversion from the
// Windows picture language to strftime.
#include "vq/qel/WString.h"

#include <cstddef>

namespace vq {
namespace qel {
namespace osdep {

// LOCALE_STIMEFORMAT converted; a failing locale call throws WinError.
WString GetSystemTimeFormat();

// Converts the first count - 1 bytes of a picture (count includes the
// terminator, as the locale call returns it). Picture letters become strftime
// conversions by run length; '...' is literal; a '%' in the copied text is
// escaped; the copied text is decoded through the ANSI code page as a whole.
WString pictureToStrftime(const char* picture, std::size_t count);

} // namespace osdep
} // namespace qel
} // namespace vq
