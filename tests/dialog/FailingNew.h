#pragma once
// A global operator new of the failure tests that refuses one allocation of
// the library's own code, counted from when it is armed. Only calls made
// directly by functions of the library (namespace vq::variable) are counted:
// the stand-in host's code stands for a host that reports errors rather than
// throwing, and Qt's own code is not built to survive a refused allocation.
// TSV_FAILURE_TRACE=1 prints the stack of the refused allocation,
// TSV_FAILURE_TRACE=2 the caller of every counted one.
#include <cstddef>

namespace failing_new {

// Counts the library's allocations from now on; the nth (1 = the next) is
// refused with std::bad_alloc. 0 counts without refusing.
void arm(std::size_t nth);
// Stops counting; how many allocations were counted since arm.
std::size_t disarm();
// Whether the armed refusal has happened.
bool refused();

// While one lives, no allocation is counted (the tests' own code in the
// dialog's loop).
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    bool was;
};

} // namespace failing_new
