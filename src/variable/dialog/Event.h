#pragma once
// Dialog events, sent synchronously to every EventListener. An event and
// what it carries may be used only while onEvent runs.
#include "vq/qel/Export.h"
#include "vq/qel/RefPointer.h"

namespace vq {
namespace variable {
class Configuration;

namespace dialog {

class VQ_SHARED Event {
public:
    enum Type { DataTypeChanged = 0, DialogOK = 1, DialogCancelled = 2 };
    virtual ~Event() {}
    virtual int type() const = 0;
};

// Type 1: the dialog was accepted; carries the working copy after the shown
// page saved into it, before the source takes it over.
class VQ_SHARED DialogOKEvent : public Event {
public:
    virtual const vq::qel::RefPointer<Configuration>& configuration() const = 0;
};

// Type 0: the data type changed on page 0; carries the configuration it edits.
class VQ_SHARED DataTypeChangedEvent : public Event {
public:
    virtual const Configuration* configuration() const = 0;
};

} // namespace dialog
} // namespace variable
} // namespace vq
