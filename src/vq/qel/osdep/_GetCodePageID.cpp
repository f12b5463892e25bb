#include "vq/qel/osdep/_GetCodePageID.h"

#include "vq/qel/exception/Exceptions.h"

#include <cstring>

namespace vq {
namespace qel {
namespace osdep {

uint32 _GetCodePageID(const char* name)
{
    if (name) {
        if (name[0] == '\0')
            return 0; // the system ANSI code page
        if (std::strcmp(name, "US-ASCII") == 0)
            return 20127;
        if (std::strcmp(name, "cp932") == 0)
            return 932;
    }
    throw stampAndCopy(exception::InvalidLocale(), "vq\\qel\\osdep\\_GetCodePageID", 58);
}

} // namespace osdep
} // namespace qel
} // namespace vq
