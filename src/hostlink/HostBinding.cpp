// The host-module lookup, the binding of host functions, the fatal bind error
// and the exports through which the host steers the lookup.
#include "hostlink/HostBinding.h"

#include "hostlink/HostModule.h"
#include "vq/qel/Export.h"
#include "win/module.h"
#include "win/ui.h"

#include <cstdio>
#include <thread>

namespace vq::qel::zt {
namespace {

constexpr win::DWORD kNoTlsIndex = 0xFFFFFFFFu;

// Read afresh on every host call; the host may set them from any thread.
std::atomic<win::HMODULE> g_hostModule{nullptr};
std::atomic<win::DWORD> g_hostModuleTlsIndex{kNoTlsIndex};
// The last executable found to export the host's functions.
std::atomic<win::HMODULE> g_hostExecutable{nullptr};

[[noreturn]] void fatal(const char* text)
{
    win::MessageBoxA(nullptr, text, "Fatal Error", win::MB_TASKMODAL | win::MB_ICONERROR);
    win::ExitProcess(1);
}

} // namespace

HostFunctionDescriptor::Binding HostFunctionDescriptor::load() const noexcept
{
    for (;;) {
        const std::uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            Binding binding{function.load(std::memory_order_relaxed), module.load(std::memory_order_relaxed)};
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before)
                return binding;
        }
        std::this_thread::yield();
    }
}

void HostFunctionDescriptor::store(win::HMODULE newModule, win::FARPROC newFunction) noexcept
{
    std::uint32_t current = sequence.load(std::memory_order_relaxed);
    for (;;) {
        if ((current & 1u) == 0
            && sequence.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                              std::memory_order_relaxed))
            break;
        std::this_thread::yield();
        current = sequence.load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_release);
    function.store(newFunction, std::memory_order_relaxed);
    module.store(newModule, std::memory_order_relaxed);
    sequence.store(current + 2, std::memory_order_release);
}

win::HMODULE findHostModule()
{
    const win::DWORD index = g_hostModuleTlsIndex.load();
    if (index != kNoTlsIndex) {
        if (void* perThread = win::TlsGetValue(index))
            return static_cast<win::HMODULE>(perThread);
    }
    if (win::HMODULE module = g_hostModule.load())
        return module;
    win::HMODULE executable = win::GetModuleHandleA(nullptr);
    // An executable's exports never change while it runs: one that served as
    // the host once needs no second look.
    if (executable && executable == g_hostExecutable.load())
        return executable;
    if (executable
        && (win::GetProcAddress(executable, "gZTRTVersion") || win::GetProcAddress(executable, "AZNewHandle"))) {
        g_hostExecutable.store(executable);
        return executable;
    }
    if (win::HMODULE runtime = win::GetModuleHandleA("ztrt.dll"))
        return runtime;
    return win::GetModuleHandleA("ztffrt.dll");
}

win::FARPROC resolveHostFunction(HostFunctionDescriptor* descriptor)
{
    win::HMODULE module = findHostModule();
    if (!module)
        fatal("ZANTRELV.LIB was not called from a Zantrel process.");
    const HostFunctionDescriptor::Binding bound = descriptor->load();
    if (bound.module == module && bound.function)
        return bound.function;
    win::FARPROC function = win::GetProcAddress(module, descriptor->name);
    descriptor->store(module, function);
    if (!function) {
        char text[300];
        std::snprintf(text, sizeof text, "ZANTRELV.LIB could not locate \"%s\".", descriptor->name);
        fatal(text);
    }
    return function;
}

win::HMODULE hostModuleSetting() { return g_hostModule.load(); }
win::DWORD hostModuleTlsIndexSetting() { return g_hostModuleTlsIndex.load(); }

} // namespace vq::qel::zt

// The exports live beside the resolver, so every module that calls a host
// function also carries them.
// One empty function under both names: it ignores its argument, whatever its type.
VQ_EXPORT void SetZTRTModuleHook(win::HMODULE) {}
// gcc warns that the two types differ; clang has no such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattribute-alias"
#endif
VQ_EXPORT void SetZTRTTLSIndexHook(win::DWORD) __attribute__((alias("SetZTRTModuleHook")));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

VQ_EXPORT void SetZTRTModule(win::HMODULE module)
{
    vq::qel::zt::g_hostModule.store(module);
    SetZTRTModuleHook(module);
}

VQ_EXPORT void SetZTRTTLSIndex(win::DWORD index)
{
    vq::qel::zt::g_hostModuleTlsIndex.store(index);
    SetZTRTTLSIndexHook(index);
}
