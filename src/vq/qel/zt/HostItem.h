#pragma once
// Items of the host's object model and their service providers, COM objects
// of the host. Services are asked through a descriptor that the item fills.
#include "hostlink/HostTypes.h"
#include "vq/qel/Export.h"
#include "vq/qel/zt/HostServiceDescriptor.h"
#include "win/types.h"

namespace vq::variable {

class VQ_SHARED HostServiceProvider : public win::IUnknown {
public:
    // One COM reference in *out on success.
    virtual win::HRESULT getService(const vq::qel::zt::HostServiceDescriptor* descriptor,
                                    win::IUnknown** out) = 0;

protected:
    ~HostServiceProvider() = default;
};

class VQ_SHARED HostItem : public win::IUnknown {
public:
    // One COM reference in *out on success.
    virtual win::HRESULT getServiceProvider(HostServiceProvider** out) = 0;
    // Fills the descriptor; the library owns its text and task memory afterwards.
    virtual win::HRESULT describe(vq::qel::zt::HostServiceDescriptor* descriptor) = 0;
    // One COM reference in *out; null at the top of the hierarchy.
    virtual win::HRESULT getParent(HostItem** out) = 0;

protected:
    ~HostItem() = default;
};

} // namespace vq::variable
