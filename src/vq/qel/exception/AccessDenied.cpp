/*
 * Builds the message once at construction, "Access denied: " plus the path narrowed through
 * String, so what() only hands out the stored buffer and a copy carries the same text.
 */
#include "vq/qel/exception/AccessDenied.h"

#include "vq/qel/WString.h"

namespace vq {
namespace qel {
namespace exception {

AccessDenied::AccessDenied(const WString& path) : Exception(), message("Access denied: ")
{
    message.append(String(path));
}

AccessDenied::AccessDenied(const AccessDenied& other) : Exception(other), message(other.message) {}

AccessDenied::~AccessDenied() = default;

const char* AccessDenied::what() const noexcept
{
    return message.data();
}

int32 AccessDenied::getErrorCode() const noexcept
{
    return errorCode;
}

} // namespace exception
} // namespace qel
} // namespace vq
