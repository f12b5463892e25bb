#pragma once
// The host's C-interface function table and a scoped reference to one host
// program unit opened through it: the context "vq.variable.dialog" and the
// unit are open from construction to destruction.
#include "vq/qel/String.h"
#include "vq/qel/Types.h"
#include "vq/qel/WString.h"

#include <cstddef>
#include <cstdint>

namespace vq::qel::zt {

// Host-owned array of pointer-sized entries; the library never frees it.
struct CInterfaceFunctionTable {
    using OpenApplicationFn = std::int32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t,
                                               std::uint32_t* application, std::uint32_t);
    using OpenUnitFn = std::int32_t (*)(std::uint32_t context, const char* path, std::uint32_t,
                                        std::uint32_t options, std::uint32_t* unit, void** parameters,
                                        void** extra, std::uint32_t);
    using RunUnitFn = std::int32_t (*)(std::uint32_t unit, std::uint32_t, std::uint32_t, std::uint32_t);
    using CloseReferenceFn = std::int32_t (*)(std::uint32_t* reference);
    using CloseUnitFn = std::int32_t (*)(std::uint32_t* unit);
    using SettingFn = std::int32_t (*)(std::uint32_t, std::uint32_t id, std::uint32_t* value, std::uint32_t);
    using InvokeFn = std::int32_t (*)(std::uint32_t application, std::uint32_t operation, std::uint32_t count,
                                      void** arguments, std::uint32_t);
    using MakeTextFn = void (*)(void** handle, std::size_t length, const char* bytes);
    using FreeTextFn = std::int32_t (*)(void* handle);

    static constexpr int kOpenApplication = 4;
    static constexpr int kOpenUnit = 5;
    static constexpr int kRunUnit = 9;
    static constexpr int kCloseReference = 10;
    static constexpr int kCloseUnit = 11;
    static constexpr int kGetSetting = 18;
    static constexpr int kSetSetting = 20;
    static constexpr int kInvoke = 22;
    static constexpr int kMakeText = 34;
    static constexpr int kFreeText = 43;
    static constexpr int kEntryCount = 44;

    void* entries[kEntryCount];

    OpenApplicationFn openApplication() const { return reinterpret_cast<OpenApplicationFn>(entries[kOpenApplication]); }
    OpenUnitFn openUnit() const { return reinterpret_cast<OpenUnitFn>(entries[kOpenUnit]); }
    RunUnitFn runUnit() const { return reinterpret_cast<RunUnitFn>(entries[kRunUnit]); }
    CloseReferenceFn closeReference() const { return reinterpret_cast<CloseReferenceFn>(entries[kCloseReference]); }
    CloseUnitFn closeUnit() const { return reinterpret_cast<CloseUnitFn>(entries[kCloseUnit]); }
    SettingFn getSetting() const { return reinterpret_cast<SettingFn>(entries[kGetSetting]); }
    SettingFn setSetting() const { return reinterpret_cast<SettingFn>(entries[kSetSetting]); }
    InvokeFn invoke() const { return reinterpret_cast<InvokeFn>(entries[kInvoke]); }
    MakeTextFn makeText() const { return reinterpret_cast<MakeTextFn>(entries[kMakeText]); }
    FreeTextFn freeText() const { return reinterpret_cast<FreeTextFn>(entries[kFreeText]); }
};

// The host setting that holds the owner window of host programs.
constexpr std::uint32_t ownerWindowSetting = 0x36;

// Raised when the host has no table (no module or no export) and when it
// reports a failure without a code.
constexpr int32 kCInterfaceUnavailable = 53;
constexpr int32 kCInterfaceRefused = 1;

// The table exported as "GetCInterfaceFunctionTable" by "ztrt" (runtime host
// mode) or by the host executable; null when there is none.
CInterfaceFunctionTable* cInterfaceFunctionTable(bool useRuntimeModule);

class CInterfaceReference {
public:
    // Opens the context and the unit, or throws ZTErrorException with the
    // host's code; nothing stays open after a failure.
    CInterfaceReference(const WString& path, bool useRuntimeModule);
    // The unit first, then the context.
    ~CInterfaceReference();
    CInterfaceReference(const CInterfaceReference&) = delete;
    CInterfaceReference& operator=(const CInterfaceReference&) = delete;

    CInterfaceFunctionTable* getTable() const { return table; }
    std::uint32_t getUnit() const { return unit; }
    // The unit's parameter block in host memory.
    unsigned char* getParameters() const { return static_cast<unsigned char*>(parameters); }

private:
    void closeOpened() noexcept;

    CInterfaceFunctionTable* table;
    WString path;
    std::uint32_t context;
    std::uint32_t unit;
    void* parameters;
    void* extra;
};

} // namespace vq::qel::zt
