#pragma once
// A Win32 failure: the system's text for the error number and the number's
// error code by the library's table.
#include "vq/qel/osdep/OSException.h"

namespace vq {
namespace qel {
namespace osdep {

class VQ_SHARED WinError : public OSException {
public:
    // The calling thread's last error and its system text. Make it right after
    // the failing call.
    WinError();
    // The given number and its system text ("Unknown error" when there is none).
    explicit WinError(int32 nativeError);
    // Both kept unchanged; no system text.
    WinError(const String& message, int32 nativeError);
    WinError(const WinError& other);
    ~WinError() override;

    int32 getErrorCode() const noexcept override;

    // The error code that the library's table gives a Win32 error number.
    static int32 errorCodeFor(int32 nativeError) noexcept;

private:
    void loadSystemMessage();
};

} // namespace osdep
} // namespace qel
} // namespace vq
