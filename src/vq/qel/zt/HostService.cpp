#include "vq/qel/zt/HostService.h"

#include "win/memory.h"

#include <unordered_set>
#include <vector>

namespace vq::qel::zt {

using vq::variable::HostItem;
using vq::variable::HostServiceProvider;

void HostServiceDescriptor::reset() noexcept
{
    if (text)
        win::SysFreeString(text);
    if (taskMemory)
        win::CoTaskMemFree(taskMemory);
    size = 72;
    text = nullptr;
    guid1 = win::GUID{};
    value1 = 0;
    guid2 = win::GUID{};
    taskMemory = nullptr;
    value2 = 0;
}

namespace {

// Releases a COM reference when the scope ends.
template <class T>
struct Released {
    T* object = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released()
    {
        if (object)
            object->Release();
    }
};

} // namespace

win::HRESULT queryHostService(const win::IID& iid, HostItem* item, void** out)
{
    if (!item || !out || *out)
        return win::E_INVALIDARG;
    HostServiceDescriptor descriptor; // its parts are freed on every way out
    item->describe(&descriptor);
    Released<HostServiceProvider> provider;
    const win::HRESULT hr = item->getServiceProvider(&provider.object);
    if (win::FAILED(hr))
        return hr;
    return queryServiceFromProvider(iid, provider.object, &descriptor, out);
}

win::HRESULT queryServiceFromProvider(const win::IID& iid, HostServiceProvider* provider,
                                      const HostServiceDescriptor* descriptor, void** out)
{
    if (!provider || !out || *out)
        return win::E_INVALIDARG;
    Released<win::IUnknown> service;
    const win::HRESULT hr = provider->getService(descriptor, &service.object);
    if (win::FAILED(hr))
        return hr;
    if (!service.object)
        return win::E_POINTER;
    return service.object->QueryInterface(iid, out);
}

win::HRESULT findServiceUp(const win::IID& iid, HostItem* item, void** out)
{
    if (!item || !out || *out)
        return win::E_INVALIDARG;

    // The parents walked so far, each with the reference getParent gave; they
    // are released, the nearest last, when the walk ends.
    struct Parents {
        std::vector<HostItem*> held;
        ~Parents()
        {
            for (auto it = held.rbegin(); it != held.rend(); ++it)
                (*it)->Release();
        }
    } parents;
    std::unordered_set<HostItem*> visited{item};

    HostItem* current = item;
    for (;;) {
        queryHostService(iid, current, out);
        if (*out)
            return win::S_OK;
        if (parents.held.size() == parents.held.capacity()) // so that holding the parent cannot fail
            parents.held.reserve(parents.held.capacity() * 2 + 16);
        HostItem* parent = nullptr;
        current->getParent(&parent);
        if (!parent)
            return win::E_INVALIDARG;
        parents.held.push_back(parent);
        if (!visited.insert(parent).second)
            return win::E_INVALIDARG; // a cycle: the hierarchy has no top
        current = parent;
    }
}

} // namespace vq::qel::zt
