#pragma once
// "Access denied: " followed by the path, 0x8ABC7019.
#include "vq/qel/String.h"
#include "vq/qel/exception/Exception.h"

namespace vq {
namespace qel {
class WString;
namespace exception {

class VQ_SHARED AccessDenied : public Exception {
public:
    // The path is converted to ANSI; a path that cannot be converted throws
    // WinError, exhausted memory std::bad_alloc.
    explicit AccessDenied(const WString& path);
    AccessDenied(const AccessDenied& other);
    ~AccessDenied() override;

    const char* what() const noexcept override;
    int32 getErrorCode() const noexcept override;
    static constexpr int32 errorCode = static_cast<int32>(0x8ABC7019u);

    String message;
};

} // namespace exception
} // namespace qel
} // namespace vq
