/*
 * Gives the base exception and the fixed-text exceptions their bodies. The base holds only the
 * throw site, which the copy constructor and assignment pass on. Each derived class answers what()
 * and getErrorCode() with its own constant text and code.
 */
#include "vq/qel/exception/Exception.h"

#include "vq/qel/exception/Exceptions.h"

namespace vq {
namespace qel {
namespace exception {

Exception::Exception() noexcept : std::exception(), sourceLine(0), sourceFile(nullptr) {}

// The std::exception part is default-built rather than copied, since the throw site is all this
// class holds.
Exception::Exception(const Exception& other) noexcept
    : std::exception(), sourceLine(other.sourceLine), sourceFile(other.sourceFile)
{
}

Exception& Exception::operator=(const Exception& other) noexcept
{
    sourceLine = other.sourceLine;
    sourceFile = other.sourceFile;
    return *this;
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return "unspecified exception";
}

int32 Exception::getErrorCode() const noexcept
{
    return -1;
}

// Each expansion defines the four members a fixed exception declares. The code comes from the
// class's own static errorCode, so UnableToConvert answers -1 like the base.
#define VQ_FIXED_EXCEPTION(Class, text)                                                                      \
    Class::Class() noexcept = default;                                                                       \
    Class::~Class() = default;                                                                               \
    const char* Class::what() const noexcept { return text; }                                               \
    int32 Class::getErrorCode() const noexcept { return errorCode; }

VQ_FIXED_EXCEPTION(OutOfRange, "Out of range")
VQ_FIXED_EXCEPTION(ObjectAlreadyExists, "Object already exists")
VQ_FIXED_EXCEPTION(InvalidOperation, "Invalid operation")
VQ_FIXED_EXCEPTION(InvalidArgument, "Invalid argument(s)")
VQ_FIXED_EXCEPTION(InvalidLocale, "Invalid locale")
VQ_FIXED_EXCEPTION(UnableToConvert, "Unable to convert.")

#undef VQ_FIXED_EXCEPTION

} // namespace exception
} // namespace qel
} // namespace vq
