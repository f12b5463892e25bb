#pragma once
// A record of what the test plug-in libraries do, kept in a shared object of
// its own so that it outlives every plug-in library and the tests can read it
// after a library is gone.
#include <string>
#include <vector>

#include "vq/qel/IRefCounted.h"

#define TSV_PROBE_API __attribute__((visibility("default")))

namespace tsvprobe {

// Events in order, such as "call:multi:Counted", "make:multi:Counted",
// "delete:multi:Counted", "unload:multi".
TSV_PROBE_API void record(const std::string& event);
TSV_PROBE_API std::vector<std::string> events();
TSV_PROBE_API void clear();
// How many recorded events equal `event`.
TSV_PROBE_API int count(const std::string& event);
// Index of the first event equal to `event`, -1 when none.
TSV_PROBE_API int indexOf(const std::string& event);

// What a test plug-in object answers besides its count.
class TSV_PROBE_API ProbeObject : public vq::qel::RefCountedInterface<ProbeObject> {
public:
    virtual std::string name() const = 0;
    virtual int references() const = 0;

protected:
    ~ProbeObject() = default;
};

} // namespace tsvprobe
