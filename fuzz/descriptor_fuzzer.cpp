// Reads one descriptor as plug-in discovery does: the input becomes
// "plugin.xml" in a plug-in folder below a root that holds the schema, and is
// read with the run's one parser into a plug-in whose objects count
// themselves. Whatever the input, the plug-in is loaded or refused; no object
// outlives it and no registry entry is empty.
//
// The limits stand in front of Xerces-C, so the same bytes are also read by
// Xerces-C alone, set up alike but without them, and the limits counted on the
// document it builds: the descriptor parser reads exactly what Xerces-C alone
// reads within the limits, and nothing else, with the same id.
//
// Discovery reads every folder with one parser, so the input is also read
// right after a fixed XML 1.1 descriptor, as after a folder that sorts before
// it, and must read as a new parser reads it.
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

// Xerces-C alone: the descriptor parser's settings (namespaces, the one cached
// schema, no document type declaration, nothing fetched, the same entity
// bound, stop at the first fatal error) without its limits.
class ParserAlone : xercesc::ErrorHandler, xercesc::XMLEntityResolver {
public:
    struct Outcome {
        bool read = false;
        bool withinLimits = false;
        std::u16string id;
    };

    ParserAlone(const std::u16string& schemaFile_, const std::u16string& systemId_)
        : schemaFile(schemaFile_), systemId(systemId_)
    {
        security.setEntityExpansionLimit(100);
        parser.disallowDTD();
        parser.setDoNamespaces(true);
        parser.setDoSchema(true);
        parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
        parser.setErrorHandler(this);
        parser.setExitOnFirstFatalError(true);
        parser.setValidationConstraintFatal(true);
        parser.setLoadSchema(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setXMLEntityResolver(this);
        parser.setSecurityManager(&security);
        parser.useCachedGrammarInParse(true);
        parser.cacheGrammarFromParse(false);
        xercesc::LocalFileInputSource schema(schemaFile.c_str());
        check(parser.loadGrammar(schema, xercesc::Grammar::SchemaGrammarType, true) && errors == 0,
              "the schema does not load");
        parser.setExternalNoNamespaceSchemaLocation(u"../plugin.xsd");
    }

    Outcome read(const std::uint8_t* data, std::size_t size)
    {
        Outcome outcome;
        errors = 0;
        try {
            const xercesc::MemBufInputSource source(data, size, systemId.c_str());
            parser.parse(source);
        } catch (const xercesc::XMLException&) {
            ++errors;
        } catch (const xercesc::DOMException&) {
            ++errors;
        } catch (const xercesc::SAXException&) {
            ++errors;
        }
        const xercesc::DOMDocument* document = parser.getDocument();
        const xercesc::DOMElement* root = document ? document->getDocumentElement() : nullptr;
        if (errors == 0 && root) {
            outcome.read = true;
            std::size_t elements = 0;
            std::size_t declarations = 0;
            outcome.withinLimits = within(root, 1, elements, declarations)
                                   && declarations <= SchemaValidatingParser::maxNamespaceDeclarations;
            outcome.id = root->getAttribute(u"id");
        }
        parser.resetDocumentPool();
        return outcome;
    }

private:
    class Parser : public xercesc::XercesDOMParser {
    public:
        void disallowDTD() { getScanner()->setDisallowDTD(true); }
    };

    static bool within(const xercesc::DOMElement* element, std::size_t depth, std::size_t& elements,
                       std::size_t& declarations)
    {
        if (depth > SchemaValidatingParser::maxDepth || ++elements > SchemaValidatingParser::maxElements)
            return false;
        const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        if (attributes->getLength() > SchemaValidatingParser::maxAttributes)
            return false;
        for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
            const auto* attribute = static_cast<const xercesc::DOMAttr*>(attributes->item(i));
            if (xercesc::XMLString::stringLen(attribute->getValue()) > SchemaValidatingParser::maxAttributeValue)
                return false;
            const std::u16string name = attribute->getName();
            if (name == u"xmlns" || name.rfind(u"xmlns:", 0) == 0)
                ++declarations;
        }
        for (const xercesc::DOMElement* child = element->getFirstElementChild(); child;
             child = child->getNextElementSibling())
            if (!within(child, depth + 1, elements, declarations))
                return false;
        return true;
    }

    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException&) override { ++errors; }
    void fatalError(const xercesc::SAXParseException&) override { ++errors; }
    void resetErrors() override { errors = 0; }

    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override
    {
        const XMLCh* id = resource->getSystemId();
        if (resource->getResourceIdentifierType() == xercesc::XMLResourceIdentifier::SchemaGrammar && id
            && std::u16string(id) == u"../plugin.xsd")
            return new xercesc::LocalFileInputSource(schemaFile.c_str());
        ++errors;
        static const XMLByte nothing[1] = {0};
        return new xercesc::MemBufInputSource(nothing, 0, u"refused", false);
    }

    std::u16string schemaFile;
    std::u16string systemId;
    xercesc::SecurityManager security;
    Parser parser;
    int errors = 0;
};

std::u16string widened(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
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
        folder = wide(root + "/p");
        std::filesystem::create_directory(root + "/v11");
        std::ofstream(root + "/v11/plugin.xml")
            << "<?xml version=\"1.1\"?>\n<vdlg-plugin id=\"v11\"><vdlg-iface iid=\"a\" class=\"Null\"/></vdlg-plugin>\n";
        version11Folder = wide(root + "/v11");
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::u16string schemaFile() const { return widened(root + "/plugin.xsd"); }
    std::u16string systemId() const { return widened(root + "/p/plugin.xml"); }

    // Made once the descriptor parser has started Xerces-C; goes before it.
    ParserAlone& alone()
    {
        if (!parserAlone)
            parserAlone = std::make_unique<ParserAlone>(schemaFile(), systemId());
        return *parserAlone;
    }

    static vq::qel::WString wide(const std::string& path)
    {
        return vq::qel::WString(std::u16string(path.begin(), path.end()).c_str());
    }

    std::string root;
    vq::qel::WString folder;
    // A folder whose descriptor declares XML 1.1.
    vq::qel::WString version11Folder;
    SchemaValidatingParser parser;
    // Reads the XML 1.1 descriptor before each input.
    SchemaValidatingParser afterVersion11;
    std::unique_ptr<ParserAlone> parserAlone;
};

// What the descriptor parser made of the folder's descriptor.
struct Reading {
    bool read = false;
    std::u16string id;
};

Reading readWith(SchemaValidatingParser& parser, const vq::qel::WString& folder)
{
    Reading reading;
    vq::qel::RefPointer<CountingPlugin> plugin(new CountingPlugin);
    try {
        plugin->load(folder.data(), parser);
        check(plugin->getId()[0] != 0, "a plug-in without id was loaded");
        for (const PluginImpl::InterfaceEntry* entry : plugin->entries())
            check(!entry->interfaces.empty(), "an empty registry entry");
        reading.read = true;
        reading.id = plugin->getId();
    } catch (const PluginImpl::UnableToLoad&) {
        // Refused after reading: the id is empty.
        reading.read = parser.getErrors().empty();
    }
    return reading;
}

// Where the two readings part, if they do.
const char* parting(const Reading& ours, const ParserAlone::Outcome& alone)
{
    if (ours.read && !alone.read)
        return "read a descriptor that Xerces-C alone refuses";
    if (ours.read && !alone.withinLimits)
        return "read a descriptor past the limits";
    if (!ours.read && alone.read && alone.withinLimits)
        return "refused a descriptor that Xerces-C alone reads within the limits";
    if (ours.read && !ours.id.empty() && ours.id != alone.id)
        return "read another id than Xerces-C alone";
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    {
        std::ofstream out(fixture.root + "/p/plugin.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        check(static_cast<bool>(out), "cannot write the descriptor");
    }
    const Reading ours = readWith(fixture.parser, fixture.folder);
    check(liveObjects == 0, "an object outlived its plug-in");
    check(readWith(fixture.afterVersion11, fixture.version11Folder).read, "the XML 1.1 descriptor is refused");
    const Reading after = readWith(fixture.afterVersion11, fixture.folder);
    if (after.read != ours.read || after.id != ours.id) {
        // The run's parser read another input before: a new one decides.
        SchemaValidatingParser fresh;
        const Reading alone = readWith(fresh, fixture.folder);
        check(after.read == alone.read && after.id == alone.id,
              "a descriptor read after an XML 1.1 one reads otherwise than alone");
    }
    if (parting(ours, fixture.alone().read(data, size))) {
        // Xerces-C's checks of a start tag depend a little on what its parser
        // read before (a duplicate namespace declaration can pass the first
        // document of a parser), and the limits keep much from the run's
        // parser that the parser alone reads: so the two are compared again
        // as new parsers, with nothing read before.
        SchemaValidatingParser parser;
        const Reading again = readWith(parser, fixture.folder);
        const char* failure = parting(again, ParserAlone(fixture.schemaFile(), fixture.systemId()).read(data, size));
        check(!failure, failure ? failure : "");
    }
    return 0;
}
