#pragma once
// A C run-time failure: strerror(errno) and errno.
#include "vq/qel/osdep/OSException.h"

namespace vq {
namespace qel {
namespace osdep {

class VQ_SHARED PosixError : public OSException {
public:
    // Reads errno: make it right after the failing call.
    PosixError();
    PosixError(const PosixError& other);
    ~PosixError() override;

    // errno 0 gives 0, 2 gives 7, every other value 42.
    int32 getErrorCode() const noexcept override;

private:
    PosixError(int32 error, bool);
};

} // namespace osdep
} // namespace qel
} // namespace vq
