#pragma once
// The library's wide character: one UTF-16 code unit on every platform.
namespace vq {
namespace qel {

using WChar = char16_t;
static_assert(sizeof(WChar) == 2, "wide text is UTF-16");

} // namespace qel
} // namespace vq
