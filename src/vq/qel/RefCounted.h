#pragma once
// The library's implementation of IRefCounted: an interlocked count that
// starts at 0 (the first holder takes the first reference) and deletes the
// object, through the policy's virtual destructor and the task allocator,
// when a release brings it back to 0.
#include "vq/qel/AtomicCounter.h"
#include "vq/qel/DLLAlloced.h"
#include "vq/qel/Export.h"
#include "vq/qel/IRefCounted.h"

namespace vq {
namespace qel {

class VQ_SHARED RefCountedThreadSafePolicy : public DLLAlloced {
public:
    RefCountedThreadSafePolicy() noexcept : count(0) {}
    // A copy is a new object: it starts uncounted.
    RefCountedThreadSafePolicy(const RefCountedThreadSafePolicy&) noexcept : count(0) {}
    RefCountedThreadSafePolicy& operator=(const RefCountedThreadSafePolicy&) noexcept { return *this; }
    virtual ~RefCountedThreadSafePolicy();

    AtomicCounter count;
};

template <class T, class Policy = RefCountedThreadSafePolicy>
class VQ_SHARED RefCountedImplementation : public T, public Policy {
public:
    using T::T;
    RefCountedImplementation() = default;

    void addRef() override { this->count.increment(); }
    void release() override
    {
        if (this->count.decrement() == 0)
            delete static_cast<Policy*>(this);
    }

protected:
    ~RefCountedImplementation() override = default;
};

} // namespace qel
} // namespace vq
