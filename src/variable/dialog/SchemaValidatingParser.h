#pragma once
// A short-lived holder that reads one descriptor with Xerces-C, validated
// against an XML schema. It initialises Xerces-C on its first parse and
// terminates it when it is destroyed, so the two pair up once per holder.
//
// The parser never reaches beyond the two files it is given: every entity,
// DTD or schema that a document names is refused, and only the external
// schema location set here is loaded.
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/sax/ErrorHandler.hpp>

#include "vq/qel/DLLVector.h"
#include "vq/qel/WString.h"

XERCES_CPP_NAMESPACE_BEGIN
class XercesDOMParser;
class DOMElement;
class SAXParseException;
class SecurityManager;
XERCES_CPP_NAMESPACE_END

namespace vq::variable::dialog {

// Records what the parser reports; only whether `errors` is empty counts.
class XsdErrorHandler : public xercesc::ErrorHandler {
public:
    XsdErrorHandler(vq::qel::DLLVector<vq::qel::WString>& errors, vq::qel::DLLVector<vq::qel::WString>& warnings);
    ~XsdErrorHandler() override;

    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void resetErrors() override;

private:
    vq::qel::DLLVector<vq::qel::WString>& errors;
    vq::qel::DLLVector<vq::qel::WString>& warnings;
};

// Xerces-C's memory on the task allocator.
class _MemoryManager : public xercesc::MemoryManager {
public:
    _MemoryManager() = default;
    ~_MemoryManager() override;

    // Exceptions carry memory from this manager beyond any holder's life:
    // one manager for the whole process.
    xercesc::MemoryManager* getExceptionMemoryManager() override;
    // Throws std::bad_alloc when the task allocator refuses.
    void* allocate(XMLSize_t size) override;
    void deallocate(void* p) override;
};

class _SchemaOnlyResolver;

class SchemaValidatingParser {
public:
    SchemaValidatingParser();
    ~SchemaValidatingParser();
    SchemaValidatingParser(const SchemaValidatingParser&) = delete;
    SchemaValidatingParser& operator=(const SchemaValidatingParser&) = delete;

    // The document's root element, or null when the parser reported an error
    // (warnings do not count). `schemaLocation` is resolved against the
    // file's folder; an empty one validates against nothing but the
    // document's own declarations, which are refused. The element belongs to
    // the holder and goes with it.
    xercesc::DOMElement* parse(const vq::qel::WString& file, const vq::qel::WString& schemaLocation);

    const vq::qel::DLLVector<vq::qel::WString>& getErrors() const { return errors; }
    const vq::qel::DLLVector<vq::qel::WString>& getWarnings() const { return warnings; }

private:
    xercesc::XercesDOMParser* parser;
    XsdErrorHandler* errorHandler;
    _MemoryManager* memoryManager;
    _SchemaOnlyResolver* resolver;
    xercesc::SecurityManager* securityManager;
    // Xerces-C was initialised by this holder and is terminated with it.
    bool initialized;
    vq::qel::DLLVector<vq::qel::WString> errors;
    vq::qel::DLLVector<vq::qel::WString> warnings;
};

} // namespace vq::variable::dialog
