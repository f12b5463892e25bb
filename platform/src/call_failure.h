#pragma once
// Counts the calls of one stand-in service and makes the Nth call from now
// fail with a chosen error, for tests.
#include "win/error.h"

#include <mutex>

namespace win {

class CallFailureSwitch {
public:
    // Counts the call; true (with the last error set) when it is to fail.
    bool callFails()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        if (failAt_ != 0 && calls_ == failAt_) {
            failAt_ = 0;
            SetLastError(failError_);
            return true;
        }
        return false;
    }

    unsigned calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    // The nth call from now fails with `error`; 0 switches the failure off.
    void failNth(unsigned nth, DWORD error)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failAt_ = nth == 0 ? 0 : calls_ + nth;
        failError_ = error;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failAt_ = 0;
    }

private:
    std::mutex mutex_;
    unsigned calls_ = 0;
    unsigned failAt_ = 0;
    DWORD failError_ = 0;
};

} // namespace win
