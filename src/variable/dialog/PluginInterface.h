#pragma once
// One object that a plug-in library made, with the number of its interface id.
// Counted directly through the policy's count: only a plug-in's registry
// changes it, and the wrapper is deleted when the registry lets go of it.
#include "vq/qel/Export.h"
#include "vq/qel/IRefCounted.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/Types.h"

namespace vq::variable::dialog {

class VQ_SHARED PluginInterface : public vq::qel::RefCountedThreadSafePolicy {
public:
    // Takes one reference on `object` (not null), held until destruction.
    PluginInterface(vq::qel::IRefCounted* object, vq::qel::int32 interfaceId);
    // Releases the object.
    ~PluginInterface() override;

    PluginInterface(const PluginInterface&) = delete;
    PluginInterface& operator=(const PluginInterface&) = delete;

    // What the library returned; for interface 1000 the object's Page interface.
    vq::qel::IRefCounted* const object;
    // The number of the descriptor's "iid" (interfaceIdNumber), -1 when unknown.
    const vq::qel::int32 interfaceId;
};

} // namespace vq::variable::dialog
