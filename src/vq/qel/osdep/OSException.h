#pragma once
// An OS failure: the OS's message and its own error number.
#include "vq/qel/String.h"
#include "vq/qel/exception/Exception.h"

namespace vq {
namespace qel {
namespace osdep {

class VQ_SHARED OSException : public exception::Exception {
public:
    // "Unknown error", native error 0.
    OSException();
    OSException(const String& message, int32 nativeError);
    OSException(const OSException& other);
    ~OSException() override;

    // The message's characters.
    const char* what() const noexcept override;
    // 42
    int32 getErrorCode() const noexcept override;
    virtual int32 getNativeError() const noexcept;

    static constexpr int32 errorCode = 42;

    String message;
    int32 nativeError;
};

} // namespace osdep
} // namespace qel
} // namespace vq
