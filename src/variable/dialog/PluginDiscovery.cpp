#include "variable/dialog/PluginDiscovery.h"

#include "hostlink/HostFunctions.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/NativePath.h"
#include "variable/dialog/QtPlugin.h"
#include "variable/dialog/SchemaValidatingParser.h"
#include "vq/qel/CompareNoCase.h"
#include "vq/qel/DLLVector.h"
#include "vq/qel/WString.h"
#include "vq/qel/osdep/FileFinder.h"
#include "vq/qel/osdep/path.h"
#include "vq/qel/zt/HostText.h"
#include "win/files.h"

namespace vq::variable::dialog {

using vq::qel::DLLVector;
using vq::qel::WChar;
using vq::qel::WString;
namespace path = vq::qel::osdep::path;
namespace host = vq::qel::zt::host;

namespace {

// Closes a search when the scope ends.
class FindGuard {
public:
    explicit FindGuard(std::intptr_t handle) noexcept : handle_(handle) {}
    ~FindGuard()
    {
        if (handle_ != -1)
            win::_findclose(handle_);
    }
    FindGuard(const FindGuard&) = delete;
    FindGuard& operator=(const FindGuard&) = delete;

private:
    std::intptr_t handle_;
};

bool isDotEntry(const WChar* name)
{
    return (name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0);
}

// A name that a Windows folder could have: one component, and one whose
// file-system name is text. A backslash would be read as a separator and lead
// out of the root.
bool isFolderName(const WChar* name)
{
    for (const WChar* c = name; *c; ++c)
        if (*c == u'\\')
            return false;
    return true;
}

// Every sub-folder of `root` in the order the file system gives them; none
// when the root cannot be searched.
DLLVector<WString> listFolders(const WString& root)
{
    DLLVector<WString> folders;
    const WString pattern = path::join(root, WString(u"*"));
    win::_wfinddata64i32_t entry{};
    const std::intptr_t handle = win::_wfindfirst64i32(pattern.data(), &entry);
    if (handle == -1)
        return folders;
    const FindGuard guard(handle);
    do {
        if ((entry.attrib & win::_A_SUBDIR) == 0 || isDotEntry(entry.name) || !isFolderName(entry.name))
            continue;
        WString folder = path::join(root, WString(entry.name));
        std::u16string native;
        if (nativePath(folder, native))
            folders.push_back(std::move(folder));
    } while (win::_wfindnext64i32(handle, &entry) == 0);
    return folders;
}

} // namespace

void loadPlugins(vq::variable::ZTHelper* helper, std::vector<vq::qel::RefPointer<Plugin>>& plugins)
{
    if (!helper)
        return;

    WString root;
    {
        vq::qel::zt::HostPathGuard resourceFolder(host::FEmptyPath(nullptr));
        if (helper->getResourceFolder(resourceFolder.get()) != 0)
            return;
        root = vq::qel::zt::pathToWText(&resourceFolder.get(), 1);
    }
    for (const WChar* name : {u"dialog", u"variable", u"Qt", u"plugins"})
        root = path::join(root, WString(name));

    // All folders are listed before the first plug-in is loaded.
    const DLLVector<WString> folders = listFolders(root);
    // One parser, one XML platform and one schema for all descriptors.
    SchemaValidatingParser parser;
    for (const WString& folder : folders) {
        QtPlugin* plugin = loadPluginFromFolder(folder.data(), parser);
        if (!plugin)
            continue;
        // The list's reference is the plug-in's only one.
        vq::qel::RefPointer<Plugin> held(plugin);
        plugins.push_back(std::move(held));
    }
}

QtPlugin* loadPluginFromFolder(const WChar* folder)
{
    SchemaValidatingParser parser;
    return loadPluginFromFolder(folder, parser);
}

QtPlugin* loadPluginFromFolder(const WChar* folder, SchemaValidatingParser& parser)
{
    const WString folderPath(folder);
    vq::qel::osdep::FileFinder finder;
    const DLLVector<WString> matches = finder.find(path::join(folderPath, WString(u"plugin*.xml")));
    if (matches.size() != 1)
        return nullptr;
    const WString name = path::fileName(matches[0]);
    if (vq::qel::compareNoCase(name.data(), u"plugin.xml") != 0)
        return nullptr;

    auto* plugin = new QtPlugin;
    // Count 0: deleted directly, with whatever it registered.
    const auto discard = [plugin] { delete static_cast<vq::qel::RefCountedThreadSafePolicy*>(plugin); };
    try {
        plugin->load(folder, parser);
    } catch (const PluginImpl::UnableToLoad&) {
        discard();
        return nullptr;
    } catch (...) {
        // Whatever else failed, the half-made plug-in goes with its wrappers.
        discard();
        throw;
    }
    return plugin;
}

} // namespace vq::variable::dialog
