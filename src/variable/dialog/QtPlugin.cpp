#include "variable/dialog/QtPlugin.h"

#include "variable/dialog/PluginLibraries.h"
#include "vq/qel/String.h"
#include "vq/qel/osdep/SharedLibrary.h"
#include "vq/qel/osdep/path.h"

namespace vq::variable::dialog {

using vq::qel::WChar;
using vq::qel::WString;

namespace {

bool hasSeparator(const WString& path)
{
    for (const WChar ch : path)
        if (ch == u'\\' || ch == u'/')
            return true;
    return false;
}

} // namespace

QtPlugin::QtPlugin() : library(nullptr) {}

QtPlugin::~QtPlugin() = default;

vq::qel::IRefCounted* QtPlugin::createInterface(const WChar* lib, const WChar* iid, const WChar* cls)
{
    if (!library) {
        // The name the library is loaded by. Every element of a descriptor
        // passes the same one, so it is copied once, not once per element.
        libraryName.assign(lib);
        WString file = vq::qel::osdep::path::join(WString(getPath()), libraryName);
        // The loader gets a path, never a bare name that a search could resolve.
        if (!file.empty() && !hasSeparator(file))
            file = WString(u".\\") + file;
        // Listed before anything else can fail, so the object is never lost;
        // made once per plug-in, and a failed load is never retried.
        g_sharedLibraries.reserve(g_sharedLibraries.size() + 1);
        library = new vq::qel::osdep::SharedLibrary(file, true, false);
        g_sharedLibraries.push_back(library);
    }

    if (!library->isLoaded())
        return nullptr;
    const auto getInterface = reinterpret_cast<GetInterfaceFunction>(
        library->getProc(vq::qel::String("GetInterface"), true));
    if (!getInterface)
        return nullptr;
    // A library that throws is broken: its plug-in is left out, and the
    // exception goes no further.
    try {
        return getInterface(cls && *cls ? cls : iid);
    } catch (...) {
        throw UnableToLoad();
    }
}

} // namespace vq::variable::dialog
