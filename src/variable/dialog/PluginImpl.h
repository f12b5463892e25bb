#pragma once
// The plug-in's registry of objects by interface number and the reading of
// its descriptor; the concrete plug-in adds how objects are made.
#include <exception>

#include "variable/dialog/Plugin.h"
#include "vq/qel/DLLAlloced.h"
#include "vq/qel/DLLVector.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/WString.h"

namespace vq::variable::dialog {

class SchemaValidatingParser;

class PluginImpl : public vq::qel::RefCountedImplementation<Plugin, vq::qel::RefCountedThreadSafePolicy> {
public:
    // The descriptor cannot be used.
    class VQ_SHARED UnableToLoad : public std::exception {
    public:
        UnableToLoad() noexcept = default;
        UnableToLoad(const UnableToLoad&) noexcept = default;
        ~UnableToLoad() override;
    };

    // The wrappers of one interface number, in registration order; each
    // listed wrapper carries one count that belongs to the entry.
    struct InterfaceEntry : vq::qel::DLLAlloced {
        explicit InterfaceEntry(vq::qel::int32 number) : interfaceId(number) {}
        ~InterfaceEntry();
        InterfaceEntry(const InterfaceEntry&) = delete;
        InterfaceEntry& operator=(const InterfaceEntry&) = delete;

        vq::qel::int32 interfaceId;
        vq::qel::DLLVector<PluginInterface*> interfaces;
    };

    const vq::qel::WChar* getId() const override;
    vq::qel::int32 isZVPlugin() const override;
    const vq::qel::WChar* getPath() const override;
    const vq::qel::DLLVector<PluginInterface*>& getInterfaces(const vq::qel::WChar* iid) const override;

    // Makes the object that a descriptor element asks for; null when the
    // library has nothing for it. The caller takes the first reference.
    virtual vq::qel::IRefCounted* createInterface(const vq::qel::WChar* lib, const vq::qel::WChar* iid,
                                                  const vq::qel::WChar* cls) = 0;

    // Reads the folder's descriptor into the plug-in; throws UnableToLoad when
    // the descriptor cannot be used, std::bad_alloc when memory runs out.
    void load(const vq::qel::WChar* folder);
    // The same with a parser that serves a whole discovery.
    void load(const vq::qel::WChar* folder, SchemaValidatingParser& parser);
    // Registers a wrapper under its interfaceId and takes the registry's count
    // on it. On an exception the wrapper is not registered and its count unchanged.
    void addInterface(PluginInterface* wrapper);

    // The entries in the order each number was first registered (inspection).
    const vq::qel::DLLVector<InterfaceEntry*>& entries() const { return interfaces; }

protected:
    PluginImpl();
    ~PluginImpl() override;

    vq::qel::WString id;
    vq::qel::int32 zvPlugin;
    vq::qel::WString path;
    vq::qel::DLLVector<InterfaceEntry*> interfaces;
};

} // namespace vq::variable::dialog
