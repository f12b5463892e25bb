#pragma once
#include "vq/qel/Export.h"

namespace vq {
namespace variable {
namespace dialog {

class EventListener;

// The dialog's registry of listeners; listeners are not owned. A listener
// may add or remove listeners (itself included) while it is told of an event.
class VQ_SHARED EventManager {
public:
    virtual ~EventManager() {}
    // A listener already registered is not added twice.
    virtual void addListener(EventListener* listener) = 0;
    // An absent listener changes nothing.
    virtual void removeListener(EventListener* listener) = 0;
};

} // namespace dialog
} // namespace variable
} // namespace vq
