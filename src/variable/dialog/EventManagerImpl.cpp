#include "variable/dialog/EventManagerImpl.h"

#include "variable/dialog/EventListener.h"

#include <vector>

namespace vq {
namespace variable {
namespace dialog {

EventManagerImpl::~EventManagerImpl()
{
    listeners.clear();
}

void EventManagerImpl::addListener(EventListener* listener)
{
    if (listener)
        listeners.insert(listener);
}

void EventManagerImpl::removeListener(EventListener* listener)
{
    listeners.erase(listener);
}

void EventManagerImpl::fireEvent(Event* event)
{
    // Walk a snapshot so that a listener may change the set under us.
    const std::vector<EventListener*> snapshot(listeners.begin(), listeners.end());
    for (EventListener* listener : snapshot) {
        if (listeners.count(listener) == 0)
            continue;
        listener->onEvent(event);
    }
}

} // namespace dialog
} // namespace variable
} // namespace vq
