#pragma once
// Binding of the host runtime's C functions: every call looks the host module
// up afresh and binds the function by name when it is unbound or was bound
// from another module. No module, or a module without the function, ends the
// process with a fatal message.
#include "win/types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vq::qel::zt {

// One per host function, made statically with the name and nothing bound.
// The module and the function are one pair: they are written together under
// a sequence count and read as a consistent snapshot, so a thread never pairs
// one module with another module's function.
struct HostFunctionDescriptor {
    std::atomic<win::FARPROC> function;
    std::atomic<win::HMODULE> module;
    const char* name;
    std::atomic<std::uint32_t> sequence; // odd while a writer is at work

    struct Binding {
        win::FARPROC function;
        win::HMODULE module;
    };
    Binding load() const noexcept;
    void store(win::HMODULE module, win::FARPROC function) noexcept;
};

// The host module for the calling thread: the thread-local slot, the module
// set by SetZTRTModule, the host executable when it carries a host marker,
// then "ztrt.dll", then "ztffrt.dll"; null when there is none.
win::HMODULE findHostModule();

// The function bound to the current host module. Never returns null: a missing
// module or function shows the fatal message and ends the process.
win::FARPROC resolveHostFunction(HostFunctionDescriptor* descriptor);

// Every descriptor, in the order of the host-function table (tests).
std::size_t hostFunctionCount();
HostFunctionDescriptor& hostFunctionDescriptor(std::size_t index);

// The common entry of the stubs: resolves, then passes every argument on
// unchanged to the function that this resolution returned (never to what the
// descriptor holds by then: another thread may have rebound it meanwhile).
template <typename Signature, typename... Args>
decltype(auto) hostCallTrampoline(HostFunctionDescriptor& descriptor, Args... args)
{
    auto function = reinterpret_cast<Signature*>(resolveHostFunction(&descriptor));
    return function(args...);
}

} // namespace vq::qel::zt
