#pragma once
// Reads descriptors with Xerces-C, validated against an XML schema. One holder
// serves a whole discovery: it initialises Xerces-C on its first parse and
// terminates it when it is destroyed, keeps one parser, and loads the schema
// once as a cached grammar.
//
// A descriptor is untrusted. It is read by the holder itself (a regular file
// of at most 1 MiB, never a FIFO or device) and handed to the parser from
// memory; the parser never reaches beyond the descriptor and the one schema:
// every schema or entity that a document names is refused, and a document type
// declaration of any kind refuses the descriptor. Its size, nesting, elements,
// attributes per element and namespace declarations are bounded, so that each
// is read or refused at once, and each is read in its own XML version whatever
// the parser read before it.
// Whatever Xerces-C throws refuses the descriptor, except running out of
// memory, which leaves as std::bad_alloc.
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/sax/ErrorHandler.hpp>

#include <cstddef>
#include <string>

#include "vq/qel/DLLVector.h"
#include "vq/qel/WString.h"

XERCES_CPP_NAMESPACE_BEGIN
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

// Xerces-C's memory on the task allocator, every block freed with the manager
// at the latest, so that nothing Xerces-C drops is lost.
//
// Xerces-C cannot survive every refused request: a start that failed half-way
// cannot be terminated, a destructor cannot fail, and some of its own clean-up
// crashes. So a refused request is served from a reserve taken before the
// platform starts, and the holder reports it once Xerces-C is back in a sound
// state. Only when the reserve is spent is xercesc::OutOfMemoryException
// thrown, the failure Xerces-C's clean-up is written for.
class _MemoryManager : public xercesc::MemoryManager {
public:
    static constexpr std::size_t reserveBytes = 1024 * 1024;

    _MemoryManager() = default;
    ~_MemoryManager() override;
    _MemoryManager(const _MemoryManager&) = delete;
    _MemoryManager& operator=(const _MemoryManager&) = delete;

    // Exceptions carry memory from this manager beyond any holder's life: one
    // manager while the library is loaded, without a reserve.
    xercesc::MemoryManager* getExceptionMemoryManager() override;
    void* allocate(XMLSize_t size) override;
    void deallocate(void* p) override;

    // Takes the reserve once; throws std::bad_alloc when it cannot.
    void takeReserve();
    // A request was refused since the reserve was taken.
    bool ranShort() const { return reserveUsed > 0; }
    // Blocks handed out and not yet returned.
    std::size_t liveBlocks() const { return live; }
    // Marks the blocks handed out from now on, for releaseSince.
    unsigned long long mark() const { return nextSerial; }
    // Returns every block handed out since `since` and still out.
    void releaseSince(unsigned long long since) noexcept;

private:
    struct Block;
    void* fromReserve(std::size_t size) noexcept;
    bool inReserve(const void* p) const noexcept;

    Block* first = nullptr;
    std::size_t live = 0;
    unsigned long long nextSerial = 0;
    char* reserve = nullptr;
    std::size_t reserveUsed = 0;
};

class _SchemaOnlyResolver;
class _DescriptorDOMParser;

class SchemaValidatingParser {
public:
    // The largest descriptor read; a larger one is refused.
    static constexpr std::size_t maxDescriptorBytes = 1024 * 1024;
    // Real descriptors nest a few levels and hold a few elements of two or
    // three attributes each. Each open element lengthens the parser's name
    // lookups, each element and attribute costs it and the document
    // allocations, and each attribute of an element is compared with those
    // before it; so these bounds, far above real use, keep every descriptor
    // within the size limit a few milliseconds' work. They count elements and
    // attributes (namespace declarations among them) as the parser reads
    // them, in the characters it decodes, never comments, text, sections or
    // instructions; a value is measured as the parser stores it. An element past
    // maxDepth or maxElements refuses the descriptor where it opens; a start
    // tag of more than maxAttributes, or with a value longer than
    // maxAttributeValue characters (the longest path the platform opens: the
    // parser copies a value several times over), before the first element
    // is read.
    static constexpr std::size_t maxDepth = 64;
    static constexpr std::size_t maxElements = 1024;
    static constexpr std::size_t maxAttributes = 64;
    static constexpr std::size_t maxAttributeValue = 32767;
    // Real descriptors declare no namespace, or one. Each prefix a document
    // declares goes into three of the parser's string tables, whose lookups
    // a set of names of one hash turns into a walk over all of them; so the
    // declarations of the whole document (the default one among them) are
    // counted with the attributes, and more than these refuse it before the
    // first element is read.
    static constexpr std::size_t maxNamespaceDeclarations = 16;

    SchemaValidatingParser();
    ~SchemaValidatingParser();
    SchemaValidatingParser(const SchemaValidatingParser&) = delete;
    SchemaValidatingParser& operator=(const SchemaValidatingParser&) = delete;

    // The document's root element, or null when the descriptor is refused:
    // not a readable regular file within the size limit, or the parser
    // reported an error (warnings do not count), or Xerces-C failed.
    // `schemaLocation` is resolved against the file's folder; an empty one
    // validates against nothing but the document's own declarations, which
    // are refused. Parsing stops at the first error. The element belongs to
    // the holder and stays valid until the next parse.
    xercesc::DOMElement* parse(const vq::qel::WString& file, const vq::qel::WString& schemaLocation);

    const vq::qel::DLLVector<vq::qel::WString>& getErrors() const { return errors; }
    const vq::qel::DLLVector<vq::qel::WString>& getWarnings() const { return warnings; }

    // Frees the last document; its elements are gone with it.
    void discardDocument();

    // Throws std::bad_alloc when Xerces-C ran short of memory since the holder
    // was made; for the reading of a parsed document.
    void throwIfMemoryRanShort() const;

private:
    void initialize();
    void discardParser() noexcept;
    void refuse(const XMLCh* reason);
    bool readDescriptor(const vq::qel::WString& file, std::string& bytes);
    bool loadSchema(const vq::qel::WString& location, const vq::qel::WString& file, const std::u16string& path);
    xercesc::DOMElement* parseBytes(const std::string& bytes, const vq::qel::WString& file,
                                    const vq::qel::WString& schemaLocation);

    _DescriptorDOMParser* parser;
    XsdErrorHandler* errorHandler;
    _MemoryManager* memoryManager;
    _SchemaOnlyResolver* resolver;
    xercesc::SecurityManager* securityManager;
    // Xerces-C was initialised by this holder and is terminated with it.
    bool initialized;
    // The schema file whose grammar the parser holds; empty when none.
    std::u16string cachedSchema;
    // The schema file that cachedSchema was looked up for.
    vq::qel::WString cachedSchemaFile;
    // What that grammar was made from; empty when it came from the file itself.
    std::string cachedSchemaBytes;
    vq::qel::DLLVector<vq::qel::WString> errors;
    vq::qel::DLLVector<vq::qel::WString> warnings;
};

} // namespace vq::variable::dialog
