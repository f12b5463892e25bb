#include "vq/qel/osdep/PosixError.h"

#include <cerrno>
#include <cstring>

namespace vq {
namespace qel {
namespace osdep {

// errno is read before anything else: building the message may change it.
PosixError::PosixError() : PosixError(errno, true) {}

PosixError::PosixError(int32 error, bool) : OSException(String(std::strerror(error)), error) {}

PosixError::PosixError(const PosixError& other) : OSException(other) {}

PosixError::~PosixError() = default;

int32 PosixError::getErrorCode() const noexcept
{
    switch (nativeError) {
    case 0:
        return 0;
    case 2:
        return 7;
    default:
        return errorCode;
    }
}

} // namespace osdep
} // namespace qel
} // namespace vq
