#pragma once
// Converts text [first, last) in the code page of `encoding` (_GetCodePageID)
// to UTF-16 in a new[] buffer one character longer than the text and
// NUL-terminated; *outEnd points at the NUL. The caller delete[]s the buffer
// (ScopedArray). A refused conversion throws osdep::WinError with the OS's
// error; no buffer is then left allocated.
#include "vq/qel/Types.h"

namespace vq {
namespace qel {
namespace osdep {

void AnsiToWide(const char* first, const char* last, const char* encoding, WChar** outBegin,
                WChar** outEnd);

} // namespace osdep
} // namespace qel
} // namespace vq
