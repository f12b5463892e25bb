/*
 * Finds the host's exported function table. CInterfaceReference's constructor opens an application
 * reference, a text handle for the context name, the named context (created when opening reports
 * 1426) and the unit at the given path. The name and the application are released as soon as the
 * unit is open or has failed. The context and unit stay open until closeOpened, which both the
 * failure path and the destructor call. Every failure throws ZTErrorException with the host's
 * code.
 */
#include "hostlink/CInterfaceReference.h"

#include "vq/qel/zt/ZTErrorException.h"
#include "win/module.h"

namespace vq::qel::zt {

namespace {

constexpr const char* kFile = "hostlink/CInterfaceReference";
constexpr const char kContextName[] = "vq.variable.dialog";
constexpr std::uint32_t kOpenContext = 0x815;
constexpr std::uint32_t kCreateContext = 0x812;
constexpr std::int32_t kNoSuchContext = 1426;
constexpr std::uint32_t kOpenUnitOptions = 0x10000;

// The second argument tags the throw site in the stamped exception.
[[noreturn]] void fail(int32 code, int32 line)
{
    throw stampAndCopy(ZTErrorException(code), kFile, line);
}

using GetTableFn = void* (*)();

} // namespace

CInterfaceFunctionTable* cInterfaceFunctionTable(bool useRuntimeModule)
{
    win::HMODULE module = win::GetModuleHandleA(useRuntimeModule ? "ztrt" : nullptr);
    if (!module)
        return nullptr;
    auto getTable = reinterpret_cast<GetTableFn>(win::GetProcAddress(module, "GetCInterfaceFunctionTable"));
    if (!getTable)
        return nullptr;
    return static_cast<CInterfaceFunctionTable*>(getTable());
}

CInterfaceReference::CInterfaceReference(const WString& unitPath, bool useRuntimeModule)
    : table(cInterfaceFunctionTable(useRuntimeModule))
    , path(unitPath)
    , context(0)
    , unit(0)
    , parameters(nullptr)
    , extra(nullptr)
{
    if (!table)
        fail(kCInterfaceUnavailable, 60);
    const String narrowPath(path);

    std::uint32_t application = 0;
    if (std::int32_t rc = table->openApplication()(0, 0, 0, &application, 0))
        fail(rc, 64);
    if (application == 0)
        fail(kCInterfaceRefused, 66);

    void* name = nullptr;
    // The length leaves out the array's terminating null.
    table->makeText()(&name, sizeof(kContextName) - 1, kContextName);
    if (!name) {
        table->closeReference()(&application);
        fail(kCInterfaceRefused, 72);
    }

    void* openArguments[3] = {&context, &name, nullptr};
    std::int32_t result = table->invoke()(application, kOpenContext, 3, openArguments, 0);
    // The context is opened first and created only when the host reports it missing.
    if (result == kNoSuchContext) {
        void* createArguments[2] = {&context, &name};
        result = table->invoke()(application, kCreateContext, 2, createArguments, 0);
    }
    if (result == 0) {
        result = table->openUnit()(context, narrowPath.c_str(), 0, kOpenUnitOptions, &unit, &parameters, &extra,
                                   0);
    }

    table->freeText()(name);
    table->closeReference()(&application);

    // A zero result without a parameter block still counts as refused.
    if (result == 0 && !parameters)
        result = kCInterfaceRefused;
    if (result != 0) {
        // A throwing constructor runs no destructor, so whatever was opened is closed here.
        closeOpened();
        fail(result, 95);
    }
}

CInterfaceReference::~CInterfaceReference()
{
    closeOpened();
}

void CInterfaceReference::closeOpened() noexcept
{
    if (unit != 0)
        table->closeUnit()(&unit);
    // Zeroing the handles means a repeated call closes nothing.
    unit = 0;
    if (context != 0)
        table->closeReference()(&context);
    context = 0;
    parameters = nullptr;
}

} // namespace vq::qel::zt
