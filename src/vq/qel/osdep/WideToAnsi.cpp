/*
 * Converts wide text with WideCharToMultiByte in two passes: one measures the result, one fills a
 * buffer one byte longer, which then gets its NUL. The buffer stays in a ScopedArray until both
 * passes have succeeded and is handed to the caller only at the end, so a throw frees it.
 */
#include "vq/qel/osdep/WideToAnsi.h"

#include "vq/qel/NumericCast.h"
#include "vq/qel/ScopedArray.h"
#include "vq/qel/osdep/WinError.h"
#include "vq/qel/osdep/_GetCodePageID.h"

#include "win/codepage.h"

namespace vq {
namespace qel {
namespace osdep {
namespace {

constexpr const char* kFile = "vq\\qel\\osdep\\WideToAnsi";

} // namespace

void WideToAnsi(const WChar* first, const WChar* last, const char* encoding, char** outBegin, char** outEnd)
{
    // Resolved before the empty check, so an unknown encoding throws even for empty text.
    const uint32 codePage = _GetCodePageID(encoding);
    if (first == last) {
        char* buffer = new char[1];
        buffer[0] = '\0';
        *outBegin = *outEnd = buffer;
        return;
    }
    const int32 n = NumericCast<int32>(last - first);
    const int size = win::WideCharToMultiByte(codePage, 0, first, n, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        throw stampAndCopy(WinError(), kFile, 166);
    ScopedArray<char> buffer(new char[static_cast<std::size_t>(size) + 1]);
    const int written = win::WideCharToMultiByte(codePage, 0, first, n, buffer.get(), size, nullptr, nullptr);
    // WinError() reads the OS's error first; the buffer goes on unwinding.
    if (written == 0)
        throw stampAndCopy(WinError(), kFile, 176);
    buffer[static_cast<std::size_t>(written)] = 0;
    *outEnd = buffer.get() + written;
    *outBegin = buffer.release();
}

} // namespace osdep
} // namespace qel
} // namespace vq
