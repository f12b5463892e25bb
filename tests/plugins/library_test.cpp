// Plug-in libraries: loading, GetInterface and the objects' lifetime.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "Probe.h"
#include "variable/dialog/PluginDiscovery.h"
#include "variable/dialog/PluginInterface.h"
#include "variable/dialog/PluginLibraries.h"
#include "variable/dialog/QtPlugin.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/osdep/SharedLibrary.h"
#include "win/memory.h"
#include "win/module.h"

using namespace vq::variable::dialog;
using namespace plugintest;
using vq::qel::RefPointer;

namespace {

// For example element(page, "P1") yields <vdlg-iface iid="vq.variable.dialog.Page" class="P1"/>.
std::string element(const std::string& iid, const std::string& cls)
{
    return "<vdlg-iface iid=\"" + iid + "\" class=\"" + cls + "\"/>";
}

// The page iid, which interfaceIdNumber maps to 1000.
const std::string page = "vq.variable.dialog.Page";

// Valid only for objects of the test libraries, which derive from ProbeObject.
std::string objectName(const PluginInterface* wrapper)
{
    return static_cast<tsvprobe::ProbeObject*>(wrapper->object)->name();
}

// A plug-in placed in a folder without reading a descriptor.
class FolderPlugin : public QtPlugin {
public:
    // Sets the folder directly, with no descriptor read.
    explicit FolderPlugin(const vq::qel::WChar* folder) { path.assign(folder); }
};

class PluginLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the probe so counts and indexes see only this test's events.
        tsvprobe::clear();
        root = makePluginsRoot(temp.path());
    }
    void TearDown() override
    {
        // Disarms any pending task allocation failure so it cannot hit the next test.
        win::taskMemClearFailure();
        // Empties g_sharedLibraries so the next test's size checks count only its own libraries.
        freeSharedLibraries();
    }

    // Loads a folder whose descriptor names `lib` and holds `body`.
    RefPointer<QtPlugin> load(const std::string& lib, const std::string& body,
                              const std::string& library = multiLibrary(), const std::string& libraryName = "multi.dll")
    {
        // A fresh folder p1, p2, ... per call, so loads within one test never share a folder.
        const std::string folder =
            makePluginFolder(root, "p" + std::to_string(++folders), descriptor("id=\"t\" lib=\"" + lib + "\"", body),
                             library, libraryName);
        // Null when loading fails, leaving the RefPointer empty.
        return RefPointer<QtPlugin>(loadPluginFromFolder(wide(folder).data()));
    }

    TempDir temp;
    std::string root;
    int folders = 0;
};

} // namespace

TEST_F(PluginLibraryTest, TwoPageElementsLoadTheLibraryOnceAndListInDescriptorOrder)
{
    const unsigned loadsBefore = win::moduleCounters().loaded;
    RefPointer<QtPlugin> plugin = load("multi", element(page, "P1") + element(page, "P2"));
    ASSERT_TRUE(plugin);

    // Both elements name one library, which is loaded once, as its own load event and the module
    // counter both show.
    EXPECT_EQ(tsvprobe::count("load:multi"), 1);
    EXPECT_EQ(win::moduleCounters().loaded - loadsBefore, 1u);
    ASSERT_EQ(g_sharedLibraries.size(), 1u);
    EXPECT_EQ(g_sharedLibraries[0], plugin->sharedLibrary());
    EXPECT_EQ(tsvprobe::count("call:multi:P1") + tsvprobe::count("call:multi:P2"), 2);

    // Both pages share one entry numbered 1000 and keep descriptor order.
    ASSERT_EQ(plugin->entries().size(), 1u);
    EXPECT_EQ(plugin->entries()[0]->interfaceId, 1000);
    const auto& pages = plugin->getInterfaces(u"vq.variable.dialog.Page");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(objectName(pages[0]), "P1");
    EXPECT_EQ(objectName(pages[1]), "P2");
    // No element gave that id, so it throws InterfaceNotFound.
    EXPECT_THROW(plugin->getInterfaces(u"vq.variable.Configuration"), Plugin::InterfaceNotFound);
}

TEST_F(PluginLibraryTest, ClassOrIidReachesGetInterfaceAndNullSkipsOnlyItsElement)
{
    // Null yields no object; the empty class is replaced by the iid, which GetInterface receives
    // and the object takes as its name.
    RefPointer<QtPlugin> plugin = load("multi.dll", element(page, "Null") + element(page, "") +
                                                        element("vq.variable.ConfigurationWorkingCopy", "Conf"));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(tsvprobe::count("call:multi:Null"), 1);
    EXPECT_EQ(tsvprobe::count("call:multi:" + page), 1);
    // Only the Null element is skipped.
    const auto& pages = plugin->getInterfaces(u"vq.variable.dialog.Page");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(objectName(pages[0]), page);
    EXPECT_EQ(objectName(plugin->getInterfaces(u"vq.variable.ConfigurationWorkingCopy")[0]), "Conf");
}

TEST_F(PluginLibraryTest, IidDifferingInCaseIsMadeKeptUnderMinusOneAndReleased)
{
    {
        // A case-only difference gives -1 from interfaceIdNumber, yet the object is still made and
        // kept.
        RefPointer<QtPlugin> plugin = load("multi", element("VQ.Variable.Dialog.Page", "Odd"));
        ASSERT_TRUE(plugin);
        EXPECT_EQ(tsvprobe::count("make:multi:Odd"), 1);
        ASSERT_EQ(plugin->entries().size(), 1u);
        EXPECT_EQ(plugin->entries()[0]->interfaceId, -1);
        // By the -1 iid it throws InvalidInterfaceId; by the exact page id there is no 1000 entry.
        EXPECT_THROW(plugin->getInterfaces(u"VQ.Variable.Dialog.Page"), Plugin::InvalidInterfaceId);
        EXPECT_THROW(plugin->getInterfaces(u"vq.variable.dialog.Page"), Plugin::InterfaceNotFound);
    }
    // Destroying the plug-in releases the object held under -1.
    EXPECT_EQ(tsvprobe::count("delete:multi:Odd"), 1);
}

TEST_F(PluginLibraryTest, LibraryThatCannotServeLeavesThePluginWithAnEmptyRegistry)
{
    // Each file is copied in as noexport.dll, which absent and an empty lib cannot reach; noexport
    // loads but lacks GetInterface.
    const struct {
        const char* name;
        std::string lib;
        std::string library;
        bool loads;
    } cases[] = {
        {"missing library", "absent", multiLibrary(), false},
        {"no GetInterface", "noexport", noExportLibrary(), true},
        {"empty lib", "", multiLibrary(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned loadsBefore = win::moduleCounters().loaded;
        RefPointer<QtPlugin> plugin = load(c.lib, element(page, "A") + element(page, "B"), c.library, "noexport.dll");
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(plugin->entries().empty());
        EXPECT_THROW(plugin->getInterfaces(u"vq.variable.dialog.Page"), Plugin::InterfaceNotFound);
        // Tried once for both elements, listed whether or not it loaded.
        ASSERT_EQ(g_sharedLibraries.size(), 1u);
        // False where nothing was loaded, true for noexport, which loads yet makes nothing.
        EXPECT_EQ(g_sharedLibraries[0]->isLoaded(), c.loads);
        EXPECT_EQ(win::moduleCounters().loaded - loadsBefore, c.loads ? 1u : 0u);
        // Releasing plug-in and libraries per case keeps the next case's size check to one.
        plugin.reset();
        freeSharedLibraries();
    }
    // Only the no-export case loaded it, and freeSharedLibraries unloaded it.
    EXPECT_EQ(tsvprobe::count("load:noexport"), 1);
    EXPECT_EQ(tsvprobe::count("unload:noexport"), 1);
}

TEST_F(PluginLibraryTest, CountZeroObjectIsDeletedOnceAfterPluginAndPaneAndBeforeTheLibraryGoes)
{
    RefPointer<QtPlugin> plugin = load("multi", element(page, "Counted"));
    ASSERT_TRUE(plugin);
    auto* object = static_cast<tsvprobe::ProbeObject*>(plugin->getInterfaces(u"vq.variable.dialog.Page")[0]->object);
    EXPECT_EQ(object->references(), 1);

    // The pane raises the count to 2, so destroying the plug-in leaves 1 and deletes nothing.
    RefPointer<tsvprobe::ProbeObject> pane(object);
    plugin.reset();
    EXPECT_EQ(tsvprobe::count("delete:multi:Counted"), 0);
    EXPECT_EQ(object->references(), 1);
    // The last reference goes, so the object is deleted once.
    pane.reset();
    EXPECT_EQ(tsvprobe::count("delete:multi:Counted"), 1);

    freeSharedLibraries();
    EXPECT_TRUE(g_sharedLibraries.empty());
    // The object was deleted while its library was still loaded.
    EXPECT_LT(tsvprobe::indexOf("delete:multi:Counted"), tsvprobe::indexOf("unload:multi"));
}

TEST_F(PluginLibraryTest, ObjectTheLibraryKeepsSurvivesThePlugin)
{
    RefPointer<QtPlugin> plugin = load("multi", element(page, "Kept"));
    ASSERT_TRUE(plugin);
    // The library holds its own reference, so with the wrapper's the count is 2.
    EXPECT_EQ(static_cast<tsvprobe::ProbeObject*>(plugin->getInterfaces(u"vq.variable.dialog.Page")[0]->object)
                  ->references(),
              2);
    plugin.reset();
    EXPECT_EQ(tsvprobe::count("delete:multi:Kept"), 0);
    // Unloading runs the library's Lifetime destructor, which resets kept and deletes the object.
    freeSharedLibraries();
    EXPECT_EQ(tsvprobe::count("delete:multi:Kept"), 1);
}

TEST_F(PluginLibraryTest, FailureLeavingLoadDeletesTheHalfMadePluginWithItsObjects)
{
    const struct {
        const char* name;
        std::string body;
        // FailNext1 refuses the first task allocation after its object is made, FailNext2 the
        // second; expected deletions run newest object first.
        std::vector<std::string> deleted;
        bool throws;
    } cases[] = {
        // A library that throws only leaves its own plug-in out.
        {"plug-in exception", element(page, "A") + element(page, "Throw"), {"A"}, false},
        {"wrapper allocation", element(page, "A") + element(page, "FailNext1"), {"FailNext1", "A"}, true},
        {"entry allocation", element(page, "FailNext2"), {"FailNext2"}, true},
        {"new entry beside another", element(page, "A") + element("vq.variable.Configuration", "FailNext2"),
         {"FailNext2", "A"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tsvprobe::clear();
        // Compared after freeing the libraries: equal counts mean no task memory of the half-made
        // plug-in remains.
        const std::size_t blocks = win::taskMemLiveBlocks();
        bool thrown = false;
        try {
            // Not reached in throwing cases.
            EXPECT_FALSE(load("multi", c.body));
        } catch (...) {
            thrown = true;
        }
        EXPECT_EQ(thrown, c.throws);
        // Disarms a failure armed but never reached.
        win::taskMemClearFailure();
        std::vector<std::string> deleted;
        // substr(13) drops the 13-character prefix, so delete:multi:A becomes A.
        for (const std::string& event : tsvprobe::events())
            if (event.rfind("delete:multi:", 0) == 0)
                deleted.push_back(event.substr(13));
        EXPECT_EQ(deleted, c.deleted);
        // Nothing of the plug-in is left but its library object.
        EXPECT_EQ(g_sharedLibraries.size(), 1u);
        freeSharedLibraries();
        EXPECT_EQ(win::taskMemLiveBlocks(), blocks);
    }
}

TEST_F(PluginLibraryTest, LoaderAlwaysGetsAPathNeverABareName)
{
    // A module of that name is loaded in the process; a bare name would reach it.
    const struct {
        const char* name;
        std::u16string folder;
    } cases[] = {
        {"plug-in folder", wide(root).data()},
        {"no folder", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefPointer<QtPlugin> plugin(new FolderPlugin(c.folder.c_str()));
        // Null in both cases, and the one listed library stays unloaded.
        EXPECT_EQ(plugin->createInterface(u"libplatform_standin.so", u"vq.variable.dialog.Page", u""), nullptr);
        ASSERT_EQ(g_sharedLibraries.size(), 1u);
        EXPECT_FALSE(g_sharedLibraries[0]->isLoaded());
        freeSharedLibraries();
    }
}

// The library and its name come from the first call: every element of a
// descriptor passes the same name, which is then copied once.
TEST_F(PluginLibraryTest, LaterCallsKeepTheFirstLibraryAndItsName)
{
    RefPointer<QtPlugin> plugin(new FolderPlugin(wide(root).data()));
    // Neither library exists, so both calls return null, but the first still fixes the library and
    // its name.
    EXPECT_EQ(plugin->createInterface(u"absent", u"vq.variable.dialog.Page", u""), nullptr);
    EXPECT_EQ(plugin->createInterface(u"other", u"vq.variable.dialog.Page", u""), nullptr);
    // Still absent after the call that named other.
    EXPECT_EQ(narrow(plugin->getLibraryName().data()), "absent");
    ASSERT_EQ(g_sharedLibraries.size(), 1u);
    // The plug-in keeps the one library made by the first call.
    EXPECT_EQ(plugin->sharedLibrary(), g_sharedLibraries[0]);
}
