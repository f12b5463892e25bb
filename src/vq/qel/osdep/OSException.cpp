/*
 * Holds an OS failure's message text and native error number; what() hands out the message's
 * characters, and getErrorCode gives the class constant 42, which the subclasses override by
 * mapping the native number.
 */
#include "vq/qel/osdep/OSException.h"

namespace vq {
namespace qel {
namespace osdep {

OSException::OSException() : Exception(), message("Unknown error"), nativeError(0) {}

OSException::OSException(const String& text, int32 osError)
    : Exception(), message(text), nativeError(osError)
{
}

OSException::OSException(const OSException& other)
    : Exception(other), message(other.message), nativeError(other.nativeError)
{
}

OSException::~OSException() = default;

const char* OSException::what() const noexcept
{
    return message.data();
}

int32 OSException::getErrorCode() const noexcept
{
    return errorCode;
}

int32 OSException::getNativeError() const noexcept
{
    return nativeError;
}

} // namespace osdep
} // namespace qel
} // namespace vq
