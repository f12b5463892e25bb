#pragma once
// The host runtime's C functions, each reached through a stub of the same name
// and signature. The stubs live in a namespace of hidden visibility, so the
// library never exports a host name and a process that also loads the runtime
// can never bind a stub to itself.
#include "hostlink/HostFunctionList.h"

namespace vq {
namespace qel {
namespace zt {
namespace host __attribute__((visibility("hidden"))) {

#define VQ_HOST_DECLARE_STUB(name, result, params, args) result name params;
VQ_HOST_FUNCTIONS(VQ_HOST_DECLARE_STUB)
#undef VQ_HOST_DECLARE_STUB

} // namespace host
} // namespace zt
} // namespace qel
} // namespace vq
