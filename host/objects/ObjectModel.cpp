#include "objects/ObjectModel.h"

#include "objects/Text.h"
#include "win/memory.h"

namespace tsvhost {

namespace {
const char kLockKind[] = "HostNameLockService";
const char kProviderKind[] = "HostServiceProvider";
const char kItemKind[] = "HostItem";

// The count after a release; an over-release reports 0 without deleting.
win::ULONG counted(int value) { return value < 0 ? 0 : static_cast<win::ULONG>(value); }

// QueryInterface of an object that answers for IUnknown and, when `own` is
// given, for that interface id too; `self` is the pointer handed out.
template <class Object>
win::HRESULT answerQuery(Object* object, win::IUnknown* self, win::REFIID iid, const win::IID* own, void** out)
{
    // *out is cleared before the id check, so a refused query leaves null rather than a stale
    // pointer.
    if (!out)
        return win::E_POINTER;
    *out = nullptr;
    // The provider and the item pass a null own, so they answer for IUnknown alone.
    if (iid != kIID_IUnknown && !(own && iid == *own))
        return win::E_NOINTERFACE;
    object->AddRef();
    *out = self;
    return win::S_OK;
}
} // namespace

NameLockServiceImpl::NameLockServiceImpl(int locked) : refs_(kLockKind, 1), locked_(locked)
{
    Census::made(kLockKind);
}

NameLockServiceImpl::~NameLockServiceImpl() { Census::destroyed(kLockKind); }

win::HRESULT NameLockServiceImpl::QueryInterface(win::REFIID iid, void** object)
{
    // Both IUnknown and IID_HostNameLockService hand out the same HostNameLockService base
    // pointer.
    return answerQuery(this, static_cast<vq::variable::HostNameLockService*>(this), iid,
                       &vq::variable::IID_HostNameLockService, object);
}

win::ULONG NameLockServiceImpl::AddRef() { return counted(refs_.increment()); }

win::ULONG NameLockServiceImpl::Release()
{
    // The count is kept in a local, so the value returned after delete this touches no member.
    const int left = refs_.decrement();
    if (left == 0)
        delete this;
    return counted(left);
}

// The provider takes its own reference to the service, so the creator may release its reference
// right after construction.
ServiceProviderImpl::ServiceProviderImpl(NameLockServiceImpl* service) : refs_(kProviderKind, 1), service_(service)
{
    if (service_)
        service_->AddRef();
    Census::made(kProviderKind);
}

ServiceProviderImpl::~ServiceProviderImpl()
{
    if (service_)
        service_->Release();
    Census::destroyed(kProviderKind);
}

win::HRESULT ServiceProviderImpl::QueryInterface(win::REFIID iid, void** object)
{
    return answerQuery(this, static_cast<win::IUnknown*>(this), iid, nullptr, object);
}

win::ULONG ServiceProviderImpl::AddRef() { return counted(refs_.increment()); }

win::ULONG ServiceProviderImpl::Release()
{
    const int left = refs_.decrement();
    if (left == 0)
        delete this;
    return counted(left);
}

win::HRESULT ServiceProviderImpl::getService(const vq::qel::zt::HostServiceDescriptor* descriptor,
                                             win::IUnknown** out)
{
    // Calls with a null out or descriptor are counted too. Any non-null descriptor gets the same
    // service, because its contents are never read. The caller receives a new reference and must
    // release it.
    ++requests_;
    if (!out)
        return win::E_POINTER;
    *out = nullptr;
    if (!descriptor || !service_)
        return win::E_NOINTERFACE;
    service_->AddRef();
    *out = service_;
    return win::S_OK;
}

HostItemImpl::HostItemImpl(const QString& name, HostItemImpl* parent, ServiceProviderImpl* provider)
    : refs_(kItemKind, 1), name_(name), parent_(parent), provider_(provider)
{
    if (parent_)
        parent_->AddRef();
    if (provider_)
        provider_->AddRef();
    Census::made(kItemKind);
}

HostItemImpl::~HostItemImpl()
{
    // The provider is released before the parent. Releasing the parent can delete ancestors up the
    // chain whose last reference was this item.
    if (provider_)
        provider_->Release();
    if (parent_)
        parent_->Release();
    Census::destroyed(kItemKind);
}

win::HRESULT HostItemImpl::QueryInterface(win::REFIID iid, void** object)
{
    return answerQuery(this, static_cast<win::IUnknown*>(this), iid, nullptr, object);
}

win::ULONG HostItemImpl::AddRef() { return counted(refs_.increment()); }

win::ULONG HostItemImpl::Release()
{
    const int left = refs_.decrement();
    if (left == 0)
        delete this;
    return counted(left);
}

win::HRESULT HostItemImpl::getServiceProvider(vq::variable::HostServiceProvider** out)
{
    if (!out)
        return win::E_POINTER;
    *out = provider_;
    if (!provider_)
        return win::E_NOINTERFACE;
    provider_->AddRef();
    return win::S_OK;
}

win::HRESULT HostItemImpl::describe(vq::qel::zt::HostServiceDescriptor* descriptor)
{
    ++describeCalls_;
    if (!descriptor)
        return win::E_POINTER;
    // value1 is set to 1 on every successful call. With fillsParts_ set, the call also allocates a
    // BSTR copy of the name and 16 bytes of task memory, which the caller frees with SysFreeString
    // and CoTaskMemFree.
    descriptor->value1 = 1;
    if (fillsParts_) {
        const vq::qel::WString text = toW(name_);
        descriptor->text = win::SysAllocString(text.data());
        descriptor->taskMemory = win::CoTaskMemAlloc(16);
    }
    return win::S_OK;
}

win::HRESULT HostItemImpl::getParent(vq::variable::HostItem** out)
{
    ++parentRequests_;
    if (!out)
        return win::E_POINTER;
    *out = parent_;
    if (parent_)
        parent_->AddRef();
    return win::S_OK;
}

} // namespace tsvhost
