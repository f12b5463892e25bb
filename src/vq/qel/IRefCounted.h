#pragma once
// Reference counting across module boundaries.
#include "vq/qel/Export.h"

namespace vq {
namespace qel {

// Counted objects are never deleted through this interface: no virtual destructor.
class VQ_SHARED IRefCounted {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;

protected:
    IRefCounted() = default;
    IRefCounted(const IRefCounted&) = default;
    IRefCounted& operator=(const IRefCounted&) = default;
    ~IRefCounted() = default;
};

// An interface T derives from RefCountedInterface<T>.
template <class T>
class VQ_SHARED RefCountedInterface : public IRefCounted {
protected:
    RefCountedInterface() = default;
    RefCountedInterface(const RefCountedInterface&) = default;
    RefCountedInterface& operator=(const RefCountedInterface&) = default;
    ~RefCountedInterface() = default;
};

} // namespace qel
} // namespace vq
