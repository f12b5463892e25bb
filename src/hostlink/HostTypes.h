#pragma once
// The host's data as the library passes it through the host functions. The
// library never looks inside a path or a data type; a text handle is read.
#include <cstdint>

// An opaque, pointer-sized host path.
struct HostPathData;
using HostPath = HostPathData*;

// The block behind a text handle: a signed byte count, then that many bytes of
// ANSI text without a terminating NUL.
struct HostTextBlock {
    std::int32_t count;
};
// A handle (a pointer to a pointer) to a text block; null means no text.
using HostTextHandle = HostTextBlock**;

// An opaque host value that describes a data type.
struct ZtVariant;

namespace vq::variable {
// Items of the host's object model and their service providers (COM objects).
class HostItem;
class HostServiceProvider;
} // namespace vq::variable
