#pragma once
// The concrete plug-in: its objects come from one library in its folder,
// through the library's exported "GetInterface".
#include "variable/dialog/GetInterface.h"
#include "variable/dialog/PluginImpl.h"

namespace vq::qel::osdep {
class SharedLibrary;
}

namespace vq::variable::dialog {

// The contract of a plug-in library's entry point, exported as "GetInterface".
using GetInterfaceFunction = decltype(&::GetInterface);

class QtPlugin : public PluginImpl {
public:
    // Count 0, empty texts, no library.
    QtPlugin();

    // Loads the library named `lib` on the first call only (listed in
    // g_sharedLibraries whether or not it loaded; later calls keep it and its
    // name, whatever `lib` they pass) and asks its "GetInterface" for `cls`,
    // or for `iid` when `cls` is empty. Null when there is no library, no export or
    // no object. Throws UnableToLoad when "GetInterface" throws.
    vq::qel::IRefCounted* createInterface(const vq::qel::WChar* lib, const vq::qel::WChar* iid,
                                          const vq::qel::WChar* cls) override;

    // Inspection.
    vq::qel::osdep::SharedLibrary* sharedLibrary() const { return library; }
    const vq::qel::WString& getLibraryName() const { return libraryName; }

protected:
    ~QtPlugin() override;

private:
    // Not owned: g_sharedLibraries lists it and the application deletes it.
    vq::qel::osdep::SharedLibrary* library;
    vq::qel::WString libraryName;
};

} // namespace vq::variable::dialog
