#pragma once
// The exceptions with a fixed text and code and no data of their own.
#include "vq/qel/exception/Exception.h"

namespace vq {
namespace qel {
namespace exception {

// "Out of range", 0x8ABC7007
class VQ_SHARED OutOfRange : public Exception {
public:
    OutOfRange() noexcept;
    ~OutOfRange() override;
    const char* what() const noexcept override;
    int32 getErrorCode() const noexcept override;
    static constexpr int32 errorCode = static_cast<int32>(0x8ABC7007u);
};

// "Object already exists", 0x8ABC7009
class VQ_SHARED ObjectAlreadyExists : public Exception {
public:
    ObjectAlreadyExists() noexcept;
    ~ObjectAlreadyExists() override;
    const char* what() const noexcept override;
    int32 getErrorCode() const noexcept override;
    static constexpr int32 errorCode = static_cast<int32>(0x8ABC7009u);
};

// "Invalid operation", 0x8ABC700E
class VQ_SHARED InvalidOperation : public Exception {
public:
    InvalidOperation() noexcept;
    ~InvalidOperation() override;
    const char* what() const noexcept override;
    int32 getErrorCode() const noexcept override;
    static constexpr int32 errorCode = static_cast<int32>(0x8ABC700Eu);
};

// "Invalid argument(s)", 0x8ABC700F
class VQ_SHARED InvalidArgument : public Exception {
public:
    InvalidArgument() noexcept;
    ~InvalidArgument() override;
    const char* what() const noexcept override;
    int32 getErrorCode() const noexcept override;
    static constexpr int32 errorCode = static_cast<int32>(0x8ABC700Fu);
};

// "Invalid locale", 0x8ABC7024
class VQ_SHARED InvalidLocale : public Exception {
public:
    InvalidLocale() noexcept;
    ~InvalidLocale() override;
    const char* what() const noexcept override;
    int32 getErrorCode() const noexcept override;
    static constexpr int32 errorCode = static_cast<int32>(0x8ABC7024u);
};

// "Unable to convert.", -1
class VQ_SHARED UnableToConvert : public Exception {
public:
    UnableToConvert() noexcept;
    ~UnableToConvert() override;
    const char* what() const noexcept override;
    int32 getErrorCode() const noexcept override;
    static constexpr int32 errorCode = -1;
};

} // namespace exception
} // namespace qel
} // namespace vq
