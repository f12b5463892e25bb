#pragma once
// The record that the library makes and the host fills to describe an item
// when a service is asked of it: 72 bytes, natural alignment.
#include "vq/qel/Types.h"
#include "win/types.h"

#include <cstddef>

namespace vq::qel::zt {

struct HostServiceDescriptor {
    uint32 size = 72;
    win::BSTR text = nullptr;
    win::GUID guid1{};
    uint32 value1 = 0;
    win::GUID guid2{};
    void* taskMemory = nullptr; // COM task memory
    uint32 value2 = 0;

    HostServiceDescriptor() = default;
    HostServiceDescriptor(const HostServiceDescriptor&) = delete;
    HostServiceDescriptor& operator=(const HostServiceDescriptor&) = delete;
    ~HostServiceDescriptor() { reset(); }

    // Frees the text and the task memory the host left in it and makes the
    // record as new.
    void reset() noexcept;
};

static_assert(sizeof(HostServiceDescriptor) == 72, "the host's layout");
static_assert(offsetof(HostServiceDescriptor, text) == 8, "the host's layout");
static_assert(offsetof(HostServiceDescriptor, guid1) == 16, "the host's layout");
static_assert(offsetof(HostServiceDescriptor, value1) == 32, "the host's layout");
static_assert(offsetof(HostServiceDescriptor, guid2) == 36, "the host's layout");
static_assert(offsetof(HostServiceDescriptor, taskMemory) == 56, "the host's layout");
static_assert(offsetof(HostServiceDescriptor, value2) == 64, "the host's layout");

} // namespace vq::qel::zt
