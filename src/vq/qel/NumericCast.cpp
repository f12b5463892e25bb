#include "vq/qel/NumericCast.h"

#include "vq/qel/exception/Exceptions.h"

namespace vq {
namespace qel {
namespace detail {

void throwNumericCastOutOfRange()
{
    throw stampAndCopy(exception::OutOfRange(), "vq/qel/NumericCast", 67);
}

} // namespace detail
} // namespace qel
} // namespace vq
