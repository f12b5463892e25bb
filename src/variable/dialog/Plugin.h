#pragma once
// A loaded plug-in: its id, its folder and the objects its library made,
// listed by interface id.
#include <exception>

#include "vq/qel/DLLVector.h"
#include "vq/qel/Export.h"
#include "vq/qel/IRefCounted.h"
#include "vq/qel/Types.h"

namespace vq::variable::dialog {

class PluginInterface;

class VQ_SHARED Plugin : public vq::qel::RefCountedInterface<Plugin> {
public:
    // getInterfaces was asked for an id that the interface-id table does not know.
    class VQ_SHARED InvalidInterfaceId : public std::exception {
    public:
        InvalidInterfaceId() noexcept = default;
        InvalidInterfaceId(const InvalidInterfaceId&) noexcept = default;
        ~InvalidInterfaceId() override;
    };
    // getInterfaces was asked for a known id under which nothing is registered.
    class VQ_SHARED InterfaceNotFound : public std::exception {
    public:
        InterfaceNotFound() noexcept = default;
        InterfaceNotFound(const InterfaceNotFound&) noexcept = default;
        ~InterfaceNotFound() override;
    };

    // addRef and release come first, from IRefCounted.
    // The descriptor's "id"; lives as long as the plug-in.
    virtual const vq::qel::WChar* getId() const = 0;
    // Non-zero for the second descriptor kind; 0 for every plug-in made here.
    virtual vq::qel::int32 isZVPlugin() const = 0;
    // The plug-in's folder; lives as long as the plug-in.
    virtual const vq::qel::WChar* getPath() const = 0;
    // The wrappers registered under the number of `iid`, in descriptor order;
    // never empty. The list stays the plug-in's. Throws InvalidInterfaceId or
    // InterfaceNotFound.
    virtual const vq::qel::DLLVector<PluginInterface*>& getInterfaces(const vq::qel::WChar* iid) const = 0;

protected:
    Plugin() = default;
    ~Plugin() = default;
};

} // namespace vq::variable::dialog
