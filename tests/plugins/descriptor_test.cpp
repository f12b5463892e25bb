// Reading a descriptor: the schema-validating parser and PluginImpl::load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "Probe.h"
#include "variable/dialog/PluginImpl.h"
#include "variable/dialog/PluginInterface.h"
#include "variable/dialog/SchemaValidatingParser.h"

#include <fstream>
#include <iterator>
#include "vq/qel/RefPointer.h"
#include "win/memory.h"

using namespace vq::variable::dialog;
using namespace plugintest;
using vq::qel::RefPointer;

namespace {

// One createInterface request with its three texts narrowed; operator== and the operator<< below
// let EXPECT_EQ compare vectors of calls and print both sides of a mismatch.
struct Call {
    std::string lib, iid, cls;
    bool operator==(const Call& o) const { return lib == o.lib && iid == o.iid && cls == o.cls; }
};

std::ostream& operator<<(std::ostream& out, const Call& c)
{
    return out << "{" << c.lib << "," << c.iid << "," << c.cls << "}";
}

// A probe object that logs "delete:test:<name>" when destroyed, so a test can see whether the
// plug-in released it; references reports the count kept by the base class.
class Counted : public vq::qel::RefCountedImplementation<tsvprobe::ProbeObject> {
public:
    explicit Counted(std::string name) : name_(std::move(name)) {}
    ~Counted() override { tsvprobe::record("delete:test:" + name_); }
    std::string name() const override { return name_; }
    int references() const override { return count.value(); }

private:
    std::string name_;
};

// Records what load asks for; "Null" as class gives nothing, "Throw" throws.
class RecordingPlugin : public PluginImpl {
public:
    // Every request is appended to calls before anything is decided, so requests that give null or
    // throw are recorded too.
    vq::qel::IRefCounted* createInterface(const vq::qel::WChar* lib, const vq::qel::WChar* iid,
                                          const vq::qel::WChar* cls) override
    {
        calls.push_back({narrow(lib), narrow(iid), narrow(cls)});
        // The name is the class, or the iid when the class is empty: class "" with iid
        // "vq.variable.dialog.Page" makes an object named "vq.variable.dialog.Page".
        const std::string name = narrow(cls).empty() ? narrow(iid) : narrow(cls);
        if (name == "Null")
            return nullptr;
        if (name == "Throw")
            throw std::runtime_error("plug-in failure");
        // Converted to ProbeObject* first, so objectName can cast the stored object back to the
        // same type.
        return static_cast<tsvprobe::ProbeObject*>(new Counted(name));
    }
    std::vector<Call> calls;
};

// Valid only for objects made by RecordingPlugin, since the pointer is cast back without a check.
std::string objectName(const PluginInterface* wrapper)
{
    return static_cast<tsvprobe::ProbeObject*>(wrapper->object)->name();
}

// Each test gets an empty probe log and a plug-ins root in its own temporary directory.
class PluginDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsvprobe::clear();
        root = makePluginsRoot(temp.path());
    }
    // A plug-in folder holding `text` as its descriptor.
    std::string folderWith(const std::string& text, const std::string& name = "p")
    {
        // Tests that make several folders in one root pass a distinct name for each; the default
        // is "p".
        return makePluginFolder(root, name, text);
    }
    TempDir temp;
    std::string root;
};

const char* const page = "vq.variable.dialog.Page";

// `depth` groups, each inside the one before.
std::string nestedGroups(std::size_t depth)
{
    // nestedGroups(2) is "<group><group></group></group>", adding `depth` levels below the root.
    return repeated("<group>", depth) + repeated("</group>", depth);
}

// A descriptor with `body` below its root, in EBCDIC, where no byte of its
// markup is an ASCII '<' or '='.
std::string ebcdicDescriptor(const std::string& body, const std::string& rootAttributes = "id=\"x\"")
{
    // The whole text, XML declaration included, goes through ebcdic, so the parser meets EBCDIC
    // from the first byte.
    return ebcdic("<?xml version=\"1.0\" encoding=\"IBM037\"?>\n<vdlg-plugin " + rootAttributes + ">\n" + body
                  + "\n</vdlg-plugin>\n");
}

// " a0=\"\" a1=\"\" ...": `count` attributes that no element of the schema has.
std::string undeclaredAttributes(std::size_t count)
{
    // undeclaredAttributes(2) gives " a0=\"\" a1=\"\"".
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

// A namespace declaration of its own for each of `count` elements' worth of
// `perElement`, every prefix of one hash in the parser's string tables: each
// is ten blocks of "az", "bT" or "c.", and the three add the same to it.
std::vector<std::string> collidingDeclarations(std::size_t count)
{
    // Prefix n writes n in base 3 with ten digits, lowest first, each digit picking a block: n = 5
    // gives digits 2, 1, 0, … and so "c.bT" followed by eight "az". Ten digits allow 3^10 = 59,049
    // distinct prefixes, each 20 characters long.
    static const char* const blocks[] = {"az", "bT", "c."};
    std::vector<std::string> declarations;
    for (std::size_t n = 0; n < count; ++n) {
        std::string prefix;
        for (std::size_t digits = n, i = 0; i < 10; ++i, digits /= 3)
            prefix += blocks[digits % 3];
        // Each declaration is 7 + 20 + 4 = 31 characters, the figure collidingGroups counts per
        // declaration.
        declarations.push_back(" xmlns:" + prefix + "=\"u\"");
    }
    return declarations;
}

// Groups of `perGroup` colliding declarations each, as many as `bytes` hold
// at `bytesPerCharacter`: side by side, or nested to the depth limit first.
std::string collidingGroups(std::size_t perGroup, std::size_t bytes, std::size_t bytesPerCharacter, bool nested)
{
    // 7 covers "<group" and the ">" after it, 8 covers "</group>"; with four declarations a group
    // takes 7 + 124 + 8 = 139 characters.
    const std::size_t groupLength = 7 + perGroup * 31 + 8;
    // The byte budget is divided by the bytes per character, so at two bytes, as in UTF-16LE, half
    // as many groups are made, and never more than 510.
    const std::size_t groups = std::min<std::size_t>(510, bytes / bytesPerCharacter / groupLength);
    const std::vector<std::string> declarations = collidingDeclarations(groups * perGroup);
    // Nesting stops at maxDepth - 1 groups, which with the root is exactly the depth limit, so the
    // nested form is refused for its declarations and not for its depth.
    const std::size_t depth = nested ? std::min<std::size_t>(groups, SchemaValidatingParser::maxDepth - 1) : 0;
    std::string text;
    for (std::size_t g = 0; g < groups; ++g) {
        text += "<group";
        for (std::size_t d = 0; d < perGroup; ++d)
            text += declarations[g * perGroup + d];
        // The first `depth` groups stay open and the rest are empty elements inside the deepest;
        // the closing tags appended below match the open ones.
        text += g < depth ? ">" : "/>";
    }
    return text + repeated("</group>", depth);
}

// Errors as narrow strings, so tests can match their "line:column:" prefixes and messages.
std::vector<std::string> errorsOf(const SchemaValidatingParser& parser)
{
    std::vector<std::string> errors;
    for (const vq::qel::WString& error : parser.getErrors())
        errors.push_back(narrow(error.data()));
    return errors;
}

} // namespace

// Elements inside groups and inside other vdlg-iface elements are read too, an element's own lib
// is ignored for the root's, and a null result leaves no entry.
TEST_F(PluginDescriptorTest, ReadsNestedElementsWithTheRootsLibrary)
{
    const std::string folder = folderWith(descriptor(
        "id=\"vq.test\" lib=\"multi\"",
        "<description>x</description>"
        "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"First\" lib=\"ignored.dll\"/>"
        "<group name=\"g\"><vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"\">"
        "  <vdlg-iface iid=\"vq.variable.Configuration\"/></vdlg-iface></group>"
        "<vdlg-iface class=\"NoIid\"/><vdlg-iface iid=\"\" class=\"EmptyIid\"/>"
        "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"Null\"/>"));

    RefPointer<RecordingPlugin> plugin(new RecordingPlugin);
    // load is given the folder, not its plugin.xml.
    plugin->load(wide(folder).data());

    EXPECT_EQ(narrow(plugin->getId()), "vq.test");
    EXPECT_EQ(narrow(plugin->getPath()), folder);
    EXPECT_EQ(plugin->isZVPlugin(), 0);
    // Document order, at any depth; elements without iid never reach the library.
    EXPECT_EQ(plugin->calls, (std::vector<Call>{{"multi", page, "First"},
                                                {"multi", page, ""},
                                                {"multi", "vq.variable.Configuration", ""},
                                                {"multi", page, "Null"}}));
    // The request for class Null returned nothing, so only two of the three page requests are
    // listed.
    const auto& pages = plugin->getInterfaces(u"vq.variable.dialog.Page");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(objectName(pages[0]), "First");
    EXPECT_EQ(objectName(pages[1]), page); // an empty class passes the iid
    // The Configuration element nested inside a page element still got its own entry.
    EXPECT_EQ(plugin->getInterfaces(u"vq.variable.Configuration").size(), 1u);
}

TEST_F(PluginDescriptorTest, AbsentLibraryIsTheEmptyNameAndCaseDifferentIidIsKeptUnderMinusOne)
{
    const std::string folder =
        folderWith(descriptor("id=\"x\"", "<vdlg-iface iid=\"VQ.variable.dialog.Page\" class=\"Odd\"/>"));
    {
        // The braces end the plug-in's life before the deletion count is checked.
        RefPointer<RecordingPlugin> plugin(new RecordingPlugin);
        plugin->load(wide(folder).data());
        // With no lib attribute on the root, each call gets an empty library name.
        EXPECT_EQ(plugin->calls, (std::vector<Call>{{"", "VQ.variable.dialog.Page", "Odd"}}));
        ASSERT_EQ(plugin->entries().size(), 1u);
        EXPECT_EQ(plugin->entries()[0]->interfaceId, -1);
        // The case-different iid throws InvalidInterfaceId, while the known iid, which has no
        // entry here, throws InterfaceNotFound.
        EXPECT_THROW(plugin->getInterfaces(u"VQ.variable.dialog.Page"), Plugin::InvalidInterfaceId);
        EXPECT_THROW(plugin->getInterfaces(u"vq.variable.dialog.Page"), Plugin::InterfaceNotFound);
    }
    // Released with the plug-in all the same.
    EXPECT_EQ(tsvprobe::count("delete:test:Odd"), 1);
}

// Each text fails parsing or validation, so load must throw before its element loop asks the
// library for anything.
TEST_F(PluginDescriptorTest, UnusableDescriptorsThrowUnableToLoadBeforeAnyObjectIsMade)
{
    const std::string body = "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"P\"/>";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty id", descriptor("id=\"\" lib=\"multi\"", body)},
        {"absent id", descriptor("lib=\"multi\"", body)},
        {"unknown element", descriptor("id=\"x\" lib=\"multi\"", body + "<bogus/>")},
        {"unknown attribute", descriptor("id=\"x\" colour=\"red\"", body)},
        {"other root", "<plugin id=\"x\">" + body + "</plugin>"},
        {"malformed", descriptor("id=\"x\"", "<vdlg-iface iid=\"a\">")},
        {"not xml", "just text"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the folder name, giving each case its own folder.
        const std::string folder = folderWith(c.text, c.name);
        RefPointer<RecordingPlugin> plugin(new RecordingPlugin);
        EXPECT_THROW(plugin->load(wide(folder).data()), PluginImpl::UnableToLoad);
        // An empty calls list shows no createInterface request came before the refusal.
        EXPECT_TRUE(plugin->calls.empty());
    }
}

TEST_F(PluginDescriptorTest, MissingSchemaRefusesEveryDescriptor)
{
    TempDir other;
    // With false the root is made without its schema, so every descriptor under it lacks the file
    // it is checked against.
    const std::string bare = makePluginsRoot(other.path(), false);
    const std::string folder =
        makePluginFolder(bare, "p", descriptor("id=\"x\"", "<vdlg-iface iid=\"vq.variable.dialog.Page\"/>"));
    RefPointer<RecordingPlugin> plugin(new RecordingPlugin);
    EXPECT_THROW(plugin->load(wide(folder).data()), PluginImpl::UnableToLoad);
    EXPECT_TRUE(plugin->calls.empty());
}

TEST_F(PluginDescriptorTest, PathsAreMappedForTheParser)
{
    // Windows separators, and a descriptor and schema whose names differ in case.
    TempDir other;
    const std::string plugins = other.path() + "/dialog/variable/Qt/plugins";
    makeDirs(plugins);
    // Schema and descriptor names differ in case from the "plugin.xml" and "../plugin.xsd" the
    // other tests use; on a case-sensitive file system they are found only through the mapping.
    copyFile(schemaFile(), plugins + "/Plugin.XSD");
    makePluginFolder(plugins, "p", descriptor("id=\"mapped\"", ""), "", "", "PLUGIN.XML");
    // The folder's last separator is a backslash, as in a Windows path.
    std::string windowsFolder = plugins + "\\p";
    RefPointer<RecordingPlugin> plugin(new RecordingPlugin);
    plugin->load(wide(windowsFolder).data());
    EXPECT_EQ(narrow(plugin->getId()), "mapped");
}

TEST_F(PluginDescriptorTest, ParserReachesNoFileTheDescriptorNames)
{
    // Files the descriptor points at, which must never be read.
    writeFile(root + "/secret.txt", "<vdlg-iface iid=\"vq.variable.dialog.Page\"/>");
    // A schema that accepts an element named anything with any attributes, skipping their checks;
    // the own-schema case points the descriptor at it in place of the shipped schema.
    writeFile(root + "/lax.xsd",
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
              "<xs:element name=\"anything\"><xs:complexType><xs:anyAttribute processContents=\"skip\"/>"
              "</xs:complexType></xs:element></xs:schema>");
    // A document type declaration is refused where it stands, before the
    // resolver is asked for anything it names.
    const struct {
        const char* name;
        std::string text;
        // False in every case: the refusal comes before the resolver is consulted, so no error
        // mentions "refused".
        bool refusedByResolver;
    } cases[] = {
        {"external DTD",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE vdlg-plugin SYSTEM \"../secret.txt\">\n<vdlg-plugin id=\"x\"/>", false},
        {"network DTD",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE vdlg-plugin SYSTEM \"http://127.0.0.1:9/x.dtd\">\n"
         "<vdlg-plugin id=\"x\"/>",
         false},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE vdlg-plugin [<!ENTITY e SYSTEM \"../secret.txt\">]>\n"
         "<vdlg-plugin id=\"x\">&e;</vdlg-plugin>",
         false},
        {"own schema",
         "<?xml version=\"1.0\"?>\n<anything id=\"x\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation=\"../lax.xsd\"/>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = folderWith(c.text, c.name);
        SchemaValidatingParser parser;
        // parse takes the descriptor's path and the schema location relative to it, and returns
        // null when it refuses the document.
        EXPECT_EQ(parser.parse(wide(folder + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")), nullptr);
        bool refused = false;
        for (const vq::qel::WString& error : parser.getErrors())
            refused = refused || narrow(error.data()).find("refused") != std::string::npos;
        EXPECT_EQ(refused, c.refusedByResolver);
        EXPECT_FALSE(parser.getErrors().empty());
    }
    // The same set-up accepts a plain descriptor.
    SchemaValidatingParser parser;
    // The same schema location reads a plain descriptor without errors, so the refusals above come
    // from the documents themselves.
    EXPECT_NE(parser.parse(wide(folderWith(descriptor("id=\"x\"", ""), "plain") + "/plugin.xml"),
                           vq::qel::WString(u"../plugin.xsd")),
              nullptr);
    EXPECT_TRUE(parser.getErrors().empty());
}

TEST_F(PluginDescriptorTest, EntityExpansionIsBounded)
{
    // a0 is ten characters and each later entity is ten references to the one before, so &a9;
    // would expand to 10 × 10^9 = 10^10 characters.
    std::string entities = "<!ENTITY a0 \"xxxxxxxxxx\">";
    for (int i = 1; i < 10; ++i) {
        const std::string prev = "&a" + std::to_string(i - 1) + ";";
        entities += "<!ENTITY a" + std::to_string(i) + " \"" + prev + prev + prev + prev + prev + prev + prev + prev
                    + prev + prev + "\">";
    }
    const std::string folder = folderWith("<?xml version=\"1.0\"?>\n<!DOCTYPE vdlg-plugin [" + entities
                                          + "]>\n<vdlg-plugin id=\"&a9;\"/>");
    RefPointer<RecordingPlugin> plugin(new RecordingPlugin);
    // The expansion must be cut short for load to end in UnableToLoad.
    EXPECT_THROW(plugin->load(wide(folder).data()), PluginImpl::UnableToLoad);
}

TEST_F(PluginDescriptorTest, ParserMemoryComesFromTheTaskAllocatorAndIsReturned)
{
    const std::string folder = folderWith(descriptor("id=\"x\"", "<vdlg-iface iid=\"vq.variable.dialog.Page\"/>"));
    // Live blocks show whether memory comes back; the request count shows whether the parser used
    // the task allocator at all.
    const std::size_t before = win::taskMemLiveBlocks();
    const std::size_t requests = win::taskMemRequestCount();
    {
        SchemaValidatingParser parser;
        ASSERT_NE(parser.parse(wide(folder + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")), nullptr);
        // While the parser and its document live, they hold task allocator blocks.
        EXPECT_GT(win::taskMemLiveBlocks(), before);
    }
    EXPECT_GT(win::taskMemRequestCount(), requests);
    // Destroying the parser returns every block it took.
    EXPECT_EQ(win::taskMemLiveBlocks(), before);
    // Xerces-C is initialised and terminated per holder: a second one works.
    SchemaValidatingParser again;
    EXPECT_NE(again.parse(wide(folder + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")), nullptr);
}

// A throw from createInterface mid-loop keeps the entries made so far and stops the later ones.
TEST_F(PluginDescriptorTest, ExceptionInTheElementLoopKeepsWhatWasRegistered)
{
    const std::string folder = folderWith(descriptor(
        "id=\"x\"", "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"A\"/>"
                    "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"Throw\"/>"
                    "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"B\"/>"));
    {
        RefPointer<RecordingPlugin> plugin(new RecordingPlugin);
        // The library's runtime_error leaves load unchanged, not turned into UnableToLoad.
        EXPECT_THROW(plugin->load(wide(folder).data()), std::runtime_error);
        EXPECT_EQ(plugin->getInterfaces(u"vq.variable.dialog.Page").size(), 1u);
        // A and Throw were requested; B never was.
        EXPECT_EQ(plugin->calls.size(), 2u);
    }
    // The only event is A's deletion with the plug-in: Throw made no object and B was never made.
    EXPECT_EQ(tsvprobe::events(), std::vector<std::string>{"delete:test:A"});
}

// Each descriptor is read by a fresh parser, then all of them in order by one shared parser;
// outcomes and error texts must match.
TEST_F(PluginDescriptorTest, OneParserForManyDescriptorsAcceptsAndRefusesAsOnePerDescriptor)
{
    const std::string body = "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"P\"/>";
    // The first and last texts are valid; those between mix many kinds of refusal with accepted
    // texts, so anything one read leaves behind would show in the next.
    const std::string texts[] = {
        descriptor("id=\"x\" lib=\"multi\"", body),
        descriptor("id=\"\" lib=\"multi\"", body),
        descriptor("lib=\"multi\"", body),
        descriptor("id=\"x\" lib=\"multi\"", body + "<bogus/>"),
        descriptor("id=\"x\"", "<group>" + body + "</group>"),
        descriptor("id=\"x\" colour=\"red\"", body),
        "<plugin id=\"x\">" + body + "</plugin>",
        descriptor("id=\"x\"", "<vdlg-iface iid=\"a\">"),
        "<?xml version=\"1.5\"?>\n<vdlg-plugin id=\"x\"/>",
        "<?xml version=\"1.1\"?>\n<vdlg-plugin id=\"x\"/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE vdlg-plugin [<!ELEMENT vdlg-plugin ANY>]>\n<vdlg-plugin id=\"x\"/>",
        descriptor("id=\"x\"", nestedGroups(SchemaValidatingParser::maxDepth)),
        descriptor("id=\"x\"", nestedGroups(SchemaValidatingParser::maxDepth - 1)),
        ebcdicDescriptor(repeated("<group/>", SchemaValidatingParser::maxElements)),
        "just text",
        "",
        descriptor("id=\"y\"", ""),
    };
    struct Outcome {
        bool accepted;
        std::vector<std::string> errors;
    };
    const auto outcome = [](SchemaValidatingParser& parser, const std::string& folder) {
        Outcome result{parser.parse(wide(folder + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")) != nullptr, {}};
        for (const vq::qel::WString& error : parser.getErrors())
            result.errors.push_back(narrow(error.data()));
        return result;
    };
    std::vector<std::string> folders;
    // Folder names d0, d1, … come from the count of folders already made.
    for (const std::string& text : texts)
        folders.push_back(folderWith(text, "d" + std::to_string(folders.size())));

    // Outcomes of a fresh parser per descriptor, the reference for the shared run.
    std::vector<Outcome> alone;
    for (const std::string& folder : folders) {
        SchemaValidatingParser parser;
        alone.push_back(outcome(parser, folder));
    }
    SchemaValidatingParser shared;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        const Outcome together = outcome(shared, folders[i]);
        EXPECT_EQ(together.accepted, alone[i].accepted);
        EXPECT_EQ(together.errors, alone[i].errors);
        // A descriptor is accepted exactly when it drew no error.
        EXPECT_EQ(together.accepted, together.errors.empty());
    }
    EXPECT_TRUE(alone.front().accepted);
    EXPECT_TRUE(alone.back().accepted);
}

// The parser keeps the XML version of a 1.1 document for the next one; each
// descriptor is still read in its own, and its limits counted in it.
TEST_F(PluginDescriptorTest, DescriptorAfterAVersion11DescriptorReadsAsItReadsAlone)
{
    const std::string version11 = "<?xml version=\"1.1\"?>\n<vdlg-plugin id=\"before\"/>";
    const std::string pageElement = "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"P\"/>";
    // A root with no XML declaration, `body` placed before a page element.
    const auto undeclared = [&](const std::string& body) {
        return "<vdlg-plugin id=\"x\">" + body + pageElement + "</vdlg-plugin>";
    };
    // First case: maxAttributeValue - 1 'v' then CR and U+0085. Read as 1.0 that is
    // maxAttributeValue + 1 characters, too long; as 1.1 the pair would be one line end and fit
    // exactly.
    const struct {
        const char* name;
        std::string text;
        bool readAlone;
    } cases[] = {
        // Two characters in 1.0, one line end in 1.1.
        {"CR and U+0085 in a value, one past the limit in 1.0",
         descriptor("id=\"x\" lib=\"" + std::string(SchemaValidatingParser::maxAttributeValue - 1, 'v') + "\r\u0085\"",
                    pageElement),
         false},
        // Allowed as it is in 1.0 only, and as a reference in 1.1 only.
        {"U+0080 without a declaration", undeclared("<description>\u0080</description>"), true},
        {"&#x1; without a declaration", undeclared("<description>&#x1;</description>"), false},
        // A prefix bound to nothing: 1.1 only.
        {"an empty namespace without a declaration", undeclared("<group xmlns:p=\"\"/>"), false},
    };
    struct Outcome {
        bool accepted;
        std::vector<std::string> errors;
    };
    const auto outcome = [](SchemaValidatingParser& parser, const std::string& folder) {
        const bool accepted =
            parser.parse(wide(folder + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")) != nullptr;
        return Outcome{accepted, errorsOf(parser)};
    };
    // One 1.1 descriptor, read first by every shared parser.
    const std::string first = folderWith(version11, "a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = folderWith(c.text, c.name);
        SchemaValidatingParser fresh;
        const Outcome alone = outcome(fresh, folder);
        // A new shared parser per case, so each case follows the 1.1 document directly.
        SchemaValidatingParser shared;
        ASSERT_TRUE(outcome(shared, first).accepted);
        const Outcome after = outcome(shared, folder);
        EXPECT_EQ(alone.accepted, c.readAlone);
        // Read after the 1.1 document, the case must give the same result and errors as read
        // alone.
        EXPECT_EQ(after.accepted, alone.accepted);
        EXPECT_EQ(after.errors, alone.errors);
    }
}

// Root d is read with the shipped schema right after c's strict one, so a schema kept from an
// earlier parse would refuse it.
TEST_F(PluginDescriptorTest, SharedParserValidatesEachDescriptorAgainstTheSchemaBesideIt)
{
    // Three roots: the shipped schema, a copy of it, and one that wants an
    // attribute the descriptor lacks. Only the bytes tell them apart.
    std::string shipped;
    {
        std::ifstream in(schemaFile(), std::ios::binary);
        // istreambuf_iterator copies the shipped schema byte for byte, so roots a, b and d hold
        // the same text in different files.
        shipped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Requires a "needed" attribute that descriptor("id=\"x\"", "") does not write.
    const std::string strict =
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"vdlg-plugin\">"
        "<xs:complexType><xs:attribute name=\"id\" use=\"required\"/>"
        "<xs:attribute name=\"needed\" use=\"required\"/></xs:complexType></xs:element></xs:schema>";
    const std::string text = descriptor("id=\"x\"", "");
    struct Root {
        std::string name, schema;
        bool accepted;
    } roots[] = {{"a", shipped, true}, {"b", shipped, true}, {"c", strict, false}, {"d", shipped, true}};
    SchemaValidatingParser shared;
    for (const Root& r : roots) {
        SCOPED_TRACE(r.name);
        const std::string plugins = temp.path() + "/" + r.name;
        makeDirs(plugins);
        writeFile(plugins + "/plugin.xsd", r.schema);
        const std::string folder = makePluginFolder(plugins, "p", text);
        EXPECT_EQ(shared.parse(wide(folder + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")) != nullptr,
                  r.accepted);
        // The document is discarded before the next root's parse.
        shared.discardDocument();
    }
}

// "..\\plugin.xsd" is read by the text of the path, as the platform does: a
// folder linked from elsewhere is checked against the schema beside the
// folders, never one beside the link's target.
TEST_F(PluginDescriptorTest, LinkedFolderIsValidatedAgainstTheSchemaBesideTheFolders)
{
    // Requires "needed", which the descriptor lacks, so it refuses the descriptor whenever it is
    // the schema applied.
    const std::string refusing =
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"vdlg-plugin\">"
        "<xs:complexType><xs:attribute name=\"needed\" use=\"required\"/></xs:complexType></xs:element></xs:schema>";
    const std::string elsewhere = temp.path() + "/elsewhere";
    makeDirs(elsewhere);
    writeFile(elsewhere + "/plugin.xsd", refusing);
    const std::string target = makePluginFolder(elsewhere, "real", descriptor("id=\"x\"", ""));
    // root/linked is a symbolic link to the real folder under elsewhere.
    ASSERT_EQ(::symlink(target.c_str(), (root + "/linked").c_str()), 0);
    SchemaValidatingParser parser;
    // Through the link, "../plugin.xsd" is taken beside root, whose shipped schema accepts the
    // descriptor.
    EXPECT_NE(parser.parse(wide(root + "/linked/plugin.xml"), vq::qel::WString(u"../plugin.xsd")), nullptr);
    parser.discardDocument();
    // The schema beside the target refuses it when it is read from there.
    EXPECT_EQ(parser.parse(wide(target + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")), nullptr);
}

TEST_F(PluginDescriptorTest, WarningsDoNotRefuseADescriptor)
{
    // A declared encoding that contradicts the sensed one draws a warning only.
    const std::string folder =
        folderWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<vdlg-plugin id=\"w\"/>");
    SchemaValidatingParser parser;
    EXPECT_NE(parser.parse(wide(folder + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")), nullptr);
    // Exactly one warning and no error, and parse still returns the document.
    EXPECT_EQ(parser.getWarnings().size(), 1u);
    EXPECT_TRUE(parser.getErrors().empty());
}

// One size exactly at maxDescriptorBytes and one a byte over.
TEST_F(PluginDescriptorTest, DescriptorsUpToOneMebibyteAreReadAndLargerOnesRefused)
{
    const std::string text = descriptor("id=\"x\"", "");
    for (const std::size_t size :
         {SchemaValidatingParser::maxDescriptorBytes, SchemaValidatingParser::maxDescriptorBytes + 1}) {
        SCOPED_TRACE(size);
        // A comment pads the descriptor to `size` bytes.
        const std::string opening = text.substr(0, text.find("\n</vdlg-plugin>")) + "<!--";
        // 3 + 1 + 14 + 1 = 19 bytes.
        const std::string closing = "-->\n</vdlg-plugin>\n";
        // The padding is what `size` leaves after both ends, so the file is exactly `size` bytes
        // and still well-formed.
        const std::string padded = opening + std::string(size - opening.size() - closing.size(), 'x') + closing;
        ASSERT_EQ(padded.size(), size);
        const std::string folder = folderWith(padded, "s" + std::to_string(size));
        SchemaValidatingParser parser;
        const bool accepted =
            parser.parse(wide(folder + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")) != nullptr;
        // Both files are the same valid descriptor, so only the size decides.
        EXPECT_EQ(accepted, size <= SchemaValidatingParser::maxDescriptorBytes);
    }
}

// Entities, attribute defaults and fixed values of a document type declaration
// reach the document without meeting the schema: any declaration refuses the
// descriptor, which reads as soon as it is taken away.
TEST_F(PluginDescriptorTest, DocumentTypeDeclarationsRefuseTheDescriptor)
{
    const struct {
        const char* name;
        std::string declaration;
        std::string body;
    } cases[] = {
        {"bare", "<!DOCTYPE vdlg-plugin>", ""},
        {"empty internal subset", "<!DOCTYPE vdlg-plugin []>", ""},
        {"public identifier", "<!DOCTYPE vdlg-plugin PUBLIC \"-//vq//plugin//EN\" \"plugin.dtd\">", ""},
        {"attribute default", "<!DOCTYPE vdlg-plugin [<!ATTLIST group colour CDATA \"red\">]>", "<group/>"},
        {"fixed attribute", "<!DOCTYPE vdlg-plugin [<!ATTLIST vdlg-iface class CDATA #FIXED \"Other\">]>",
         "<vdlg-iface iid=\"vq.variable.dialog.Page\"/>"},
        {"declarations drawing a warning only",
         "<!DOCTYPE vdlg-plugin [<!ELEMENT vdlg-plugin ANY><!ATTLIST other x CDATA #IMPLIED>]>", ""},
        {"entity of elements", "<!DOCTYPE vdlg-plugin [<!ENTITY e \"<group/><group/>\">]>", "<group/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string opening = "<?xml version=\"1.0\"?>\n";
        const std::string document = "\n<vdlg-plugin id=\"x\">" + c.body + "</vdlg-plugin>";
        SchemaValidatingParser parser;
        EXPECT_EQ(parser.parse(wide(folderWith(opening + c.declaration + document, c.name) + "/plugin.xml"),
                               vq::qel::WString(u"../plugin.xsd")),
                  nullptr);
        // Refused at the declaration, on the second line.
        const std::vector<std::string> errors = errorsOf(parser);
        ASSERT_EQ(errors.size(), 1u);
        // rfind(prefix, 0) == 0 holds only when the message starts with the prefix.
        EXPECT_EQ(errors[0].rfind("2:", 0), 0u) << errors[0];
        // Lets the same parser read the second file, the same descriptor without its declaration.
        parser.discardDocument();
        EXPECT_NE(parser.parse(wide(folderWith(opening + document, std::string(c.name) + " without") + "/plugin.xml"),
                               vq::qel::WString(u"../plugin.xsd")),
                  nullptr);
    }
}

// Nesting is refused at the element that passes the limit, however much
// follows it, in any encoding.
TEST_F(PluginDescriptorTest, NestingPastTheLimitIsRefusedAtTheElementThatPassesIt)
{
    constexpr std::size_t limit = SchemaValidatingParser::maxDepth;
    // The root and `limit` groups, on the line below the root: the last group
    // passes the limit at the end of its start tag.
    const std::string where = "3:" + std::to_string(7 * limit + 1) + ":";
    const struct {
        const char* name;
        std::string text;
        // Empty elements case: limit - 2 open groups put each empty group at depth limit, and with
        // the root the count is 1 + (limit - 2) + (maxElements - limit) = maxElements - 1
        // elements.
        bool accepted;
    } cases[] = {
        {"at the limit", descriptor("id=\"x\"", nestedGroups(limit - 1)), true},
        {"empty elements at the limit",
         descriptor("id=\"x\"", repeated("<group>", limit - 2)
                                     + repeated("<group/>", SchemaValidatingParser::maxElements - limit)
                                     + repeated("</group>", limit - 2)),
         true},
        {"one past the limit", descriptor("id=\"x\"", nestedGroups(limit)), false},
        {"far past the limit", descriptor("id=\"x\"", nestedGroups(2000)), false},
        {"EBCDIC at the limit", ebcdicDescriptor(nestedGroups(limit - 1)), true},
        {"EBCDIC, one past the limit", ebcdicDescriptor(nestedGroups(limit)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case fits under the size limit, so a refusal comes from depth alone.
        ASSERT_LE(c.text.size(), SchemaValidatingParser::maxDescriptorBytes);
        SchemaValidatingParser parser;
        const bool accepted =
            parser.parse(wide(folderWith(c.text, c.name) + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd"))
            != nullptr;
        EXPECT_EQ(accepted, c.accepted);
        if (!c.accepted) {
            const std::vector<std::string> errors = errorsOf(parser);
            ASSERT_EQ(errors.size(), 1u);
            // Far past the limit too, the one error is at the first group beyond it.
            EXPECT_EQ(errors[0].rfind(where, 0), 0u) << errors[0];
        }
    }
}

// Elements and attributes count as the parser reads them: comments, text,
// CDATA sections, instructions and attribute values hold none, in any
// encoding. Too many elements refuse the descriptor at the element past the
// limit; too many attributes on one element (namespace declarations, which the
// schema does not check, count too), before the first element is read.
TEST_F(PluginDescriptorTest, ElementsAndAttributesCountAsTheParserReadsThem)
{
    constexpr std::size_t elements = SchemaValidatingParser::maxElements;
    constexpr std::size_t attributes = SchemaValidatingParser::maxAttributes;
    // "id" and `count` attributes that the schema refuses.
    const auto withAttributes = [](std::size_t count) { return "id=\"x\"" + undeclaredAttributes(count); };
    constexpr std::size_t declarationLimit = SchemaValidatingParser::maxNamespaceDeclarations;
    // `count` namespace declarations, a few to an element.
    const auto declaredOver = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; i += 4) {
            text += "<group";
            for (std::size_t d = i; d < std::min(count, i + 4); ++d)
                text += " xmlns:p" + std::to_string(d) + "=\"urn:x\"";
            text += ">";
        }
        return text + repeated("</group>", (count + 3) / 4);
    };
    const std::string tooManyDeclarations = "the descriptor has too many namespace declarations";
    const std::string undeclared = "is not declared";
    constexpr std::size_t sizeLimit = SchemaValidatingParser::maxDescriptorBytes;
    const std::string utf16Opening = "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\n<vdlg-plugin id=\"x\">";
    const std::string ebcdicOpening = "<?xml version=\"1.0\" encoding=\"IBM037\"?>\n<vdlg-plugin id=\"x\">";
    const std::string pageElement = "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"P\"/>";
    // A comment of 100 lines of 70 '=' each: many '=' characters and no attribute.
    const std::string banner = "<!--\n" + repeated(std::string(70, '=') + "\n", 100) + "-->\n";
    const std::string tooManyElements = "the descriptor has too many elements";
    const std::string tooManyAttributes = "an element has too many attributes";
    constexpr std::size_t valueLimit = SchemaValidatingParser::maxAttributeValue;
    const std::string tooLong = "an attribute value is too long";
    // In the stored cases CR LF counts as one character, &amp; as one and &#x10000; as two UTF-16
    // units: valueLimit - 4 + 1 + 1 + 2 = valueLimit fits, while starting from valueLimit - 3 is
    // one too many. The leading-zero cases add up the same way.
    const struct {
        const char* name;
        std::string text;
        std::string refusal; // empty: read
        std::string where;   // the refusal's line
    } cases[] = {
        {"elements at the limit", descriptor("id=\"x\"", repeated("<group/>", elements - 1)), "", ""},
        {"one element more", descriptor("id=\"x\"", repeated("<group/>", elements)), tooManyElements, "3:"},
        // Past the count, the schema refuses what it does not know.
        {"attributes at the limit", descriptor(withAttributes(attributes - 1), ""), undeclared, "2:"},
        {"one attribute more", descriptor(withAttributes(attributes), ""), tooManyAttributes, "1:"},
        {"one attribute more on an inner element",
         descriptor("id=\"x\"", "<group name=\"g\"" + undeclaredAttributes(attributes) + "/>"), tooManyAttributes,
         "1:"},
        {"namespace declarations at the limit", descriptor("id=\"x\"", declaredOver(declarationLimit)), "", ""},
        {"one namespace declaration more", descriptor("id=\"x\"", declaredOver(declarationLimit + 1)),
         tooManyDeclarations, "1:"},
        {"the default namespace's declaration counts",
         descriptor("id=\"x\" xmlns=\"\"", declaredOver(declarationLimit)), tooManyDeclarations, "1:"},
        // Prefixes of one hash make the parser's tables one chain.
        {"colliding prefixes side by side",
         descriptor("id=\"x\"", collidingGroups(attributes, sizeLimit - 200, 1, false)), tooManyDeclarations, "1:"},
        {"colliding prefixes nested", descriptor("id=\"x\"", collidingGroups(attributes, sizeLimit - 200, 1, true)),
         tooManyDeclarations, "1:"},
        {"colliding prefixes in UTF-16LE",
         encoded(utf16Opening + collidingGroups(attributes, sizeLimit - 200, 2, true) + "</vdlg-plugin>", "UTF-16LE"),
         tooManyDeclarations, "1:"},
        {"colliding prefixes in EBCDIC",
         ebcdic(ebcdicOpening + collidingGroups(attributes, sizeLimit - 200, 1, false) + "</vdlg-plugin>"),
         tooManyDeclarations, "1:"},
        {"a licence banner before the root",
         "<?xml version=\"1.0\"?>\n" + banner + "<vdlg-plugin id=\"x\">" + pageElement + "</vdlg-plugin>", "", ""},
        {"a banner without a declaration", banner + "<vdlg-plugin id=\"x\">" + pageElement + "</vdlg-plugin>", "", ""},
        {"a commented-out block of entries",
         descriptor("id=\"x\"", pageElement + "<!--\n" + repeated(pageElement + "\n", 5000) + "-->"), "", ""},
        {"a changelog with underlines",
         descriptor("id=\"x\"",
                    "<!-- Changes\n" + repeated("1.0 = first\n=============\n", 400) + "-->" + pageElement),
         "", ""},
        {"sections, instructions and text",
         descriptor("id=\"x\"", "<description>" + repeated("a=b <![CDATA[<a b=\"c\" d=\"e\">]]>", 2000)
                                    + "</description><?note " + repeated("a=b ", 2000) + "?>" + pageElement),
         "", ""},
        {"'=' in attribute values", descriptor("id=\"" + std::string(5000, '=') + "\"", pageElement), "", ""},
        {"a value at the limit", descriptor("id=\"" + std::string(valueLimit, 'v') + "\"", pageElement), "", ""},
        {"a value one character longer", descriptor("id=\"x\" lib=\"" + std::string(valueLimit + 1, 'v') + "\"", pageElement),
         tooLong, "1:"},
        // A value counts as the parser stores it: a line end as one
        // character, a reference as what it stands for.
        {"a value at the limit as stored",
         descriptor("id=\"x\" lib=\"" + std::string(valueLimit - 4, 'v') + "\r\n&amp;&#x10000;\"", pageElement), "",
         ""},
        {"a value one character longer as stored",
         descriptor("id=\"x\" lib=\"" + std::string(valueLimit - 3, 'v') + "\r\n&amp;&#x10000;\"", pageElement),
         tooLong, "1:"},
        // However many digits name it.
        {"a value at the limit with leading zeros",
         descriptor("id=\"x\" lib=\"" + std::string(valueLimit - 4, 'v') + "&#x00000000000000010000;&#00000000000000065536;\"",
                    pageElement),
         "", ""},
        {"a value one character longer with leading zeros in hexadecimal",
         descriptor("id=\"x\" lib=\"" + std::string(valueLimit - 1, 'v') + "&#x00000000000000010000;\"", pageElement),
         tooLong, "1:"},
        {"a value one character longer with leading zeros in decimal",
         descriptor("id=\"x\" lib=\"" + std::string(valueLimit - 1, 'v') + "&#00000000000000065536;\"", pageElement),
         tooLong, "1:"},
        {"EBCDIC elements at the limit", ebcdicDescriptor(repeated("<group/>", elements - 1)), "", ""},
        {"EBCDIC, one element more", ebcdicDescriptor(repeated("<group/>", elements)), tooManyElements, "3:"},
        {"EBCDIC attributes at the limit", ebcdicDescriptor("", withAttributes(attributes - 1)), undeclared, "2:"},
        {"EBCDIC, one attribute more", ebcdicDescriptor("", withAttributes(attributes)), tooManyAttributes, "1:"},
        {"EBCDIC comment", ebcdicDescriptor("<!--" + repeated("<a b=\"c\">", 5000) + "-->"), "", ""},
        {"EBCDIC, 69,000 deep", ebcdicDescriptor(nestedGroups(69000)), "elements are nested too deeply", "3:"},
        // '<' in base 64: "+ADw-", a tag that no byte shows.
        {"UTF-7 elements past the limit",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<vdlg-plugin id=\"x\">" + repeated("+ADw-group/>", elements)
             + "</vdlg-plugin>",
         tooManyElements, "2:"},
        {"UTF-7 attributes past the limit",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<vdlg-plugin id=\"x\">+ADw-group " + repeated("a=\"\" ", 100)
             + "/></vdlg-plugin>",
         tooManyAttributes, "1:"},
        {"UTF-7 tags within the limit",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<vdlg-plugin id=\"x\">" + repeated("+ADw-group/>", 10)
             + "</vdlg-plugin>",
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case fits under the size limit, so no refusal comes from size.
        ASSERT_LE(c.text.size(), SchemaValidatingParser::maxDescriptorBytes);
        SchemaValidatingParser parser;
        const bool accepted =
            parser.parse(wide(folderWith(c.text, c.name) + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd"))
            != nullptr;
        EXPECT_EQ(accepted, c.refusal.empty());
        const std::vector<std::string> errors = errorsOf(parser);
        // A read descriptor has no error, a refused one exactly one.
        ASSERT_EQ(errors.size(), c.refusal.empty() ? 0u : 1u);
        if (!c.refusal.empty()) {
            EXPECT_NE(errors[0].find(c.refusal), std::string::npos) << errors[0];
            // The error starts with the expected line.
            EXPECT_EQ(errors[0].rfind(c.where, 0), 0u) << errors[0];
        }
    }
}

namespace {

// Records where each call's library name lies, and the first one's length.
class LibraryRecordingPlugin : public PluginImpl {
public:
    vq::qel::IRefCounted* createInterface(const vq::qel::WChar* lib, const vq::qel::WChar*,
                                          const vq::qel::WChar*) override
    {
        if (libs.empty())
            firstLength = std::char_traits<char16_t>::length(lib);
        libs.push_back(lib);
        return nullptr;
    }
    std::vector<const vq::qel::WChar*> libs;
    std::size_t firstLength = 0;
};

} // namespace

// The root's "lib" is read once and every element is handed that one text:
// a long name is never copied per element.
TEST_F(PluginDescriptorTest, EveryElementIsHandedTheOneLibraryNameOfItsRoot)
{
    // A name of maxAttributeValue characters on a root with maxElements - 1 page elements, which
    // with the root is maxElements elements.
    const std::string lib(SchemaValidatingParser::maxAttributeValue, 'l');
    const std::size_t count = SchemaValidatingParser::maxElements - 1;
    const std::string text =
        descriptor("id=\"x\" lib=\"" + lib + "\"", repeated("<vdlg-iface iid=\"vq.variable.dialog.Page\"/>", count));
    // The text must still fit the size limit for load to read it.
    ASSERT_LE(text.size(), SchemaValidatingParser::maxDescriptorBytes);
    RefPointer<LibraryRecordingPlugin> plugin(new LibraryRecordingPlugin);
    plugin->load(wide(folderWith(text)).data());
    ASSERT_EQ(plugin->libs.size(), count);
    EXPECT_EQ(plugin->firstLength, lib.size());
    // Each call got the same address as the first.
    for (const vq::qel::WChar* each : plugin->libs)
        EXPECT_EQ(each, plugin->libs.front());
    // Null results register nothing.
    EXPECT_TRUE(plugin->entries().empty());
}

namespace {

// Builds expected UTF-16 text by encoding to UTF-16LE bytes and joining each pair low byte first:
// bytes 0x41 0x00 give 0x0041. The unsigned char casts keep bytes from 0x80 up from turning
// negative before the shift.
std::u16string utf16(const std::string& utf8)
{
    const std::string bytes = encoded(utf8, "UTF-16LE");
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i])
                                       | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return out;
}

// Records the texts handed over, beyond ASCII too.
class TextRecordingPlugin : public PluginImpl {
public:
    vq::qel::IRefCounted* createInterface(const vq::qel::WChar* lib, const vq::qel::WChar* iid,
                                          const vq::qel::WChar* cls) override
    {
        // The three texts are copied into std::u16string during the call.
        calls.push_back({lib, iid, cls});
        return nullptr;
    }
    std::vector<std::vector<std::u16string>> calls;
};

} // namespace

// A descriptor is read in the encoding it declares from the character after
// its declaration, with text beyond ASCII anywhere in it.
TEST_F(PluginDescriptorTest, LegacyEncodedDescriptorsAreReadWithTheirTextIntact)
{
    // declared goes into the XML declaration and codec into encoded; for EBCDIC they differ,
    // "IBM037" against "ibm-37".
    const struct {
        const char* declared;
        const char* codec; // ICU's name
        std::string comment, id, description, cls;
    } cases[] = {
        {"ISO-8859-1", "ISO-8859-1", "© 2026 Müller", "café", "für Prüfstände", "Größe"},
        {"ISO-8859-15", "ISO-8859-15", "€ Œuvre", "œuvre-€", "Šárka žije", "Ÿ"},
        {"windows-1252", "windows-1252", "„Zitat“ – €", "café–€", "für Prüfstände", "‰"},
        {"Shift_JIS", "Shift_JIS", "著作権 2026", "プラグイン", "日本語の説明です", "ページ"},
        {"IBM037", "ibm-37", "© 2026 Müller", "café", "für Prüfstände", "Größe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        // Text beyond ASCII appears in a comment before the root, in the id, in element text and
        // in a class attribute.
        const std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + c.declared + "\"?>\n<!-- "
                                 + c.comment + " -->\n<vdlg-plugin id=\"" + c.id + "\" lib=\"multi\">\n<description>"
                                 + c.description + "</description>\n<vdlg-iface iid=\"" + page + "\" class=\"" + c.cls
                                 + "\"/>\n</vdlg-plugin>\n";
        RefPointer<TextRecordingPlugin> plugin(new TextRecordingPlugin);
        // The bytes are written in the codec, so load has to decode them by the declared name.
        ASSERT_NO_THROW(plugin->load(wide(folderWith(encoded(text, c.codec), c.declared)).data()));
        EXPECT_EQ(std::u16string(plugin->getId()), utf16(c.id));
        // The library name stays ASCII; the class must arrive as the same UTF-16 text utf16 makes
        // from the source.
        EXPECT_EQ(plugin->calls, (std::vector<std::vector<std::u16string>>{{u"multi", utf16(page), utf16(c.cls)}}));
    }
}

// Where the declared encoding changes how the bytes after the declaration
// divide into characters, the attributes are counted in the characters the
// parser reads after the switch.
TEST_F(PluginDescriptorTest, SwitchedEncodingsCountTheCharactersTheParserReads)
{
    constexpr std::size_t attributes = SchemaValidatingParser::maxAttributes;
    constexpr std::size_t declarationLimit = SchemaValidatingParser::maxNamespaceDeclarations;
    // Writes a root with id, a lib of valueLength characters, `others` undeclared attributes and
    // `declarations` namespace declarations, then a description.
    const auto rootElement = [](std::size_t declarations, std::size_t valueLength, std::size_t others = 0) {
        std::string text = "\n<vdlg-plugin id=\"x\" lib=\"" + std::string(valueLength, 'l') + "\""
                           + undeclaredAttributes(others);
        for (std::size_t i = 0; i < declarations; ++i)
            text += " xmlns:p" + std::to_string(i) + "=\"urn:x\"";
        // U+213C U+2D2D: "<!--" to a reader one byte out of step.
        return text + "><description>\u213C\u2D2D</description></vdlg-plugin>\n";
    };
    // The declaration goes in as written and the rest in bodyCodec; readable says whether the
    // parser follows the switch to that codec.
    const struct {
        const char* name;
        std::string declaration; // as written
        const char* bodyCodec;
        bool readable;
    } cases[] = {
        {"ASCII declaration of odd length naming UTF-16LE", "<?xml version=\"1.0\" encoding=\"UTF-16LE\" ?>",
         "UTF-16LE", true},
        {"EBCDIC declaration naming UTF-16LE", ebcdic("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>"), "UTF-16LE",
         true},
        // The parser keeps reading EBCDIC, which has no variant without a name.
        {"EBCDIC declaration naming UTF-16", ebcdic("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"), "UTF-16LE",
         false},
        {"EBCDIC declaration naming UTF-32", ebcdic("<?xml version=\"1.0\" encoding=\"UTF-32\"?>"), "UTF-32BE",
         false},
        {"UTF-16LE declaration naming UTF-32BE", encoded("<?xml version=\"1.0\" encoding=\"UTF-32BE\"?>", "UTF-16LE"),
         "UTF-32BE", true},
        {"BOCU-1 behind an EBCDIC declaration", ebcdic("<?xml version=\"1.0\" encoding=\"BOCU-1\"?>"), "BOCU-1", true},
    };
    // Readable: the root at the declaration limit is read. Else the parser
    // refuses the declaration itself.
    const struct {
        // The first shape is exactly at the declaration limit; the next three pass by one the
        // declaration count, the attribute count (id, lib and attributes - 1 more) and the value
        // length; the last passes the declaration count by far.
        std::string text;
        std::string refusal;
    } shapes[] = {
        {rootElement(declarationLimit, 10), ""},
        {rootElement(declarationLimit + 1, 10), "the descriptor has too many namespace declarations"},
        {rootElement(0, 10, attributes - 1), "an element has too many attributes"},
        {rootElement(0, SchemaValidatingParser::maxAttributeValue + 1), "an attribute value is too long"},
        {rootElement(10000, 10), "the descriptor has too many namespace declarations"},
    };
    for (const auto& c : cases) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(c.name) + ", " + (shape.refusal.empty() ? "at the limit" : shape.refusal));
            // The declaration's bytes followed by the root encoded in the body's codec.
            const std::string text = c.declaration + encoded(shape.text, c.bodyCodec);
            ASSERT_LE(text.size(), SchemaValidatingParser::maxDescriptorBytes);
            SchemaValidatingParser parser;
            const bool accepted =
                parser.parse(wide(folderWith(text, "d") + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd"))
                != nullptr;
            // Accepted only when the switch is followed and the shape is within every limit.
            EXPECT_EQ(accepted, c.readable && shape.refusal.empty());
            const std::vector<std::string> errors = errorsOf(parser);
            ASSERT_EQ(errors.size(), accepted ? 0u : 1u);
            if (accepted)
                continue;
            // Refused on the declaration's line, before the root is read.
            EXPECT_EQ(errors[0].rfind("1:", 0), 0u) << errors[0];
            // Where the switch cannot be followed, the one error names EBCDIC instead of a limit.
            if (c.readable)
                EXPECT_NE(errors[0].find(shape.refusal), std::string::npos) << errors[0];
            else
                EXPECT_NE(errors[0].find("EBCDIC"), std::string::npos) << errors[0];
        }
    }
}

// A byte that the declared encoding cannot decode refuses the descriptor with
// the parser's own report, also where a tag past the limits follows it.
TEST_F(PluginDescriptorTest, UndecodableBytesAreRefusedByTheParserItself)
{
    // 100 declarations make the tag past the limits that follows the undecodable byte.
    std::string declarations;
    for (std::size_t i = 0; i < 100; ++i)
        declarations += " xmlns:p" + std::to_string(i) + "=\"urn:x\"";
    const struct {
        const char* name;
        std::string text;
        std::string report; // the parser's, where its reader decodes the rest after the declaration
    } cases[] = {
        {"UTF-8", descriptor("id=\"x\"", "<description>a \xFF b</description>"), "1:39: invalid byte"},
        {"UTF-8, a long tag after",
         descriptor("id=\"x\"", "<description>\xC3</description><group" + declarations + "/>"),
         "1:39: invalid byte"},
        {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<vdlg-plugin id=\"caf\xE9\"/>",
         "1:42: char 0xE9 is not representable in 'US-ASCII'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemaValidatingParser parser;
        EXPECT_EQ(parser.parse(wide(folderWith(c.text, c.name) + "/plugin.xml"), vq::qel::WString(u"../plugin.xsd")),
                  nullptr);
        const std::vector<std::string> errors = errorsOf(parser);
        ASSERT_EQ(errors.size(), 1u);
        // The error starts with the parser's own position and message.
        EXPECT_EQ(errors[0].rfind(c.report, 0), 0u) << errors[0];
    }
}
