#pragma once
// Items of the stand-in host's object model, their service providers and the
// name-lock service, all COM objects whose creator holds the first reference.
#include <QString>

#include "objects/Census.h"
#include "variable/HostNameLockService.h"
#include "vq/qel/zt/HostItem.h"

namespace tsvhost {

// {00000000-0000-0000-C000-000000000046}
inline constexpr win::IID kIID_IUnknown = {0x00000000u, 0x0000u, 0x0000u,
                                           {0xC0u, 0x00u, 0x00u, 0x00u, 0x00u, 0x00u, 0x00u, 0x46u}};

class NameLockServiceImpl final : public vq::variable::HostNameLockService {
public:
    // One reference for the caller.
    explicit NameLockServiceImpl(int locked);
    win::HRESULT QueryInterface(win::REFIID iid, void** object) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;
    int isNameLocked() override { return locked_; }
    void setLocked(int locked) { locked_ = locked; }

private:
    ~NameLockServiceImpl();
    RefCount refs_;
    int locked_;
};

class ServiceProviderImpl final : public vq::variable::HostServiceProvider {
public:
    // One reference for the caller; `service` may be null (no service offered).
    explicit ServiceProviderImpl(NameLockServiceImpl* service);
    win::HRESULT QueryInterface(win::REFIID iid, void** object) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;
    win::HRESULT getService(const vq::qel::zt::HostServiceDescriptor* descriptor,
                            win::IUnknown** out) override;
    int serviceRequests() const { return requests_; }

private:
    ~ServiceProviderImpl();
    RefCount refs_;
    NameLockServiceImpl* service_;
    int requests_ = 0;
};

class HostItemImpl final : public vq::variable::HostItem {
public:
    // One reference for the caller; parent and provider may be null, and the
    // item keeps a reference to each.
    HostItemImpl(const QString& name, HostItemImpl* parent, ServiceProviderImpl* provider);
    win::HRESULT QueryInterface(win::REFIID iid, void** object) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;
    win::HRESULT getServiceProvider(vq::variable::HostServiceProvider** out) override;
    win::HRESULT describe(vq::qel::zt::HostServiceDescriptor* descriptor) override;
    win::HRESULT getParent(vq::variable::HostItem** out) override;

    const QString& name() const { return name_; }
    // describe also leaves a text and a block of task memory for the caller to free.
    void setDescribeFillsParts(bool fills) { fillsParts_ = fills; }
    int describeCalls() const { return describeCalls_; }
    int parentRequests() const { return parentRequests_; }

private:
    ~HostItemImpl();
    RefCount refs_;
    QString name_;
    HostItemImpl* parent_;
    ServiceProviderImpl* provider_;
    bool fillsParts_ = false;
    int describeCalls_ = 0;
    int parentRequests_ = 0;
};

} // namespace tsvhost
