#pragma once
#include "variable/dialog/EventManager.h"

#include <set>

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
    void fireEvent(Event* event);
    std::size_t listenerCount() const { return listeners.size(); }

private:
    std::set<EventListener*> listeners;
};

} // namespace dialog
} // namespace variable
} // namespace vq
