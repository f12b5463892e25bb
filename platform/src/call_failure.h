#pragma once
// Counts the calls of one stand-in service and makes the Nth call from now
// fail with a chosen error, for tests.
#include "win/error.h"

#include <atomic>

namespace win {

class CallFailureSwitch {
public:
    // Counts the call; true (with the last error set) when it is to fail.
    // Lock-free: conversions call it thousands of times while a dialog opens.
    bool callFails()
    {
        const unsigned call = calls_.fetch_add(1, std::memory_order_acq_rel) + 1;
        unsigned at = failAt_.load(std::memory_order_acquire);
        if (at == 0 || call != at || !failAt_.compare_exchange_strong(at, 0, std::memory_order_acq_rel))
            return false;
        SetLastError(failError_.load(std::memory_order_acquire));
        return true;
    }

    unsigned calls() { return calls_.load(std::memory_order_acquire); }

    // The nth call from now fails with `error`; 0 switches the failure off.
    void failNth(unsigned nth, DWORD error)
    {
        failError_.store(error, std::memory_order_release);
        failAt_.store(nth == 0 ? 0 : calls_.load(std::memory_order_acquire) + nth, std::memory_order_release);
    }

    void clear() { failAt_.store(0, std::memory_order_release); }

private:
    std::atomic<unsigned> calls_{0};
    std::atomic<unsigned> failAt_{0};
    std::atomic<DWORD> failError_{0};
};

} // namespace win
