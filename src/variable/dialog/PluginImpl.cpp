#include "variable/dialog/PluginImpl.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <new>
#include <vector>

#include "variable/dialog/InterfaceId.h"
#include "variable/dialog/PluginInterface.h"
#include "variable/dialog/SchemaValidatingParser.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/osdep/path.h"

namespace vq::variable::dialog {

using vq::qel::int32;
using vq::qel::WChar;
using vq::qel::WString;

PluginImpl::UnableToLoad::~UnableToLoad() = default;

PluginImpl::InterfaceEntry::~InterfaceEntry()
{
    // Each listed wrapper loses the entry's count; the last count deletes it.
    for (PluginInterface* wrapper : interfaces)
        if (wrapper->count.decrement() == 0)
            delete wrapper;
}

PluginImpl::PluginImpl() : zvPlugin(0) {}

PluginImpl::~PluginImpl()
{
    // Entries in order, each releasing its wrappers in order.
    for (InterfaceEntry* entry : interfaces)
        delete entry;
}

const WChar* PluginImpl::getId() const
{
    return id.data();
}

int32 PluginImpl::isZVPlugin() const
{
    return zvPlugin;
}

const WChar* PluginImpl::getPath() const
{
    return path.data();
}

const vq::qel::DLLVector<PluginInterface*>& PluginImpl::getInterfaces(const WChar* iid) const
{
    const int32 number = interfaceIdNumber(iid);
    if (number == UnknownInterfaceNumber)
        throw Plugin::InvalidInterfaceId();
    for (const InterfaceEntry* entry : interfaces)
        if (entry->interfaceId == number)
            return entry->interfaces;
    throw Plugin::InterfaceNotFound();
}

void PluginImpl::addInterface(PluginInterface* wrapper)
{
    for (InterfaceEntry* entry : interfaces) {
        if (entry->interfaceId == wrapper->interfaceId) {
            entry->interfaces.push_back(wrapper);
            wrapper->count.increment();
            return;
        }
    }
    // A new entry is listed only with its first wrapper in it, so no entry is
    // ever empty, and the count is taken only once the wrapper is registered.
    InterfaceEntry* entry = new InterfaceEntry(wrapper->interfaceId);
    try {
        entry->interfaces.push_back(wrapper);
        interfaces.push_back(entry);
    } catch (...) {
        entry->interfaces.clear();
        delete entry;
        throw;
    }
    wrapper->count.increment();
}

namespace {

// What one usable "vdlg-iface" element asks for, beside the root's "lib".
struct ElementRequest {
    WString iid, cls;
};

} // namespace

void PluginImpl::load(const WChar* folder)
{
    SchemaValidatingParser parser;
    load(folder, parser);
}

void PluginImpl::load(const WChar* folder, SchemaValidatingParser& parser)
{
    path.assign(folder);

    const WString file = vq::qel::osdep::path::join(path, WString(zvPlugin ? u"pluginzv.xml" : u"plugin.xml"));
    const WString schemaLocation(zvPlugin ? u"../pluginzv.xsd" : u"../plugin.xsd");

    // The document is read to the end before any library code runs, so that
    // whatever the XML library throws is told apart from the plug-in's own.
    std::vector<ElementRequest> requests;
    // The root's "lib", whatever an element says: one text for all of them.
    WString lib;
    try {
        const xercesc::DOMElement* root = parser.parse(file, schemaLocation);
        if (!root)
            throw UnableToLoad();

        id.assign(root->getAttribute(u"id"));
        if (id.empty())
            throw UnableToLoad();
        lib.assign(root->getAttribute(u"lib"));

        const xercesc::DOMNodeList* elements = root->getElementsByTagName(u"vdlg-iface");
        const XMLSize_t elementCount = elements->getLength();
        for (XMLSize_t i = 0; i < elementCount; ++i) {
            const auto* element = static_cast<const xercesc::DOMElement*>(elements->item(i));
            const XMLCh* iid = element->getAttribute(u"iid");
            if (xercesc::XMLString::equals(iid, u""))
                continue;
            requests.push_back({WString(iid), WString(element->getAttribute(u"class"))});
        }
        parser.throwIfMemoryRanShort();
        // What was needed is copied; the document goes as with a holder of its own.
        parser.discardDocument();
    } catch (const xercesc::OutOfMemoryException&) {
        throw std::bad_alloc();
    } catch (const xercesc::DOMException&) {
        throw UnableToLoad();
    } catch (const xercesc::XMLException&) {
        throw UnableToLoad();
    }

    for (const ElementRequest& request : requests) {
        vq::qel::IRefCounted* object = createInterface(lib.data(), request.iid.data(), request.cls.data());
        if (!object)
            continue;
        // Holds the object while its wrapper is made, so an object handed over
        // with count 0 is deleted, not leaked, when that fails.
        const vq::qel::RefPointer<vq::qel::IRefCounted> guard(object);
        auto* wrapper = new PluginInterface(object, interfaceIdNumber(request.iid.data()));
        try {
            addInterface(wrapper);
        } catch (...) {
            delete wrapper;
            throw;
        }
    }
}

} // namespace vq::variable::dialog
