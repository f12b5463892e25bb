#include "variable/dialog/EventManagerImpl.h"

#include "variable/dialog/EventListener.h"

#include <exception>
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

void EventManagerImpl::fireEvent(Event* event, const std::function<bool()>& stop)
{
    // Walk a snapshot so that a listener may change the set under us.
    const std::vector<EventListener*> snapshot(listeners.begin(), listeners.end());
    std::exception_ptr failure;
    for (EventListener* listener : snapshot) {
        if (stop && stop())
            break;
        if (listeners.count(listener) == 0)
            continue;
        try {
            listener->onEvent(event);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace dialog
} // namespace variable
} // namespace vq
