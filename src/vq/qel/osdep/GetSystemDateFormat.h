#pragma once
// The user's short-date picture as a strftime format.
#include "vq/qel/WString.h"

namespace vq {
namespace qel {
namespace osdep {

// LOCALE_SSHORTDATE converted by pictureToStrftime; a failing locale call throws WinError.
WString GetSystemDateFormat();

} // namespace osdep
} // namespace qel
} // namespace vq
