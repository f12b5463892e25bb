#pragma once
// A signed 32-bit counter changed only by interlocked exchange-and-add.
#include "vq/qel/Types.h"

#include <atomic>

namespace vq {
namespace qel {

class AtomicCounter {
public:
    explicit AtomicCounter(int32 initial = 0) noexcept : value_(initial) {}
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    // Each returns the new value.
    int32 increment() noexcept { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32 decrement() noexcept { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    // For inspection (tests, diagnostics) only.
    int32 value() const noexcept { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<int32> value_;
};
static_assert(sizeof(AtomicCounter) == 4, "one 32-bit value");

} // namespace qel
} // namespace vq
