#pragma once
// The object-model service that tells whether the user may rename the variable.
#include "vq/qel/Export.h"
#include "win/types.h"

namespace vq::variable {

// {6B5DD24F-0589-4B9B-AB82-B68EF48D16BF}
inline constexpr win::IID IID_HostNameLockService = {
    0x6B5DD24Fu, 0x0589u, 0x4B9Bu, {0xABu, 0x82u, 0xB6u, 0x8Eu, 0xF4u, 0x8Du, 0x16u, 0xBFu}};

class VQ_SHARED HostNameLockService : public win::IUnknown {
public:
    // 0 when the user may edit the variable's name.
    virtual int isNameLocked() = 0;

protected:
    ~HostNameLockService() = default;
};

} // namespace vq::variable
