// Reads one descriptor as plug-in discovery does: the input becomes
// "plugin.xml" in a plug-in folder below a root that holds the schema, and is
// read with the run's one parser into a plug-in whose objects count
// themselves. Whatever the input, the plug-in is loaded or refused; no object
// outlives it and no registry entry is empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "variable/dialog/PluginImpl.h"
#include "variable/dialog/PluginInterface.h"
#include "variable/dialog/SchemaValidatingParser.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/RefPointer.h"

using namespace vq::variable::dialog;

namespace {

int liveObjects = 0;

class Counted : public vq::qel::RefCountedImplementation<vq::qel::IRefCounted> {
public:
    Counted() { ++liveObjects; }
    ~Counted() override { --liveObjects; }
};

// Makes an object for every element but those whose class is "Null".
class CountingPlugin : public PluginImpl {
public:
    vq::qel::IRefCounted* createInterface(const vq::qel::WChar*, const vq::qel::WChar*,
                                          const vq::qel::WChar* cls) override
    {
        if (std::u16string(cls) == u"Null")
            return nullptr;
        return new Counted;
    }
};

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "descriptor fuzzer: %s\n", what);
        std::abort();
    }
}

// A plugins root with the schema and one plug-in folder, removed at exit.
struct Fixture {
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tsv-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
        root = pattern;
        std::filesystem::copy_file(TSV_SCHEMA_FILE, root + "/plugin.xsd");
        std::filesystem::create_directory(root + "/p");
        const std::string folderPath = root + "/p";
        folder = vq::qel::WString(std::u16string(folderPath.begin(), folderPath.end()).c_str());
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string root;
    vq::qel::WString folder;
    SchemaValidatingParser parser;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    {
        std::ofstream out(fixture.root + "/p/plugin.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        check(static_cast<bool>(out), "cannot write the descriptor");
    }
    {
        vq::qel::RefPointer<CountingPlugin> plugin(new CountingPlugin);
        try {
            plugin->load(fixture.folder.data(), fixture.parser);
            check(plugin->getId()[0] != 0, "a plug-in without id was loaded");
            for (const PluginImpl::InterfaceEntry* entry : plugin->entries())
                check(!entry->interfaces.empty(), "an empty registry entry");
        } catch (const PluginImpl::UnableToLoad&) {
        }
    }
    check(liveObjects == 0, "an object outlived its plug-in");
    return 0;
}
