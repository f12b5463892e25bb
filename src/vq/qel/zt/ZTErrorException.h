#pragma once
// The exception for a non-zero host error code: "Error Code: %d (%08x): "
// followed by the host's text for the code.
#include "hostlink/HostTypes.h"
#include "vq/qel/Export.h"
#include "vq/qel/String.h"
#include "vq/qel/exception/Exception.h"

namespace vq::qel::zt {

class VQ_SHARED ZTErrorException : public vq::qel::exception::Exception {
public:
    // Asks the host for the code's text; the throw site is unset.
    explicit ZTErrorException(int32 code);
    ZTErrorException(const ZTErrorException& other);
    ~ZTErrorException() override;

    const char* what() const noexcept override;
    int32 getErrorCode() const noexcept override;

    // "Error Code: %d (%08x): ", at most 36 characters.
    static String formatCodePrefix(int32 code);
    // The host's text, or "Unknown error code or error text unavailable.".
    static String errorText(int32 code);
    // The text of a host text handle, through wide text and back; empty for a
    // null handle and for a count that is not positive.
    static String errorTextFromHandle(HostTextHandle handle);

    String message;
    int32 code;
};

} // namespace vq::qel::zt
