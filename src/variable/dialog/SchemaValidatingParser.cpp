#include "variable/dialog/SchemaValidatingParser.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/internal/ReaderMgr.hpp>
#include <xercesc/internal/XMLReader.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PanicHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "variable/dialog/NativePath.h"
#include "win/files.h"
#include "win/memory.h"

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

bool isSeparator(vq::qel::WChar ch)
{
    return ch == u'\\' || ch == u'/';
}

// "." and "folder\.." taken out of a path as the platform's own path rules
// do, by the text alone: every plug-in folder's "..\plugin.xsd" is then one
// path, the schema beside the folders, and is read once.
WString lexicallyNormal(const WString& path)
{
    vq::qel::uint32 rootEnd = 0;
    if (path.length() >= 2 && path[1] == u':')
        rootEnd = 2;
    else if (path.length() >= 3 && path[2] == u':')
        rootEnd = 3;
    while (rootEnd < path.length() && isSeparator(path[rootEnd]))
        ++rootEnd;
    const bool rooted = rootEnd > 0;
    std::vector<std::u16string> parts;
    std::u16string part;
    auto take = [&] {
        if (part == u".") {
        } else if (part == u".." && !parts.empty() && parts.back() != u"..") {
            parts.pop_back();
        } else if (!part.empty() && !(part == u".." && rooted)) {
            parts.push_back(part);
        }
        part.clear();
    };
    for (vq::qel::uint32 i = rootEnd; i < path.length(); ++i) {
        if (isSeparator(path[i]))
            take();
        else
            part.push_back(path[i]);
    }
    take();
    std::u16string out(path.data(), rootEnd);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.push_back(u'\\');
        out += parts[i];
    }
    return WString(out.data(), out.data() + out.size());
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
    return lexicallyNormal(WString(file.begin(), file.begin() + end) + location);
}

// What Xerces-C's panic handler throws instead of ending the process.
struct XercesPanic {
    xercesc::PanicHandler::PanicReasons reason;
};

class ThrowingPanicHandler : public xercesc::PanicHandler {
public:
    void panic(const PanicReasons reason) override { throw XercesPanic{reason}; }
};

ThrowingPanicHandler panicHandler;

// The exception memory manager; goes when the library unloads, after every
// holder has terminated the XML platform.
_MemoryManager& exceptionMemoryManager()
{
    static _MemoryManager manager;
    return manager;
}

// Closes a descriptor when the scope ends.
class FileGuard {
public:
    explicit FileGuard(int fd) noexcept : fd_(fd) {}
    ~FileGuard() { win::_close(fd_); }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

private:
    int fd_;
};

enum class FileRead { Done, CannotOpen, NotRegular, TooLarge, ReadFailed };

// At most `limit` bytes of a regular file, opened without waiting on a FIFO or
// device. The size is a hint only: the file may change while it is read, and
// one byte beyond the limit tells a file that is too large.
FileRead readRegularFile(const WString& file, std::size_t limit, std::string& bytes)
{
    const int fd = win::_wopen(file.data(), win::_O_RDONLY | win::_O_BINARY);
    if (fd < 0)
        return FileRead::CannotOpen;
    const FileGuard guard(fd);
    win::_stat64 status{};
    if (win::_fstat64(fd, &status) != 0 || (status.st_mode & win::_S_IFMT) != win::_S_IFREG)
        return FileRead::NotRegular;
    if (static_cast<std::size_t>(status.st_size) > limit)
        return FileRead::TooLarge;
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > limit)
                return FileRead::TooLarge;
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const std::size_t wanted = bytes.size() - length;
        const int n = win::_read(fd, bytes.data() + length, static_cast<unsigned>(wanted));
        if (n < 0)
            return FileRead::ReadFailed;
        if (n == 0)
            break;
        length += static_cast<std::size_t>(n);
        // A regular file reads short only at its end.
        if (static_cast<std::size_t>(n) < wanted)
            break;
    }
    bytes.resize(length);
    return FileRead::Done;
}

// Counts the attributes of each start tag in a document's characters, fed one
// at a time, and the namespace declarations of the whole document, and tells
// whether a tag has more than `limit` attributes or a value longer than
// `valueLimit` characters, or the document more than `declarationLimit`
// declarations. The tags are found as the parser's scanner finds them, so
// comments, CDATA sections, processing instructions, text and attribute values
// never count; every attribute the scanner keeps has its '=' outside quotes,
// after its name. A value is measured as the parser stores it: line ends come
// normalised from the reader, and a reference stands for the one character
// (two for a surrogate pair) it expands to, however many digits name it.
// Where this reading and the scanner's could part, the document is not
// well-formed there and the scanner stops at it: after a declaration other
// than a comment or section ("<!DOCTYPE" among them) it reads nothing more,
// and neither does this.
class StartTagCount {
public:
    enum class Refusal { None, Attributes, Value, Declarations };

    StartTagCount(std::size_t limit_, std::size_t valueLimit_, std::size_t declarationLimit_)
        : limit(limit_), valueLimit(valueLimit_), declarationLimit(declarationLimit_)
    {
    }

    // False once a limit is passed.
    bool feed(XMLCh c)
    {
        if (state != State::Done)
            take(c);
        return refusal == Refusal::None;
    }

    Refusal refused() const { return refusal; }

private:
    enum class State { Text, Open, Declaration, Comment, Section, Instruction, EndTag, StartTag, Done };
    enum class Reference { Start, Number, Decimal, Hex, Named };

    void take(XMLCh c)
    {
        switch (state) {
        case State::Text:
            if (c == u'<')
                state = State::Open;
            break;
        case State::Open:
            if (c == u'!') {
                opening = u"!";
                state = State::Declaration;
            } else if (c == u'?') {
                run = 0;
                state = State::Instruction;
            } else if (c == u'/') {
                state = State::EndTag;
            } else {
                attributes = 0;
                quote = 0;
                nameLength = 0;
                afterSpace = false;
                state = State::StartTag;
                take(c);
            }
            break;
        case State::Declaration: {
            opening += c;
            constexpr std::u16string_view comment = u"!--", section = u"![CDATA[";
            run = 0;
            if (opening == comment)
                state = State::Comment;
            else if (opening == section)
                state = State::Section;
            else if (comment.substr(0, opening.size()) != opening && section.substr(0, opening.size()) != opening)
                state = State::Done;
            break;
        }
        case State::Comment: // up to "-->"
            endsAt(c, u'-', 2);
            break;
        case State::Section: // up to "]]>"
            endsAt(c, u']', 2);
            break;
        case State::Instruction: // up to "?>"
            endsAt(c, u'?', 1);
            break;
        case State::EndTag:
            if (c == u'>')
                state = State::Text;
            break;
        case State::StartTag:
            if (quote)
                inValue(c);
            else
                inTag(c);
            break;
        case State::Done:
            break;
        }
    }

    void inTag(XMLCh c)
    {
        if (c == u'"' || c == u'\'') {
            quote = c;
            valueLength = 0;
            inReference = false;
            afterSpace = true;
        } else if (c == u'=') {
            if (++attributes > limit)
                refuse(Refusal::Attributes);
            else if (isDeclaration() && ++declarations > declarationLimit)
                refuse(Refusal::Declarations);
            afterSpace = true;
        } else if (c == u'>') {
            state = State::Text;
        } else if (c == u'<') {
            state = State::Open;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            afterSpace = true;
        } else {
            // The attribute's name, as far as a declaration's shows.
            if (afterSpace) {
                nameLength = 0;
                afterSpace = false;
            }
            if (nameLength < std::size(name))
                name[nameLength] = c;
            ++nameLength;
        }
    }

    // "xmlns" or "xmlns:...", the names the scanner binds prefixes by.
    bool isDeclaration() const
    {
        const std::u16string_view head(name, std::min(nameLength, std::size(name)));
        return (nameLength == 5 && head == u"xmlns") || (nameLength > 6 && head == u"xmlns:");
    }

    void inValue(XMLCh c)
    {
        if (c == quote) {
            quote = 0;
            return;
        }
        std::size_t stored = 1;
        if (inReference) {
            stored = 0;
            if (c == u';') {
                inReference = false;
                // A character beyond the first plane is stored as two.
                if ((reference == Reference::Decimal || reference == Reference::Hex) && code > 0xFFFF
                    && code <= 0x10FFFF)
                    stored = 1;
            } else {
                referenceTakes(c);
            }
        } else if (c == u'&') {
            inReference = true;
            reference = Reference::Start;
            code = 0;
        }
        valueLength += stored;
        if (valueLength > valueLimit)
            refuse(Refusal::Value);
    }

    // The code point of a "#..." reference, read digit by digit: leading
    // zeros add nothing, and a value past the last plane stays past it.
    void referenceTakes(XMLCh c)
    {
        switch (reference) {
        case Reference::Start:
            reference = c == u'#' ? Reference::Number : Reference::Named;
            return;
        case Reference::Number:
            if (c == u'x') {
                reference = Reference::Hex;
                return;
            }
            reference = Reference::Decimal;
            break;
        case Reference::Decimal:
        case Reference::Hex:
            break;
        case Reference::Named:
            return;
        }
        const unsigned base = reference == Reference::Hex ? 16 : 10;
        unsigned digit = 16;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit >= base)
            reference = Reference::Named; // not a character the parser stores
        else
            code = std::min<unsigned long>(code * base + digit, 0x110000);
    }

    // A '>' after at least `needed` of `mark` in a row ends the construct.
    void endsAt(XMLCh c, XMLCh mark, std::size_t needed)
    {
        if (c == u'>' && run >= needed)
            state = State::Text;
        else
            run = c == mark ? run + 1 : 0;
    }

    void refuse(Refusal why)
    {
        refusal = why;
        state = State::Done;
    }

    const std::size_t limit;
    const std::size_t valueLimit;
    const std::size_t declarationLimit;
    State state = State::Text;
    Refusal refusal = Refusal::None;
    std::u16string opening;
    std::size_t run = 0;
    std::size_t attributes = 0;
    std::size_t declarations = 0;
    XMLCh name[6] = {};
    std::size_t nameLength = 0;
    bool afterSpace = false;
    XMLCh quote = 0;
    std::size_t valueLength = 0;
    bool inReference = false;
    Reference reference = Reference::Start;
    unsigned long code = 0;
};

} // namespace

// The DOM parser held to what a descriptor may be while it is read, so that
// the limits act before the document is built: no document type declaration
// (its entities multiply what is read, and its attribute defaults never meet
// the schema); no element nested deeper than maxDepth, none past the
// maxElements-th and none with more than maxAttributes attributes, each
// refused as the scanner reports it, before its attributes go into the
// document. Comments, CDATA sections, instructions and text count for nothing
// and make no node: only elements and attributes are read, and the validator
// checks the rest as it is scanned.
//
// The scanner stores all of a start tag's attributes before it reports the
// element, and its list of them grows by a fixed step, so one tag of a
// hundred thousand attributes costs it a second. So the attributes of every
// start tag, and the document's namespace declarations, are also counted
// before the first tag is read, in the very characters the parser reads: a
// second reader of the parser's own kind, made as the scanner makes its
// reader, reads the document, and is switched to the declared encoding and
// version exactly where and when the scanner's reader was (after the
// declaration's '>', once the scanner took the declared encoding).
class _DescriptorDOMParser : public xercesc::XercesDOMParser {
    // A count reader, made in the parser's block: it is ended, never freed.
    struct EndReader {
        void operator()(xercesc::XMLReader* reader) const { reader->~XMLReader(); }
    };
    using Reader = std::unique_ptr<xercesc::XMLReader, EndReader>;

public:
    explicit _DescriptorDOMParser(xercesc::MemoryManager* memoryManager_)
        : xercesc::XercesDOMParser(nullptr, memoryManager_, nullptr)
    {
        getScanner()->setDisallowDTD(true);
        setCreateCommentNodes(false);
    }

    ~_DescriptorDOMParser() override
    {
        pending.reset();
        getMemoryManager()->deallocate(readerBlock);
    }

    // Parses `source_`, counting the attributes of its start tags first.
    void parseSource(const xercesc::InputSource& source_)
    {
        source = &source_;
        try {
            parse(source_);
        } catch (...) {
            endCount();
            throw;
        }
        endCount();
    }

    void startDocument() override
    {
        depth = 0;
        elements = 0;
        pending.reset();
        counted = false;
        startAsVersion10();
        xercesc::XercesDOMParser::startDocument();
        if (!source)
            return;
        Reader reader = newReader();
        // A declaration may switch the reading to the encoding it names: its
        // count waits for the scanner to have read it.
        if (reader && opensWithDeclaration(*reader))
            pending = std::move(reader);
        else if (reader)
            countStartTags(*reader, false, nullptr, false);
    }

    void XMLDecl(const XMLCh* const version, const XMLCh* const encoding, const XMLCh* const standalone,
                 const XMLCh* const actualEncoding) override
    {
        xercesc::XercesDOMParser::XMLDecl(version, encoding, standalone, actualEncoding);
        // The scanner hands the declared name as the actual encoding only
        // when its reader took it.
        const bool switched = encoding && *encoding && actualEncoding == encoding;
        if (!source || (counted && !switched))
            return;
        Reader reader = pending ? std::move(pending) : newReader();
        if (reader)
            countStartTags(*reader, true, switched ? encoding : nullptr,
                           version && std::u16string_view(version) == u"1.1");
    }

    void startElement(const xercesc::XMLElementDecl& element, const unsigned int uriId, const XMLCh* const prefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, const XMLSize_t count,
                      const bool isEmpty, const bool isRoot) override
    {
        // A declaration that the scanner did not report: read on as it did.
        if (pending) {
            const Reader reader = std::move(pending);
            countStartTags(*reader, false, nullptr, false);
        }
        // Fatal errors: with exit on the first one, the scan ends here.
        if (++depth > SchemaValidatingParser::maxDepth)
            getScanner()->emitError(xercesc::XMLErrs::XMLException_Fatal, u"elements are nested too deeply");
        if (++elements > SchemaValidatingParser::maxElements)
            getScanner()->emitError(xercesc::XMLErrs::XMLException_Fatal, tooManyElements);
        if (count > SchemaValidatingParser::maxAttributes)
            getScanner()->emitError(xercesc::XMLErrs::XMLException_Fatal, tooManyAttributes);
        xercesc::XercesDOMParser::startElement(element, uriId, prefix, attributes, count, isEmpty, isRoot);
        // An empty element has no end event.
        if (isEmpty)
            --depth;
    }

    void endElement(const xercesc::XMLElementDecl& element, const unsigned int uriId, const bool isRoot,
                    const XMLCh* const prefix) override
    {
        --depth;
        xercesc::XercesDOMParser::endElement(element, uriId, isRoot, prefix);
    }

    void docCharacters(const XMLCh* const, const XMLSize_t, const bool) override {}
    void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}
    void docPI(const XMLCh* const, const XMLCh* const) override {}

    static constexpr const XMLCh* tooManyElements = u"the descriptor has too many elements";
    static constexpr const XMLCh* tooManyAttributes = u"an element has too many attributes";

private:
    // The scanner and its reader manager keep the version of the last
    // document that declared one, and only a declaration changes it: a
    // document without one would be read as 1.1 after a 1.1 document. Each
    // starts as 1.0, its reader (made already, nothing read from it yet)
    // and the count's alike; its declaration sets it as it does alone.
    void startAsVersion10()
    {
        xercesc::XMLScanner* scanner = getScanner();
        scanner->*ScannerVersion::member = xercesc::XMLReader::XMLV1_0;
        auto* readers = const_cast<xercesc::ReaderMgr*>(scanner->getReaderMgr());
        if (readers->getCurrentReader())
            readers->setXMLVersion(xercesc::XMLReader::XMLV1_0);
    }

    // The scanner's version, which it keeps to itself.
    struct ScannerVersion : xercesc::XMLScanner {
        static constexpr xercesc::XMLReader::XMLVersion xercesc::XMLScanner::*member = &ScannerVersion::fXMLVersion;
    };

    void endCount()
    {
        source = nullptr;
        pending.reset();
    }

    // A reader of the document made as the scanner's reader manager made the
    // scanner's own, with its settings; null when none can be made, and then the scanner could
    // not read the document either. A reader holds buffers of some hundred
    // kilobytes, which for a descriptor of a few hundred bytes cost more to
    // take and map afresh than to read: each document's count reader is made
    // in the one block the parser keeps for it.
    Reader newReader()
    {
        xercesc::XMLScanner* scanner = getScanner();
        if (!readerBlock)
            readerBlock = getMemoryManager()->allocate(sizeof(xercesc::XMLReader));
        xercesc::BinInputStream* stream = source->makeStream();
        if (!stream)
            return nullptr;
        // Every document starts as 1.0; a declaration sets the count's version.
        const auto version = xercesc::XMLReader::XMLV1_0;
        try {
            if (source->getEncoding())
                return Reader(new (readerBlock) xercesc::XMLReader(
                    source->getPublicId(), source->getSystemId(), stream, source->getEncoding(),
                    xercesc::XMLReader::RefFrom_NonLiteral, xercesc::XMLReader::Type_General,
                    xercesc::XMLReader::Source_External, false, scanner->getCalculateSrcOfs(),
                    scanner->getLowWaterMark(), version, getMemoryManager()));
            return Reader(new (readerBlock) xercesc::XMLReader(
                source->getPublicId(), source->getSystemId(), stream, xercesc::XMLReader::RefFrom_NonLiteral,
                xercesc::XMLReader::Type_General, xercesc::XMLReader::Source_External, false,
                scanner->getCalculateSrcOfs(), scanner->getLowWaterMark(), version, getMemoryManager()));
        } catch (const xercesc::OutOfMemoryException&) {
            // As the reader manager does: the stream may be the reader's already.
            throw;
        } catch (const xercesc::XMLException&) {
            delete stream;
            return nullptr;
        }
    }

    // What the scanner takes for an XML declaration at the document's start.
    static bool opensWithDeclaration(xercesc::XMLReader& reader)
    {
        for (const XMLCh* opening : {u"<?xml ", u"<?xml\t", u"<?xml\n", u"<?xml\r", u"<?XML ", u"<?XML\t",
                                     u"<?XML\n", u"<?XML\r"})
            if (reader.peekString(opening))
                return true;
        return false;
    }

    // Reads the document to its end with `reader`, counting the attributes of
    // its start tags and its namespace declarations, and refuses it where a
    // tag has too many or too long a value, or the document too many
    // declarations. After a declaration the reader takes the version and encoding
    // the scanner took, from the character after its '>'. Where the reader
    // cannot decode, the count ends quietly: the scanner's reader fails at
    // the same bytes and the parser reports it there, as its own error.
    void countStartTags(xercesc::XMLReader& reader, bool declaration, const XMLCh* encoding, bool version11)
    {
        counted = true;
        StartTagCount count(SchemaValidatingParser::maxAttributes, SchemaValidatingParser::maxAttributeValue,
                            SchemaValidatingParser::maxNamespaceDeclarations);
        bool within = true;
        try {
            XMLCh c = 0;
            if (declaration) {
                while (within && c != u'>' && reader.getNextChar(c))
                    within = count.feed(c);
                reader.setXMLVersion(version11 ? xercesc::XMLReader::XMLV1_1 : xercesc::XMLReader::XMLV1_0);
                if (encoding)
                    reader.setEncoding(encoding);
            }
            while (within && reader.getNextChar(c))
                within = count.feed(c);
        } catch (const xercesc::XMLException&) {
        }
        const XMLCh* reason = nullptr;
        switch (count.refused()) {
        case StartTagCount::Refusal::None:
            return;
        case StartTagCount::Refusal::Attributes:
            reason = tooManyAttributes;
            break;
        case StartTagCount::Refusal::Value:
            reason = u"an attribute value is too long";
            break;
        case StartTagCount::Refusal::Declarations:
            reason = u"the descriptor has too many namespace declarations";
            break;
        }
        getScanner()->emitError(xercesc::XMLErrs::XMLException_Fatal, reason);
    }

    const xercesc::InputSource* source = nullptr;
    // Where the count's reader is made, once for the parser's life.
    void* readerBlock = nullptr;
    // The reader of a document that opens with a declaration, until the
    // scanner has read the declaration.
    Reader pending;
    bool counted = false;
    std::size_t depth = 0;
    std::size_t elements = 0;
};

// Lets the parser read the one schema it was given and nothing else: every
// other DTD, entity or schema it asks for is refused and reported as an error,
// so a descriptor can neither reach the network nor bring its own schema.
class _SchemaOnlyResolver : public xercesc::XMLEntityResolver {
public:
    _SchemaOnlyResolver(DLLVector<WString>& errors_, xercesc::MemoryManager* memoryManager_)
        : errors(errors_), memoryManager(memoryManager_)
    {
    }

    void admit(const WString& location, const std::u16string& path)
    {
        schemaLocation = std::u16string(location.data(), location.size());
        schemaPath = path;
    }

    // The admitted schema; the caller owns the source.
    xercesc::InputSource* schemaSource()
    {
        return new xercesc::LocalFileInputSource(schemaPath.c_str(), memoryManager);
    }

    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override
    {
        const XMLCh* systemId = resource->getSystemId();
        if (resource->getResourceIdentifierType() == xercesc::XMLResourceIdentifier::SchemaGrammar
            && !schemaLocation.empty() && systemId && schemaLocation == systemId)
            return schemaSource();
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

// Each block carries its links, so that the manager can free what is left.
struct alignas(std::max_align_t) _MemoryManager::Block {
    Block* previous;
    Block* next;
    unsigned long long serial;
};

_MemoryManager::~_MemoryManager()
{
    while (first) {
        Block* block = first;
        first = block->next;
        win::CoTaskMemFree(block);
    }
    live = 0;
    win::CoTaskMemFree(reserve);
    reserve = nullptr;
}

xercesc::MemoryManager* _MemoryManager::getExceptionMemoryManager()
{
    return &exceptionMemoryManager();
}

void _MemoryManager::takeReserve()
{
    if (reserve)
        return;
    reserve = static_cast<char*>(win::CoTaskMemAlloc(reserveBytes));
    if (!reserve)
        throw std::bad_alloc();
}

void* _MemoryManager::fromReserve(std::size_t size) noexcept
{
    constexpr std::size_t alignment = alignof(std::max_align_t);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (!reserve || rounded < size || rounded > reserveBytes - reserveUsed)
        return nullptr;
    void* block = reserve + reserveUsed;
    reserveUsed += rounded;
    return block;
}

bool _MemoryManager::inReserve(const void* p) const noexcept
{
    const auto* c = static_cast<const char*>(p);
    return reserve && c >= reserve && c < reserve + reserveBytes;
}

void* _MemoryManager::allocate(XMLSize_t size)
{
    Block* block = nullptr;
    if (size <= static_cast<XMLSize_t>(-1) - sizeof(Block))
        block = static_cast<Block*>(win::CoTaskMemAlloc(sizeof(Block) + size));
    if (!block) {
        if (void* spare = fromReserve(size))
            return spare;
        throw xercesc::OutOfMemoryException();
    }
    block->previous = nullptr;
    block->serial = nextSerial++;
    block->next = first;
    if (first)
        first->previous = block;
    first = block;
    ++live;
    return block + 1;
}

void _MemoryManager::deallocate(void* p)
{
    // The reserve goes as a whole with the manager.
    if (!p || inReserve(p))
        return;
    Block* block = static_cast<Block*>(p) - 1;
    if (block->previous)
        block->previous->next = block->next;
    else
        first = block->next;
    if (block->next)
        block->next->previous = block->previous;
    --live;
    win::CoTaskMemFree(block);
}

void _MemoryManager::releaseSince(unsigned long long since) noexcept
{
    // The newest blocks lead the list.
    while (first && first->serial >= since) {
        Block* block = first;
        first = block->next;
        if (first)
            first->previous = nullptr;
        --live;
        win::CoTaskMemFree(block);
    }
}

SchemaValidatingParser::SchemaValidatingParser()
    : parser(nullptr), errorHandler(nullptr), memoryManager(nullptr), resolver(nullptr), securityManager(nullptr),
      initialized(false)
{
    errorHandler = new XsdErrorHandler(errors, warnings);
    try {
        memoryManager = new _MemoryManager;
        resolver = new _SchemaOnlyResolver(errors, memoryManager);
    } catch (...) {
        delete memoryManager;
        delete errorHandler;
        throw;
    }
}

SchemaValidatingParser::~SchemaValidatingParser()
{
    // The parser owns the document; both go before Xerces-C is terminated.
    discardParser();
    delete securityManager;
    delete resolver;
    if (initialized) {
        try {
            xercesc::XMLPlatformUtils::Terminate();
        } catch (...) {
        }
    }
    delete errorHandler;
    // Xerces-C's static data is gone unless the platform is still held on
    // this manager (a start that failed): then the manager must stay.
    if (xercesc::XMLPlatformUtils::fgMemoryManager != memoryManager)
        delete memoryManager;
}

void SchemaValidatingParser::initialize()
{
    if (!initialized) {
        memoryManager->takeReserve();
        // Xerces-C counts itself started before it is: a start that throws
        // cannot be terminated, and is not.
        xercesc::XMLPlatformUtils::Initialize("en_US", nullptr, &panicHandler, memoryManager);
        initialized = true;
        throwIfMemoryRanShort();
    }
    if (!securityManager) {
        securityManager = new xercesc::SecurityManager;
        // A descriptor is a few lines: anything near this is an attack, and
        // every expansion costs a reader with buffers of its own.
        securityManager->setEntityExpansionLimit(100);
    }
    parser = new _DescriptorDOMParser(memoryManager);
    parser->setDoNamespaces(true);
    parser->setDoSchema(true);
    parser->setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser->setErrorHandler(errorHandler);
    // The first error refuses the descriptor: nothing is gained by reading on.
    parser->setExitOnFirstFatalError(true);
    parser->setValidationConstraintFatal(true);
    // Only the schema given here is loaded, never one the document names, and
    // nothing is fetched that the resolver did not hand over.
    parser->setLoadSchema(false);
    parser->setDisableDefaultEntityResolution(true);
    parser->setXMLEntityResolver(resolver);
    parser->setSecurityManager(securityManager);
    parser->useCachedGrammarInParse(true);
    parser->cacheGrammarFromParse(false);
}

void SchemaValidatingParser::discardParser() noexcept
{
    delete parser;
    parser = nullptr;
    cachedSchema.clear();
    cachedSchemaBytes.clear();
}

bool SchemaValidatingParser::readDescriptor(const WString& file, std::string& bytes)
{
    switch (readRegularFile(file, maxDescriptorBytes, bytes)) {
    case FileRead::Done:
        return true;
    case FileRead::CannotOpen:
        errors.push_back(WString(u"the descriptor cannot be opened"));
        break;
    case FileRead::NotRegular:
        errors.push_back(WString(u"the descriptor is not a regular file"));
        break;
    case FileRead::TooLarge:
        errors.push_back(WString(u"the descriptor is larger than 1 MiB"));
        break;
    case FileRead::ReadFailed:
        errors.push_back(WString(u"the descriptor cannot be read"));
        break;
    }
    return false;
}

bool SchemaValidatingParser::loadSchema(const WString& location, const WString& file, const std::u16string& path)
{
    resolver->admit(location, path);
    if (cachedSchema == path)
        return true;
    // Every plug-in folder names the shared schema by a path of its own: a
    // file with the bytes of the loaded one gives the same grammar.
    std::string bytes;
    const bool read = readRegularFile(file, maxDescriptorBytes, bytes) == FileRead::Done;
    if (read && !cachedSchemaBytes.empty() && bytes == cachedSchemaBytes) {
        cachedSchema = path;
        return true;
    }
    parser->resetCachedGrammarPool();
    cachedSchema.clear();
    cachedSchemaBytes.clear();
    // The grammar is made from the very bytes it is later matched by.
    xercesc::InputSource* source =
        read ? new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                              path.c_str(), false, memoryManager)
             : resolver->schemaSource();
    xercesc::Grammar* grammar = nullptr;
    try {
        grammar = parser->loadGrammar(*source, xercesc::Grammar::SchemaGrammarType, true);
    } catch (...) {
        delete source;
        throw;
    }
    delete source;
    throwIfMemoryRanShort();
    if (!grammar || !errors.empty()) {
        parser->resetCachedGrammarPool();
        if (errors.empty())
            errors.push_back(WString(u"the schema cannot be loaded"));
        return false;
    }
    cachedSchema = path;
    if (read)
        cachedSchemaBytes = std::move(bytes);
    return true;
}

xercesc::DOMElement* SchemaValidatingParser::parseBytes(const std::string& bytes, const WString& file,
                                                        const WString& schemaLocation)
{
    // The descriptor is read already: its path only names it.
    std::u16string systemId;
    if (!nativePathAsGiven(file, systemId)) {
        errors.push_back(WString(u"the descriptor's path is not valid UTF-8"));
        return nullptr;
    }
    if (!parser)
        initialize();

    if (!schemaLocation.empty()) {
        std::u16string path;
        const WString schemaFile = schemaPath(file, schemaLocation);
        // Every folder names the one schema beside the folders: it is looked up once.
        if (!cachedSchema.empty() && schemaFile == cachedSchemaFile) {
            path = cachedSchema;
        } else if (!nativePath(schemaFile, path)) {
            errors.push_back(WString(u"the schema's path is not valid UTF-8"));
            return nullptr;
        }
        if (!loadSchema(schemaLocation, schemaFile, path))
            return nullptr;
        cachedSchemaFile = schemaFile;
        parser->setExternalNoNamespaceSchemaLocation(schemaLocation.data());
    } else {
        if (!cachedSchema.empty()) {
            parser->resetCachedGrammarPool();
            cachedSchema.clear();
            cachedSchemaBytes.clear();
        }
        resolver->admit(WString(), std::u16string());
        parser->setExternalNoNamespaceSchemaLocation(static_cast<const XMLCh*>(nullptr));
    }

    // The descriptor's own path as system id, so relative locations resolve
    // as they would for the file. Its readers read the bytes in place.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      systemId.c_str(), false, memoryManager);
    source.setCopyBufToStream(false);
    parser->parseSource(source);
    throwIfMemoryRanShort();

    if (!errors.empty())
        return nullptr;
    xercesc::DOMDocument* document = parser->getDocument();
    return document ? document->getDocumentElement() : nullptr;
}

namespace {

// Xerces-C leaves in the exception manager what it took for an exception it
// could not finish making when memory ran out, and nothing else holds it once
// no exception of it is in flight: a read that fails returns those blocks as
// it ends, instead of keeping them until the library unloads.
class ExceptionLeftovers {
public:
    ExceptionLeftovers() : since(exceptionMemoryManager().mark()), pending(std::uncaught_exceptions()) {}
    ~ExceptionLeftovers()
    {
        if (std::uncaught_exceptions() > pending)
            exceptionMemoryManager().releaseSince(since);
    }
    ExceptionLeftovers(const ExceptionLeftovers&) = delete;
    ExceptionLeftovers& operator=(const ExceptionLeftovers&) = delete;

private:
    const unsigned long long since;
    const int pending;
};

} // namespace

xercesc::DOMElement* SchemaValidatingParser::parse(const WString& file, const WString& schemaLocation)
{
    const ExceptionLeftovers leftovers;
    errorHandler->resetErrors();
    std::string bytes;
    if (!readDescriptor(file, bytes))
        return nullptr;

    // After a throw the parser's state is not to be trusted: it goes first.
    try {
        return parseBytes(bytes, file, schemaLocation);
    } catch (const xercesc::OutOfMemoryException&) {
        discardParser();
        throw std::bad_alloc();
    } catch (const xercesc::XMLException& exception) {
        discardParser();
        refuse(exception.getMessage());
    } catch (const xercesc::DOMException& exception) {
        discardParser();
        refuse(exception.getMessage());
    } catch (const xercesc::SAXException& exception) {
        discardParser();
        refuse(exception.getMessage());
    } catch (const XercesPanic&) {
        discardParser();
        refuse(u"the XML platform failed");
    }
    return nullptr;
}

void SchemaValidatingParser::discardDocument()
{
    if (parser)
        parser->resetDocumentPool();
}

void SchemaValidatingParser::throwIfMemoryRanShort() const
{
    if (memoryManager->ranShort())
        throw std::bad_alloc();
}

void SchemaValidatingParser::refuse(const XMLCh* reason)
{
    errors.push_back(WString(reason && *reason ? reason : u"the XML parser failed"));
}

} // namespace vq::variable::dialog
