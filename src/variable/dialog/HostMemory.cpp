#include "variable/dialog/HostMemory.h"

#include "hostlink/HostFunctions.h"

namespace vq {
namespace variable {
namespace dialog {

void disposeHostPtr(void* pointer)
{
    vq::qel::zt::host::DSDisposePtr(pointer);
}

} // namespace dialog
} // namespace variable
} // namespace vq
