#pragma once
// Converts wide text [first, last) to the code page of `encoding`
// (_GetCodePageID) into a new[] buffer one character longer than the text and
// NUL-terminated; *outEnd points at the NUL. The caller delete[]s the buffer
// (ScopedArray). Characters the code page lacks become its default character.
// A refused conversion throws osdep::WinError with the OS's error; no buffer
// is then left allocated.
#include "vq/qel/Types.h"

namespace vq {
namespace qel {
namespace osdep {

void WideToAnsi(const WChar* first, const WChar* last, const char* encoding, char** outBegin,
                char** outEnd);

} // namespace osdep
} // namespace qel
} // namespace vq
