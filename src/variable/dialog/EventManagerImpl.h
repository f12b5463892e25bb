#pragma once
#include "variable/dialog/EventManager.h"

#include <cstdint>
#include <functional>
#include <map>

namespace vq {
namespace variable {
namespace dialog {

class Event;

// Listeners ordered by pointer value, not owned.
class EventManagerImpl : public EventManager {
public:
    ~EventManagerImpl() override;
    void addListener(EventListener* listener) override;
    void removeListener(EventListener* listener) override;
    // Tells every listener in ascending pointer order. A listener removed
    // during the walk is not told afterwards; one added is told next time.
    // One listener that throws keeps none of the others from being told: the
    // first exception is thrown again once all have been. When `stop` answers
    // true before a listener, the walk ends there. Telling needs no memory, so
    // whatever this throws comes from a listener, after every one was told.
    void fireEvent(Event* event, const std::function<bool()>& stop = nullptr);
    std::size_t listenerCount() const { return listeners.size(); }

private:
    // Each listener with the number of the registration that added it: a walk
    // tells only those added before it began.
    std::map<EventListener*, std::uint64_t> listeners;
    std::uint64_t registrations = 0;
};

} // namespace dialog
} // namespace variable
} // namespace vq
