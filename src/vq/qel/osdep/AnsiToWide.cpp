/*
 * Converts narrow text to UTF-16 by asking MultiByteToWideChar for the size first, then converting
 * into a buffer one slot larger for the terminating NUL.
 */
#include "vq/qel/osdep/AnsiToWide.h"

#include "vq/qel/NumericCast.h"
#include "vq/qel/ScopedArray.h"
#include "vq/qel/osdep/WinError.h"
#include "vq/qel/osdep/_GetCodePageID.h"

#include "win/codepage.h"

namespace vq {
namespace qel {
namespace osdep {
namespace {

constexpr const char* kFile = "vq\\qel\\osdep\\AnsiToWide";

} // namespace

void AnsiToWide(const char* first, const char* last, const char* encoding, WChar** outBegin, WChar** outEnd)
{
    const uint32 codePage = _GetCodePageID(encoding);
    // Empty input still gets a one-slot buffer holding only the NUL, so the caller always has
    // something to delete[]. The code page is looked up first either way.
    if (first == last) {
        WChar* buffer = new WChar[1];
        buffer[0] = 0;
        *outBegin = *outEnd = buffer;
        return;
    }
    const int32 n = NumericCast<int32>(last - first);
    const int size = win::MultiByteToWideChar(codePage, 0, first, n, nullptr, 0);
    if (size == 0)
        throw stampAndCopy(WinError(), kFile, 148);
    ScopedArray<WChar> buffer(new WChar[static_cast<std::size_t>(size) + 1]);
    const int written = win::MultiByteToWideChar(codePage, 0, first, n, buffer.get(), size);
    // WinError() reads the OS's error first; the buffer goes on unwinding.
    if (written == 0)
        throw stampAndCopy(WinError(), kFile, 158);
    buffer[static_cast<std::size_t>(written)] = 0;
    *outEnd = buffer.get() + written;
    *outBegin = buffer.release();
}

} // namespace osdep
} // namespace qel
} // namespace vq
