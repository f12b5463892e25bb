/*
 * Builds the message for a host error code from a numeric prefix followed by the host's text for
 * that code. The host puts that text in a handle, which is read through handleText and then freed
 * by a guard whatever the lookup returned.
 */
#include "vq/qel/zt/ZTErrorException.h"

#include "hostlink/HostFunctions.h"
#include "vq/qel/WString.h"
#include "vq/qel/zt/HostText.h"

#include <cstdio>

namespace vq::qel::zt {

ZTErrorException::ZTErrorException(int32 errorCode) : message(formatCodePrefix(errorCode)), code(errorCode)
{
    message += errorText(errorCode);
}

ZTErrorException::ZTErrorException(const ZTErrorException& other)
    : vq::qel::exception::Exception(other), message(other.message), code(other.code)
{
}

ZTErrorException::~ZTErrorException() = default;

const char* ZTErrorException::what() const noexcept { return message.c_str(); }

int32 ZTErrorException::getErrorCode() const noexcept { return code; }

String ZTErrorException::formatCodePrefix(int32 code)
{
    char text[40];
    // For code -1 this gives "Error Code: -1 (ffffffff): ". The longest case, code -2147483648,
    // needs 36 characters, so the 40-byte buffer never truncates.
    std::snprintf(text, sizeof text, "Error Code: %d (%08x): ", code,
                  static_cast<uint32>(code));
    return String(text);
}

String ZTErrorException::errorText(int32 code)
{
    String text("Unknown error code or error text unavailable.");
    HostTextHandle handle = nullptr;
    HostTextHandleGuard guard(handle); // freed whatever the host answered
    // A false answer keeps the default sentence. A true answer with an empty or null handle gives
    // an empty text, not the default.
    if (host::GGetOneErrorCode(code, &handle))
        text = errorTextFromHandle(handle);
    return text;
}

String ZTErrorException::errorTextFromHandle(HostTextHandle handle)
{
    const char* first = nullptr;
    const char* last = nullptr;
    if (!handleText(handle, &first, &last))
        return String();
    return String(WString(first, last));
}

} // namespace vq::qel::zt
