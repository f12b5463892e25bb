#pragma once
// A configuration's last error belongs to the operation just made: the next
// call, successful or not, replaces it. Read it right after each operation.
#include "variable/Configuration.h"
#include "vq/qel/zt/ZTErrorException.h"

namespace vq {
namespace variable {
namespace dialog {

// Throws the host's error for the operation just made on `configuration`.
inline void throwIfRefused(const Configuration* configuration)
{
    if (const int code = configuration->getLastError())
        throw vq::qel::zt::ZTErrorException(code);
}

} // namespace dialog
} // namespace variable
} // namespace vq
