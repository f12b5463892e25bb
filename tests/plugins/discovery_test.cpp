// Finding plug-ins below the host's resource folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "Probe.h"
#include "variable/dialog/PluginDiscovery.h"
#include "variable/dialog/PluginLibraries.h"
#include "variable/dialog/QtPlugin.h"
#include "variable/dialog/SchemaValidatingParser.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/osdep/SharedLibrary.h"
#include "vq/qel/zt/ZTErrorException.h"
#include "ztrt_test.h"

using namespace vq::variable::dialog;
using namespace plugintest;
using vq::qel::RefPointer;

namespace {

const std::string pageElement = "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"Counted\"/>";

std::string valid(const std::string& id)
{
    return descriptor("id=\"" + id + "\" lib=\"multi\"", pageElement);
}

class PluginDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureHostRuntime();
        tsvprobe::clear();
    }
    void TearDown() override
    {
        plugins.clear();
        freeSharedLibraries();
    }

    std::vector<std::string> discover(const std::string& resourceFolder, int helperError = 0)
    {
        RefPointer<FakeHelper> helper(new FakeHelper(resourceFolder, helperError));
        loadPlugins(helper.get(), plugins);
        EXPECT_EQ(helper->calls, 1);
        std::vector<std::string> ids;
        for (const auto& plugin : plugins)
            ids.push_back(narrow(plugin->getId()));
        return ids;
    }

    std::vector<RefPointer<Plugin>> plugins;
};

} // namespace

TEST_F(PluginDiscoveryTest, OnlyUsableFoldersYieldPluginsAndRefusedOnesLoadNoLibrary)
{
    using Setup = std::function<void(const std::string& resources)>;
    const auto folder = [](const std::string& name, const std::string& text, const std::string& file = "plugin.xml") {
        return [=](const std::string& resources) {
            makePluginFolder(makePluginsRoot(resources), name, text, multiLibrary(), "multi.dll", file);
        };
    };
    const struct {
        const char* name;
        Setup setup;
        int helperError;
        std::vector<std::string> ids;
    } cases[] = {
        {"helper error", folder("p", valid("p")), 5, {}},
        {"missing root", [](const std::string&) {}, 0, {}},
        {"valid", folder("p", valid("p")), 0, {"p"}},
        {"descriptor name in capitals", folder("p", valid("p"), "PLUGIN.XML"), 0, {"p"}},
        {"no descriptor",
         [](const std::string& r) { makePluginFolder(makePluginsRoot(r), "p", "", multiLibrary(), "multi.dll", ""); },
         0,
         {}},
        {"empty id", folder("p", descriptor("id=\"\" lib=\"multi\"", pageElement)), 0, {}},
        {"schema-rejected", folder("p", descriptor("id=\"p\" lib=\"multi\"", pageElement + "<bogus/>")), 0, {}},
        {"malformed", folder("p", descriptor("id=\"p\" lib=\"multi\"", "<vdlg-iface")), 0, {}},
        {"only pluginzv.xml", folder("p", valid("p"), "pluginzv.xml"), 0, {}},
        {"plain files in the root",
         [](const std::string& r) {
             const std::string root = makePluginsRoot(r);
             writeFile(root + "/plugin.xml", valid("file"));
             writeFile(root + "/notes", "");
         },
         0,
         {}},
        {"plugin.xml beside another plugin*.xml",
         [](const std::string& r) {
             const std::string root = makePluginsRoot(r);
             makePluginFolder(root, "p", valid("p"), multiLibrary());
             writeFile(root + "/p/plugin-old.xml", valid("old"));
         },
         0,
         {}},
        {"plugin.xml beside pluginzv.xml",
         [](const std::string& r) {
             const std::string root = makePluginsRoot(r);
             makePluginFolder(root, "p", valid("p"), multiLibrary());
             writeFile(root + "/p/pluginzv.xml", valid("zv"));
         },
         0,
         {}},
        {"missing schema",
         [](const std::string& r) { makePluginFolder(makePluginsRoot(r, false), "p", valid("p"), multiLibrary()); },
         0,
         {}},
        {"no recursion",
         [](const std::string& r) {
             const std::string root = makePluginsRoot(r);
             makeDirs(root + "/outer");
             copyFile(schemaFile(), root + "/outer/plugin.xsd");
             makePluginFolder(root + "/outer", "inner", valid("inner"), multiLibrary());
         },
         0,
         {}},
        {"valid, none, empty id",
         [](const std::string& r) {
             const std::string root = makePluginsRoot(r);
             makePluginFolder(root, "a", valid("first"), multiLibrary());
             makePluginFolder(root, "b", "", multiLibrary(), "multi.dll", "");
             makePluginFolder(root, "c", descriptor("id=\"\" lib=\"multi\"", pageElement), multiLibrary());
         },
         0,
         {"first"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir resources;
        c.setup(resources.path());
        tsvprobe::clear();
        const std::int64_t paths = ztrtTest_livePaths();
        EXPECT_EQ(discover(resources.path(), c.helperError), c.ids);
        EXPECT_EQ(ztrtTest_livePaths(), paths);
        // One library per plug-in that loaded, none for a refused one.
        EXPECT_EQ(g_sharedLibraries.size(), c.ids.size());
        EXPECT_EQ(tsvprobe::count("load:multi"), static_cast<int>(c.ids.size()));
        TearDown();
    }
}

TEST_F(PluginDiscoveryTest, EveryFolderIsTriedAndPluginsAppendInFolderOrder)
{
    TempDir resources;
    const std::string root = makePluginsRoot(resources.path());
    makePluginFolder(root, "a", valid("one"), multiLibrary());
    makePluginFolder(root, "b", valid("two"), multiLibrary());
    EXPECT_EQ(discover(resources.path()), (std::vector<std::string>{"one", "two"}));
    // Appended to what the list already held; each plug-in's only reference is the list's.
    EXPECT_EQ(discover(resources.path()).size(), 4u);
    for (const auto& plugin : plugins)
        EXPECT_EQ(narrow(static_cast<QtPlugin*>(plugin.get())->getLibraryName().data()), "multi");
}

TEST_F(PluginDiscoveryTest, PluginPathIsTheFolderBelowTheRoot)
{
    TempDir resources;
    const std::string root = makePluginsRoot(resources.path());
    makePluginFolder(root, "sample", valid("s"), multiLibrary());
    ASSERT_EQ(discover(resources.path()).size(), 1u);
    // The root was joined the Windows way; the stand-in maps it either way.
    const std::string path = narrow(plugins[0]->getPath());
    EXPECT_NE(path.find("sample"), std::string::npos);
    EXPECT_EQ(path.rfind(resources.path(), 0), 0u);
}

TEST_F(PluginDiscoveryTest, ResourceFolderWithoutTextThrowsHostErrorAndFreesThePath)
{
    TempDir resources;
    makePluginFolder(makePluginsRoot(resources.path()), "p", valid("p"), multiLibrary());
    const std::int64_t paths = ztrtTest_livePaths();
    ztrtTest_failNext("FPathToFileSystemDSString", 7, 0);
    RefPointer<FakeHelper> helper(new FakeHelper(resources.path()));
    try {
        loadPlugins(helper.get(), plugins);
        ADD_FAILURE() << "no exception";
    } catch (const vq::qel::zt::ZTErrorException& error) {
        EXPECT_EQ(error.getErrorCode(), 7);
    }
    EXPECT_TRUE(plugins.empty());
    EXPECT_TRUE(g_sharedLibraries.empty());
    EXPECT_EQ(ztrtTest_livePaths(), paths);
}

TEST_F(PluginDiscoveryTest, HiddenFoldersAreTakenAndAPluginWithoutIidsLoadsNoLibrary)
{
    TempDir resources;
    const std::string root = makePluginsRoot(resources.path());
    makePluginFolder(root, ".hidden", valid("hidden"), multiLibrary());
    makePluginFolder(root, "noiid",
                     descriptor("id=\"noiid\" lib=\"multi\"", "<vdlg-iface class=\"Counted\"/><vdlg-iface iid=\"\"/>"),
                     multiLibrary());
    EXPECT_EQ(discover(resources.path()), (std::vector<std::string>{"hidden", "noiid"}));
    // Only the hidden plug-in made a library object; the other kept an empty registry.
    EXPECT_EQ(g_sharedLibraries.size(), 1u);
    EXPECT_EQ(tsvprobe::count("call:multi:Counted"), 1);
    EXPECT_THROW(plugins[1]->getInterfaces(u"vq.variable.dialog.Page"), Plugin::InterfaceNotFound);
}

TEST_F(PluginDiscoveryTest, TwoPluginsNamingOneLibraryShareItsModuleUntilBothLetGo)
{
    TempDir resources;
    const std::string root = makePluginsRoot(resources.path());
    makeDirs(root + "/common");
    copyFile(multiLibrary(), root + "/common/multi.dll");
    makePluginFolder(root, "a", descriptor("id=\"a\" lib=\"..\\common\\multi\"", pageElement));
    makePluginFolder(root, "b", descriptor("id=\"b\" lib=\"../common/multi.dll\"", pageElement));
    EXPECT_EQ(discover(resources.path()), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(g_sharedLibraries.size(), 2u);
    EXPECT_EQ(tsvprobe::count("load:multi"), 1);
    EXPECT_EQ(tsvprobe::count("make:multi:Counted"), 2);

    plugins.clear();
    EXPECT_EQ(tsvprobe::count("delete:multi:Counted"), 2);
    delete g_sharedLibraries.front();
    g_sharedLibraries.erase(g_sharedLibraries.begin());
    EXPECT_EQ(tsvprobe::count("unload:multi"), 0);
    freeSharedLibraries();
    EXPECT_EQ(tsvprobe::count("unload:multi"), 1);
}

// Hostile descriptors beside a valid plug-in: each is left out and loads no
// library. Read as they were, the entities would have made 99,000 elements, the
// nesting taken seconds, the declarations close to a minute, the long prefixes
// a second (each attribute is compared with those before it), the attributes a
// second, and the long library name been copied for every element; now the
// whole root is read in milliseconds. Valid descriptors load however much
// their comments, sections, instructions and text hold.
TEST_F(PluginDiscoveryTest, HostileDescriptorsAreLeftOutAndValidOnesLoadBesideThem)
{
    const std::string deep = repeated("<group>", 69000) + repeated("</group>", 69000);
    const std::string wide = repeated("<group/>", 131000);
    std::string declarations = "id=\"ns\" lib=\"multi\"";
    for (int i = 0; i < 60000; ++i)
        declarations += " xmlns:p" + std::to_string(i) + "=\"u\"";
    // 4,090 prefixes of 200 characters that differ only at the end.
    std::string prefixes = "id=\"prefixes\" lib=\"multi\"";
    for (int i = 0; i < 4090; ++i) {
        const std::string number = std::to_string(10000 + i);
        prefixes += " xmlns:p" + std::string(194, 'x') + number + "=\"u\"";
    }
    std::string attributes;
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    const std::string longLib = "lib=\"" + std::string(960000, 'l') + "\"";
    const auto inEbcdic = [](const std::string& body) {
        return ebcdic("<?xml version=\"1.0\" encoding=\"IBM037\"?>\n<vdlg-plugin id=\"e\" lib=\"multi\">" + body
                      + "</vdlg-plugin>");
    };
    const std::string opening = "<?xml version=\"1.0\"?>\n";
    const std::size_t bulk = SchemaValidatingParser::maxDescriptorBytes - 1000;
    const struct {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        // The schema never sees what a declaration adds: here the class of every element.
        {"dtd-defaults",
         opening + "<!DOCTYPE vdlg-plugin [<!ATTLIST vdlg-iface class CDATA \"Counted\">]>\n"
                   "<vdlg-plugin id=\"dtd\" lib=\"multi\"><vdlg-iface iid=\"vq.variable.dialog.Page\"/>"
                   "</vdlg-plugin>",
         false},
        {"entity-expansion",
         opening + "<!DOCTYPE vdlg-plugin [<!ENTITY e \"" + repeated("<group/>", 1000)
             + "\">]>\n<vdlg-plugin id=\"ent\" lib=\"multi\">" + repeated("&e;", 99) + pageElement + "</vdlg-plugin>",
         false},
        {"deep", descriptor("id=\"deep\" lib=\"multi\"", pageElement + deep), false},
        {"deep-ebcdic", inEbcdic(deep), false},
        {"wide", descriptor("id=\"wide\" lib=\"multi\"", pageElement + wide), false},
        {"wide-ebcdic", inEbcdic(wide), false},
        {"namespaces", descriptor(declarations, pageElement), false},
        {"namespaces-ebcdic",
         ebcdic("<?xml version=\"1.0\" encoding=\"IBM037\"?>\n<vdlg-plugin " + declarations + "/>"), false},
        {"long-prefixes", descriptor(prefixes, pageElement), false},
        {"attributes", descriptor("id=\"attributes\" lib=\"multi\"", pageElement + "<group" + attributes + "/>"),
         false},
        {"long-lib", descriptor("id=\"long-lib\" " + longLib, repeated("<vdlg-iface iid=\"a\"/>", 4090)), false},
        {"licence-banner",
         opening + "<!--\n" + repeated(std::string(70, '=') + "\n", 100) + "-->\n"
             + "<vdlg-plugin id=\"licence-banner\" lib=\"multi\">" + pageElement + "</vdlg-plugin>",
         true},
        {"commented-entries",
         descriptor("id=\"commented-entries\" lib=\"multi\"",
                    pageElement + "<!--\n" + repeated(pageElement + "\n", 5000) + "-->"),
         true},
        {"comments", descriptor("id=\"comments\" lib=\"multi\"", pageElement + repeated("<!---->", bulk / 7)), true},
        {"instructions",
         descriptor("id=\"instructions\" lib=\"multi\"", pageElement + repeated("<?a?>", bulk / 5)), true},
        {"sections",
         descriptor("id=\"sections\" lib=\"multi\"",
                    "<description>" + repeated("<![CDATA[<a b=\"c\">]]>", bulk / 21) + "</description>"
                        + pageElement),
         true},
        // Read, with no library: no file has that name.
        {"long-lib-read",
         descriptor("id=\"long-lib-read\" lib=\"" + std::string(SchemaValidatingParser::maxAttributeValue, 'l') + "\"",
                    repeated(pageElement, 1000)),
         true},
    };
    TempDir resources;
    const std::string root = makePluginsRoot(resources.path());
    makePluginFolder(root, "valid", valid("valid"), multiLibrary());
    std::vector<std::string> loaded{"valid"};
    for (const auto& c : cases) {
        ASSERT_LE(c.text.size(), SchemaValidatingParser::maxDescriptorBytes) << c.name;
        makePluginFolder(root, c.name, c.text, multiLibrary());
        if (c.loads)
            loaded.push_back(c.name);
    }
    std::vector<std::string> ids = discover(resources.path());
    std::sort(ids.begin(), ids.end());
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(ids, loaded);
    // Each plug-in that loaded made one library object; all but the one
    // whose library has no file loaded their copy of "multi".
    EXPECT_EQ(g_sharedLibraries.size(), loaded.size());
    EXPECT_EQ(tsvprobe::count("load:multi"), static_cast<int>(loaded.size()) - 1);
    for (const auto& plugin : plugins) {
        const auto* qtPlugin = static_cast<const QtPlugin*>(plugin.get());
        if (narrow(plugin->getId()) == "long-lib-read")
            EXPECT_EQ(qtPlugin->getLibraryName().size(), SchemaValidatingParser::maxAttributeValue);
        else
            EXPECT_EQ(narrow(qtPlugin->getLibraryName().data()), "multi");
    }
}
