#pragma once
// The host's object-model service query: the item describes itself, its
// service provider is asked for a service with that description, and the
// service for the wanted interface.
#include "vq/qel/zt/HostItem.h"
#include "vq/qel/zt/HostServiceDescriptor.h"
#include "win/types.h"

namespace vq::qel::zt {

// On success *out holds one reference to `iid`, which the caller releases.
// E_INVALIDARG, touching nothing, for a null item or out, or a set *out.
win::HRESULT queryHostService(const win::IID& iid, vq::variable::HostItem* item, void** out);

// The second half: the provider's service, then its interface `iid`. A
// provider that reports success without an object gives E_POINTER.
win::HRESULT queryServiceFromProvider(const win::IID& iid, vq::variable::HostServiceProvider* provider,
                                      const HostServiceDescriptor* descriptor, void** out);

// Interface `iid` of the service of the item or its nearest ancestor that offers it:
// S_OK with *out set, else a failure with *out null (E_INVALIDARG when no item
// offers it). The walk is a loop and stops at a parent already visited.
win::HRESULT findServiceUp(const win::IID& iid, vq::variable::HostItem* item, void** out);

} // namespace vq::qel::zt
