// One descriptor and one stub per host function, called or not.
#include "hostlink/HostFunctions.h"

#include "hostlink/HostBinding.h"

namespace vq::qel::zt {
namespace {

// Numbers each host function by its place in the list, so index_name picks that function's
// descriptor and hostFunctionTotal is the count.
enum HostFunctionIndex {
#define VQ_HOST_INDEX(name, result, params, args) index_##name,
    VQ_HOST_FUNCTIONS(VQ_HOST_INDEX)
#undef VQ_HOST_INDEX
    hostFunctionTotal
};

// Each descriptor starts unbound, with null function and module, its name as text and an even
// sequence of 0, so its first call binds it.
HostFunctionDescriptor g_descriptors[hostFunctionTotal] = {
#define VQ_HOST_DESCRIPTOR(name, result, params, args) {{nullptr}, {nullptr}, #name, {0u}},
    VQ_HOST_FUNCTIONS(VQ_HOST_DESCRIPTOR)
#undef VQ_HOST_DESCRIPTOR
};

} // namespace

std::size_t hostFunctionCount() { return hostFunctionTotal; }

// Unchecked: the index must be below hostFunctionCount().
HostFunctionDescriptor& hostFunctionDescriptor(std::size_t index) { return g_descriptors[index]; }

namespace host {

// The parameter list doubles as the function type passed to the trampoline.
#define VQ_HOST_STUB(name, result, params, args)                                                        \
    result name params                                                                                  \
    {                                                                                                   \
        return hostCallTrampoline<result params>(g_descriptors[index_##name], VQ_UNPAREN args);         \
    }
// Strips the parentheses from an argument list such as (path, name).
#define VQ_UNPAREN(...) __VA_ARGS__
VQ_HOST_FUNCTIONS(VQ_HOST_STUB)
#undef VQ_HOST_STUB
#undef VQ_UNPAREN

} // namespace host
} // namespace vq::qel::zt
