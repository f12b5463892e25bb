#include "variable/dialog/EventManagerImpl.h"

#include "variable/dialog/EventListener.h"

#include <exception>

namespace vq {
namespace variable {
namespace dialog {

EventManagerImpl::~EventManagerImpl()
{
    listeners.clear();
}

void EventManagerImpl::addListener(EventListener* listener)
{
    if (!listener || listeners.count(listener) != 0)
        return;
    listeners.emplace(listener, registrations + 1);
    ++registrations;
}

void EventManagerImpl::removeListener(EventListener* listener)
{
    listeners.erase(listener);
}

void EventManagerImpl::fireEvent(Event* event, const std::function<bool()>& stop)
{
    // The set is walked in place, not copied: an ending must reach every
    // listener also when no memory is left. After each listener the walk goes
    // on past it, whatever the listener changed in the set meanwhile; nested
    // firings walk the same way.
    const std::uint64_t last = registrations;
    std::exception_ptr failure;
    auto it = listeners.begin();
    while (it != listeners.end()) {
        if (stop && stop())
            break;
        EventListener* listener = it->first;
        if (it->second > last) {
            ++it;
            continue;
        }
        try {
            listener->onEvent(event);
        } catch (...) {
            // current_exception cannot throw: wanting memory it holds a
            // bad_alloc instead, and the others are told all the same.
            if (!failure)
                failure = std::current_exception();
        }
        it = listeners.upper_bound(listener);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace dialog
} // namespace variable
} // namespace vq
