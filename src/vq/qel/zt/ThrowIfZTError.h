#pragma once
// Throws ZTErrorException, stamped with the given site, for a non-zero host error code.
#include "vq/qel/Types.h"
#include "vq/qel/zt/ZTErrorException.h"

namespace vq::qel::zt {

inline void ThrowIfZTError(int32 code, const char* file, int32 line)
{
    if (code != 0)
        throw stampAndCopy(ZTErrorException(code), file, line);
}

} // namespace vq::qel::zt
