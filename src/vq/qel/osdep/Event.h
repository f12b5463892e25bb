#pragma once
// An unnamed event object: one thread sets it, another polls it.
#include "win/types.h"

namespace vq {
namespace qel {
namespace osdep {

class Event {
public:
    // WinError when the system cannot make the event.
    Event(bool manualReset, bool initiallySet);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    // A wait of no time: true when set. A true answer resets an auto-reset
    // event. WinError when the wait fails.
    bool isSet();

private:
    win::HANDLE handle;
};

} // namespace osdep
} // namespace qel
} // namespace vq
