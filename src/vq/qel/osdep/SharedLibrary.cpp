/*
 * Loads a library by its normalized name as soon as the object is built, and looks up exported
 * functions in it. The initializers set name, module and flags before load runs, so load sees the
 * normalized name. A failed or skipped load leaves module null, which getProc reports as null or
 * as WinError 9999 depending on mayFail; the destructor frees the module only when freeOnDestroy
 * was set.
 */
#include "vq/qel/osdep/SharedLibrary.h"

#include "vq/qel/osdep/WinError.h"
#include "vq/qel/osdep/path.h"

#include "win/module.h"

namespace vq {
namespace qel {
namespace osdep {
namespace {

constexpr const char* kFile = "vq\\qel\\osdep\\SharedLibrary";

} // namespace

SharedLibrary::SharedLibrary(const WString& libraryName, bool freeOnDestroyFlag, bool useWideLoadFlag)
    : name(normalizeName(libraryName)), module(nullptr), freeOnDestroy(freeOnDestroyFlag), useWideLoad(useWideLoadFlag)
{
    load();
}

SharedLibrary::~SharedLibrary()
{
    if (module && freeOnDestroy) {
        win::FreeLibrary(module);
        module = nullptr;
    }
}

// Examples: mpr gives mpr.dll; a file part with a dot, such as lib.v2, is kept; a name whose file
// part is empty, such as a bare drive or one ending in a separator, is returned unchanged.
WString SharedLibrary::normalizeName(const WString& libraryName)
{
    if (libraryName.empty())
        return libraryName;
    const WString file = path::fileName(libraryName);
    if (file.empty())
        return libraryName;
    if (file.rfind(WString(u".")) == npos)
        return libraryName + u".dll";
    return libraryName;
}

void SharedLibrary::load()
{
    // An empty name loads nothing, leaving module null.
    if (name.empty())
        return;
    if (useWideLoad) {
        module = win::LoadLibraryExW(name.data(), nullptr, win::LOAD_WITH_ALTERED_SEARCH_PATH);
    } else {
        const String ansi(name);
        module = win::LoadLibraryA(ansi.data());
    }
}

void* SharedLibrary::getProc(const String& symbol, bool mayFail)
{
    if (!module) {
        if (mayFail)
            return nullptr;
        throw stampAndCopy(WinError(String("library not loaded"), 9999), kFile, 157);
    }
    void* address = reinterpret_cast<void*>(win::GetProcAddress(module, symbol.data()));
    if (address)
        return address;
    if (mayFail)
        return nullptr;
    // WinError() reads the last error that GetProcAddress left.
    throw stampAndCopy(WinError(), kFile, 167);
}

void* SharedLibrary::getProc(const WString& symbol, bool mayFail) { return getProc(String(symbol), mayFail); }

} // namespace osdep
} // namespace qel
} // namespace vq
