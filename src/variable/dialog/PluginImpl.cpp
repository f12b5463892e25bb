#include "variable/dialog/PluginImpl.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/util/XMLString.hpp>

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

void PluginImpl::load(const WChar* folder)
{
    path.assign(folder);

    SchemaValidatingParser parser;
    const WString file = vq::qel::osdep::path::join(path, WString(zvPlugin ? u"pluginzv.xml" : u"plugin.xml"));
    const WString schemaLocation(zvPlugin ? u"../pluginzv.xsd" : u"../plugin.xsd");

    const xercesc::DOMElement* root = parser.parse(file, schemaLocation);
    if (!root)
        throw UnableToLoad();

    id.assign(root->getAttribute(u"id"));
    if (id.empty())
        throw UnableToLoad();

    const xercesc::DOMNodeList* elements = root->getElementsByTagName(u"vdlg-iface");
    const XMLSize_t elementCount = elements->getLength();
    for (XMLSize_t i = 0; i < elementCount; ++i) {
        const auto* element = static_cast<const xercesc::DOMElement*>(elements->item(i));
        const XMLCh* iid = element->getAttribute(u"iid");
        if (xercesc::XMLString::equals(iid, u""))
            continue;
        const XMLCh* cls = element->getAttribute(u"class");
        // The root's "lib", whatever the element says.
        const XMLCh* lib = root->getAttribute(u"lib");

        vq::qel::IRefCounted* object = createInterface(lib, iid, cls);
        if (!object)
            continue;
        // Holds the object while its wrapper is made, so an object handed over
        // with count 0 is deleted, not leaked, when that fails.
        const vq::qel::RefPointer<vq::qel::IRefCounted> guard(object);
        auto* wrapper = new PluginInterface(object, interfaceIdNumber(iid));
        try {
            addInterface(wrapper);
        } catch (...) {
            delete wrapper;
            throw;
        }
    }
}

} // namespace vq::variable::dialog
