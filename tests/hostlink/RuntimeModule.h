#pragma once
// A stand-in host runtime loaded into the test process, with its test API.
#include "win/types.h"
#include "ztrt_test.h"

#include <cstdint>
#include <string>

namespace hostlink_test {

struct RuntimeModule {
    std::string file;               // "libztrt.so"
    void* library = nullptr;        // the loader's handle
    win::HMODULE module = nullptr;  // the platform's handle

    void* symbol(const char* name) const;
    template <class F>
    F function(const char* name) const
    {
        return reinterpret_cast<F>(symbol(name));
    }

    std::string tag() const;
    int64_t calls() const;
    int64_t liveHandles() const;
    int64_t livePaths() const;
    int64_t livePtrs() const;
    int64_t liveVariants() const;
    int64_t badFrees() const;
    void reset() const;
    void failNext(const char* function, int32_t code, int32_t flags = 0) const;
    void setErrorText(int32_t code, const char* text, int32_t answer) const;
    void* newTextHandle(const char* bytes, int32_t count) const;
};

// Loads (once per process) a runtime build from the build's library folder.
RuntimeModule& loadRuntime(const char* file);

constexpr const char* kZtrt = "libztrt.so";
constexpr const char* kZtffrt = "libztffrt.so";
constexpr const char* kNoErrText = "libztrt_noerrtext.so";

// Every host-lookup setting back to its state at load: no module, no slot, the
// main program as the executable, the runtimes under their default names.
void resetHostLookup();

} // namespace hostlink_test
