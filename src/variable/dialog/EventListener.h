#pragma once
#include "vq/qel/Export.h"

namespace vq {
namespace variable {
namespace dialog {

class Event;

// Implemented by plug-in code and registered with the EventManager.
class VQ_SHARED EventListener {
public:
    virtual ~EventListener() {}
    virtual void onEvent(Event* event) = 0;
};

} // namespace dialog
} // namespace variable
} // namespace vq
