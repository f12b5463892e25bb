#pragma once
// Root of the library's exceptions: a fixed text, a fixed 32-bit error code
// and the throw site's source file and line.
#include "vq/qel/Export.h"
#include "vq/qel/Types.h"

#include <exception>

namespace vq {
namespace qel {
namespace exception {

class VQ_SHARED Exception : public std::exception {
public:
    Exception() noexcept;
    Exception(const Exception& other) noexcept;
    Exception& operator=(const Exception& other) noexcept;
    ~Exception() override;

    // "unspecified exception"
    const char* what() const noexcept override;
    // -1
    virtual int32 getErrorCode() const noexcept;

    // Throw site, set by stampAndCopy: 0 and null until stamped.
    int32 sourceLine;
    const char* sourceFile;
};

} // namespace exception

// Every throw site throws stampAndCopy(exception, file, line): a copy of the
// exact class carrying the site's (static) file text and line.
template <class E>
E stampAndCopy(E exception, const char* file, int32 line)
{
    exception.sourceFile = file;
    exception.sourceLine = line;
    return exception;
}

} // namespace qel
} // namespace vq
