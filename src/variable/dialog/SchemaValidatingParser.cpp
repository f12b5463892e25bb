#include "variable/dialog/SchemaValidatingParser.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>

#include <new>
#include <string>

#include "vq/qel/TaskMemory.h"
#include "win/pathmap.h"

namespace vq::variable::dialog {

using vq::qel::DLLVector;
using vq::qel::WString;

namespace {

// One report as text: where, then what.
WString describe(const xercesc::SAXParseException& exception)
{
    std::u16string text;
    for (unsigned long long n : {static_cast<unsigned long long>(exception.getLineNumber()),
                                 static_cast<unsigned long long>(exception.getColumnNumber())}) {
        const std::string digits = std::to_string(n);
        text.append(digits.begin(), digits.end());
        text += u':';
    }
    text += u' ';
    if (const XMLCh* message = exception.getMessage())
        text += message;
    return WString(text.c_str());
}

// A file-system path for Xerces-C: the platform's path mapping, as UTF-16.
std::u16string nativePath(const WString& path, xercesc::MemoryManager* memoryManager)
{
    const std::string native = win::toNativePath(path.data());
    xercesc::TranscodeFromStr utf16(reinterpret_cast<const XMLByte*>(native.data()), native.size(), "UTF-8",
                                   memoryManager);
    return std::u16string(utf16.str(), utf16.length());
}

bool isSeparator(vq::qel::WChar ch)
{
    return ch == u'\\' || ch == u'/';
}

// Where a schema location points, taken relative to the descriptor's folder
// as the parser would resolve it; an absolute location stands as it is.
WString schemaPath(const WString& file, const WString& location)
{
    const bool absolute = (!location.empty() && isSeparator(location[0]))
                          || (location.size() >= 2 && location[1] == u':')
                          || (location.size() >= 3 && location[2] == u':');
    if (absolute)
        return location;
    vq::qel::uint32 end = file.length();
    while (end > 0 && !isSeparator(file[end - 1]))
        --end;
    return WString(file.begin(), file.begin() + end) + location;
}

} // namespace

// Lets the parser read the one schema it was given and nothing else: every
// other DTD, entity or schema it asks for is refused and reported as an error,
// so a descriptor can neither reach the network nor bring its own schema.
class _SchemaOnlyResolver : public xercesc::XMLEntityResolver {
public:
    _SchemaOnlyResolver(DLLVector<WString>& errorList, xercesc::MemoryManager* manager)
        : errors(errorList), memoryManager(manager)
    {
    }

    void admit(const WString& location, const std::u16string& path)
    {
        schemaLocation = std::u16string(location.data(), location.size());
        schemaPath = path;
    }

    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override
    {
        const XMLCh* systemId = resource->getSystemId();
        if (resource->getResourceIdentifierType() == xercesc::XMLResourceIdentifier::SchemaGrammar
            && !schemaLocation.empty() && systemId && schemaLocation == systemId)
            return new xercesc::LocalFileInputSource(schemaPath.c_str(), memoryManager);
        std::u16string text(u"refused to load external resource: ");
        if (systemId)
            text += systemId;
        errors.push_back(WString(text.c_str()));
        // An empty document in its place: nothing is fetched.
        static const XMLByte nothing[1] = {0};
        return new xercesc::MemBufInputSource(nothing, 0, u"refused", false, memoryManager);
    }

private:
    DLLVector<WString>& errors;
    xercesc::MemoryManager* memoryManager;
    std::u16string schemaLocation;
    std::u16string schemaPath;
};

XsdErrorHandler::XsdErrorHandler(DLLVector<WString>& errors_, DLLVector<WString>& warnings_)
    : errors(errors_), warnings(warnings_)
{
}

XsdErrorHandler::~XsdErrorHandler() = default;

void XsdErrorHandler::warning(const xercesc::SAXParseException& exception)
{
    warnings.push_back(describe(exception));
}

void XsdErrorHandler::error(const xercesc::SAXParseException& exception)
{
    errors.push_back(describe(exception));
}

void XsdErrorHandler::fatalError(const xercesc::SAXParseException& exception)
{
    error(exception);
}

void XsdErrorHandler::resetErrors()
{
    errors.clear();
    warnings.clear();
}

_MemoryManager::~_MemoryManager() = default;

xercesc::MemoryManager* _MemoryManager::getExceptionMemoryManager()
{
    // Never destroyed: an exception may outlive every holder, and the process.
    static _MemoryManager* const processManager = new _MemoryManager;
    return processManager;
}

void* _MemoryManager::allocate(XMLSize_t size)
{
    return vq::qel::taskAlloc(size);
}

void _MemoryManager::deallocate(void* p)
{
    vq::qel::taskFree(p);
}

SchemaValidatingParser::SchemaValidatingParser()
    : parser(nullptr), errorHandler(nullptr), memoryManager(nullptr), resolver(nullptr), securityManager(nullptr),
      initialized(false)
{
    errorHandler = new XsdErrorHandler(errors, warnings);
    try {
        memoryManager = new _MemoryManager;
    } catch (...) {
        delete errorHandler;
        throw;
    }
}

SchemaValidatingParser::~SchemaValidatingParser()
{
    // The parser owns the document; both go before Xerces-C is terminated.
    delete parser;
    delete resolver;
    delete securityManager;
    if (initialized)
        xercesc::XMLPlatformUtils::Terminate();
    delete errorHandler;
    delete memoryManager;
}

xercesc::DOMElement* SchemaValidatingParser::parse(const WString& file, const WString& schemaLocation)
{
    if (!parser) {
        if (!initialized) {
            xercesc::XMLPlatformUtils::Initialize("en_US", nullptr, nullptr, memoryManager);
            initialized = true;
        }
        parser = new xercesc::XercesDOMParser(nullptr, memoryManager, nullptr);
        resolver = new _SchemaOnlyResolver(errors, memoryManager);
        securityManager = new xercesc::SecurityManager;
        // A descriptor is a few lines: anything near this is an attack.
        securityManager->setEntityExpansionLimit(1000);
    }

    errorHandler->resetErrors();
    parser->setDoNamespaces(true);
    parser->setDoSchema(true);
    parser->setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser->setErrorHandler(errorHandler);
    // Only the schema given here is loaded, never one the document names, and
    // nothing is fetched that the resolver did not hand over.
    parser->setLoadSchema(false);
    parser->setDisableDefaultEntityResolution(true);
    parser->setXMLEntityResolver(resolver);
    parser->setSecurityManager(securityManager);

    const std::u16string filePath = nativePath(file, memoryManager);
    if (!schemaLocation.empty()) {
        resolver->admit(schemaLocation, nativePath(schemaPath(file, schemaLocation), memoryManager));
        parser->setExternalNoNamespaceSchemaLocation(schemaLocation.data());
    } else {
        resolver->admit(WString(), std::u16string());
        parser->setExternalNoNamespaceSchemaLocation(static_cast<const XMLCh*>(nullptr));
    }

    const xercesc::LocalFileInputSource source(filePath.c_str(), memoryManager);
    parser->parse(source);

    if (!errors.empty())
        return nullptr;
    xercesc::DOMDocument* document = parser->getDocument();
    return document ? document->getDocumentElement() : nullptr;
}

} // namespace vq::variable::dialog
