/*
 * Loads test builds of the host runtime with dlopen and reaches their ztrtTest_ entry points by
 * name. symbol looks a name up, recording a non-fatal gtest failure if it is missing, and function
 * casts the result to the wanted pointer type; each accessor looks its symbol up again on every
 * call. loadRuntime keeps one entry per file name in a function-local static map, so each library
 * is opened at most once per process and is never closed. resetHostLookup puts the host-lookup
 * state back.
 */
#include "RuntimeModule.h"

#include "hostlink/HostModule.h"
#include "win/module.h"
#include "win/settings.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <memory>

namespace hostlink_test {

void* RuntimeModule::symbol(const char* name) const
{
    void* s = dlsym(library, name);
    if (!s)
        ADD_FAILURE() << file << " lacks " << name;
    return s;
}

// The returned C string is copied into a std::string.
std::string RuntimeModule::tag() const { return function<const char* (*)()>("ztrtTest_moduleTag")(); }
int64_t RuntimeModule::calls() const { return function<int64_t (*)()>("ztrtTest_calls")(); }
int64_t RuntimeModule::liveHandles() const { return function<int64_t (*)()>("ztrtTest_liveHandles")(); }
int64_t RuntimeModule::livePaths() const { return function<int64_t (*)()>("ztrtTest_livePaths")(); }
int64_t RuntimeModule::livePtrs() const { return function<int64_t (*)()>("ztrtTest_livePtrs")(); }
int64_t RuntimeModule::liveVariants() const { return function<int64_t (*)()>("ztrtTest_liveVariants")(); }
int64_t RuntimeModule::badFrees() const { return function<int64_t (*)()>("ztrtTest_badFrees")(); }
void RuntimeModule::reset() const { function<void (*)()>("ztrtTest_reset")(); }

void RuntimeModule::failNext(const char* name, int32_t code, int32_t flags) const
{
    function<void (*)(const char*, int32_t, int32_t)>("ztrtTest_failNext")(name, code, flags);
}

void RuntimeModule::setErrorText(int32_t code, const char* text, int32_t answer) const
{
    function<void (*)(int32_t, const char*, int32_t)>("ztrtTest_setErrorText")(code, text, answer);
}

void* RuntimeModule::newTextHandle(const char* bytes, int32_t count) const
{
    return function<void* (*)(const char*, int32_t)>("ztrtTest_newTextHandle")(bytes, count);
}

// The slot is created before dlopen is tried, so a failed load is reported once and later calls
// return the same entry without trying again.
RuntimeModule& loadRuntime(const char* file)
{
    static std::map<std::string, std::unique_ptr<RuntimeModule>> loaded;
    auto& slot = loaded[file];
    if (!slot) {
        slot = std::make_unique<RuntimeModule>();
        slot->file = file;
        const std::string path = std::string(TSV_RUNTIME_DIR) + "/" + file;
        // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the library's symbols
        // out of the global namespace.
        slot->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!slot->library)
            ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        // The platform layer must find the library by its bare file name once dlopen has loaded
        // it.
        slot->module = win::GetModuleHandleA(file);
        if (!slot->module)
            ADD_FAILURE() << "the platform does not see " << file;
    }
    return *slot;
}

void resetHostLookup()
{
    SetZTRTModule(nullptr);
    SetZTRTTLSIndex(0xFFFFFFFFu);
    win::setHostExecutableModule("");
    win::clearSetting("TSV_ZTRT_MODULE");
    win::clearSetting("TSV_ZTFFRT_MODULE");
}

} // namespace hostlink_test
