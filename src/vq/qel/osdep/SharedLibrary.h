#pragma once
// A loaded library with a symbol lookup that may be told to fail quietly.
// A name whose file part has no '.' gets ".dll".
#include "vq/qel/String.h"
#include "vq/qel/WString.h"

#include "win/types.h"

namespace vq {
namespace qel {
namespace osdep {

class SharedLibrary {
public:
    // Loads at once; a failed load is not an error (isLoaded() tells).
    SharedLibrary(const WString& name, bool freeOnDestroy, bool useWideLoad);
    virtual ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isLoaded() const noexcept { return module != nullptr; }
    // The exported function's address. Not loaded: null when mayFail, else
    // WinError("library not loaded", 9999). Missing: null when mayFail, else
    // WinError with the last error.
    void* getProc(const String& symbol, bool mayFail);
    void* getProc(const WString& symbol, bool mayFail);

    const WString& getName() const noexcept { return name; }
    static WString normalizeName(const WString& name);

private:
    void load();

    WString name;
    win::HMODULE module;
    bool freeOnDestroy;
    bool useWideLoad;
};

} // namespace osdep
} // namespace qel
} // namespace vq
