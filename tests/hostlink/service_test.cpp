// The host object-model service query and the upward search for the name-lock
// service, with fake host items that count their references.
#include "variable/HostNameLockService.h"
#include "vq/qel/zt/HostService.h"
#include "win/memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace vq::qel::zt;
using vq::variable::HostItem;
using vq::variable::HostNameLockService;
using vq::variable::HostServiceProvider;
using vq::variable::IID_HostNameLockService;

namespace {

// An interface id that FakeService answers besides the name-lock one; tests use it to ask the
// search for an id other than IID_HostNameLockService.
constexpr win::IID kIUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Counts references; never deletes (the fixture owns every fake).
template <class Interface>
class Counted : public Interface {
public:
    win::ULONG AddRef() override { return ++refs; }
    win::ULONG Release() override
    {
        // A release at zero fails the test but still decrements, and the unsigned count wraps.
        // TearDown's refs == 0 check then fails as well.
        if (refs == 0)
            ADD_FAILURE() << "released once too often";
        return --refs;
    }
    win::ULONG refs = 0;
};

// Answers its own interface id and kIUnknown, each with a new reference; any other id gets null
// and E_NOINTERFACE. This lets a search for another id find no service.
class FakeService final : public Counted<HostNameLockService> {
public:
    win::HRESULT QueryInterface(const win::IID& iid, void** out) override
    {
        if (iid == IID_HostNameLockService || iid == kIUnknown) {
            AddRef();
            *out = static_cast<HostNameLockService*>(this);
            return win::S_OK;
        }
        *out = nullptr;
        return win::E_NOINTERFACE;
    }
    // Always answers 1, which the model test checks through the found service.
    int isNameLocked() override { return 1; }
};

class FakeProvider final : public Counted<HostServiceProvider> {
public:
    win::HRESULT QueryInterface(const win::IID&, void** out) override
    {
        *out = nullptr;
        return win::E_NOINTERFACE;
    }
    // Counts each request and requires the descriptor to report 72 bytes. The service, if any, is
    // handed out with a new reference whatever `result` says; without a service, `*out` is not
    // written.
    win::HRESULT getService(const HostServiceDescriptor* descriptor, win::IUnknown** out) override
    {
        ++asked;
        EXPECT_EQ(descriptor->size, 72u);
        if (service) {
            service->AddRef();
            *out = service;
        }
        return result;
    }
    FakeService* service = nullptr; // handed out with the result below
    win::HRESULT result = win::E_NOINTERFACE;
    int asked = 0;
};

// A host item whose provider, parent and failure mode are set per test. The describe and getParent
// calls are counted so tests can check how far a search went.
class FakeItem final : public Counted<HostItem> {
public:
    win::HRESULT QueryInterface(const win::IID&, void** out) override
    {
        *out = nullptr;
        return win::E_NOINTERFACE;
    }
    // Throws when `throws` is set, answers E_NOINTERFACE when no provider is attached, and
    // otherwise hands the provider out with a new reference.
    win::HRESULT getServiceProvider(HostServiceProvider** out) override
    {
        if (throws)
            throw std::runtime_error("host failure");
        if (!provider)
            return win::E_NOINTERFACE;
        provider->AddRef();
        *out = provider;
        return win::S_OK;
    }
    win::HRESULT describe(HostServiceDescriptor* descriptor) override
    {
        ++described;
        // The host leaves a text and a block of task memory for the library to free.
        descriptor->text = win::SysAllocString(u"item");
        descriptor->taskMemory = win::CoTaskMemAlloc(16);
        descriptor->value1 = 3;
        return win::S_OK;
    }
    // Hands out the parent with a new reference. At the top of a chain it writes null and still
    // returns S_OK, so the search must stop on null rather than on a failure.
    win::HRESULT getParent(HostItem** out) override
    {
        ++parentAsked;
        if (parent)
            parent->AddRef();
        *out = parent;
        return win::S_OK;
    }
    FakeProvider* provider = nullptr;
    HostItem* parent = nullptr;
    bool throws = false;
    int described = 0;
    int parentAsked = 0;
};

class HostServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records the live BSTR and task-memory counts, so TearDown checks only what the test
        // itself allocated.
        bstrs = win::bstrLiveCount();
        blocks = win::taskMemLiveBlocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(win::bstrLiveCount(), bstrs) << "a descriptor text was not freed";
        EXPECT_EQ(win::taskMemLiveBlocks(), blocks) << "descriptor task memory was not freed";
        // Every fake must be back at zero references, so each reference the search takes must also
        // be released.
        for (auto& item : ownedItems)
            EXPECT_EQ(item->refs, 0u) << "an item reference was kept";
        for (auto& provider : providers)
            EXPECT_EQ(provider->refs, 0u) << "a provider reference was kept";
        EXPECT_EQ(service.refs, 0u) << "a service reference was kept";
    }

    // A chain item <- parent <- grandparent ..., `count` items long.
    std::vector<FakeItem*> chain(std::size_t count)
    {
        std::vector<FakeItem*> result;
        for (std::size_t i = 0; i < count; ++i) {
            ownedItems.push_back(std::make_unique<FakeItem>());
            result.push_back(ownedItems.back().get());
            if (i)
                result[i - 1]->parent = result[i];
        }
        return result;
    }
    // With offersService, the provider hands out `service` with S_OK; otherwise it hands out
    // nothing with `result`. Attaching a provider replaces the item's previous one.
    FakeProvider* providerFor(FakeItem* item, bool offersService, win::HRESULT result = win::S_OK)
    {
        providers.push_back(std::make_unique<FakeProvider>());
        FakeProvider* provider = providers.back().get();
        provider->service = offersService ? &service : nullptr;
        provider->result = offersService ? win::S_OK : result;
        item->provider = provider;
        return provider;
    }
    // The found pointer must be the service as HostNameLockService*. Releasing it gives back the
    // reference the search handed over, so TearDown sees zero.
    void releaseFound(void* found)
    {
        ASSERT_EQ(found, static_cast<HostNameLockService*>(&service));
        static_cast<HostNameLockService*>(found)->Release();
    }

    std::size_t bstrs = 0;
    std::size_t blocks = 0;
    std::vector<std::unique_ptr<FakeItem>> ownedItems;
    std::vector<std::unique_ptr<FakeProvider>> providers;
    FakeService service;
};

TEST_F(HostServiceTest, ServiceOnTheItemAsksNoParent)
{
    auto items = chain(2);
    providerFor(items[0], true);
    void* found = nullptr;
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, items[0], &found), win::S_OK);
    // Found on the first item after one describe, with no parent asked.
    EXPECT_EQ(items[0]->described, 1);
    EXPECT_EQ(items[0]->parentAsked, 0);
    releaseFound(found);
}

TEST_F(HostServiceTest, ServiceOnTheGrandparentReleasesBothParentsBeforeReturning)
{
    auto items = chain(3);
    providerFor(items[1], false); // a provider without the service
    providerFor(items[2], true);  // items[0] has no provider at all
    void* found = nullptr;
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, items[0], &found), win::S_OK);
    // items[0] and items[1] are each asked for their parent once, and items[2] is not, because the
    // service is found there. Both parents end with zero references, so each was released before
    // the search returned.
    EXPECT_EQ(items[0]->parentAsked, 1);
    EXPECT_EQ(items[1]->parentAsked, 1);
    EXPECT_EQ(items[2]->parentAsked, 0);
    EXPECT_EQ(items[1]->refs, 0u);
    EXPECT_EQ(items[2]->refs, 0u);
    // providers[0] belongs to items[1]; it was asked once and refused.
    EXPECT_EQ(providers[0]->asked, 1);
    releaseFound(found);
}

TEST_F(HostServiceTest, NoItemOfferingTheServiceGivesInvalidArgAndNothing)
{
    auto items = chain(3);
    providerFor(items[1], false);
    void* found = nullptr;
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, items[0], &found), win::E_INVALIDARG);
    EXPECT_EQ(found, nullptr);
    // The top item is asked for its parent, receives null, and the search ends with E_INVALIDARG.
    EXPECT_EQ(items[2]->parentAsked, 1);
}

TEST_F(HostServiceTest, BadArgumentsAreRefusedWithoutAHostCall)
{
    auto items = chain(1);
    providerFor(items[0], true);
    // A non-null pointer in `*out` is refused and left as it was, so callers must pass a pointer
    // to null. None of these calls reaches describe.
    void* preset = &service;
    void* found = nullptr;
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, nullptr, &found), win::E_INVALIDARG);
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, items[0], nullptr), win::E_INVALIDARG);
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, items[0], &preset), win::E_INVALIDARG);
    EXPECT_EQ(preset, &service);
    EXPECT_EQ(queryHostService(IID_HostNameLockService, nullptr, &found), win::E_INVALIDARG);
    EXPECT_EQ(queryHostService(IID_HostNameLockService, items[0], nullptr), win::E_INVALIDARG);
    EXPECT_EQ(queryHostService(IID_HostNameLockService, items[0], &preset), win::E_INVALIDARG);
    EXPECT_EQ(queryServiceFromProvider(IID_HostNameLockService, nullptr, nullptr, &found), win::E_INVALIDARG);
    EXPECT_EQ(items[0]->described, 0);
    EXPECT_EQ(found, nullptr);
}

TEST_F(HostServiceTest, QueryPassesTheHostsFailures)
{
    auto items = chain(1);
    void* found = nullptr;
    // The first query finds no provider; the second passes the provider's own code. All three
    // queries call describe, including the one without a provider.
    EXPECT_EQ(queryHostService(IID_HostNameLockService, items[0], &found), win::E_NOINTERFACE); // no provider
    FakeProvider* provider = providerFor(items[0], false, static_cast<win::HRESULT>(0x80040111u));
    EXPECT_EQ(queryHostService(IID_HostNameLockService, items[0], &found), static_cast<win::HRESULT>(0x80040111u));
    // A service that lacks the interface asked for.
    provider->service = &service;
    provider->result = win::S_OK;
    // The provider hands out the service, but the service rejects this id, so the query gives
    // E_NOINTERFACE. The provider's reference to the service must still be released, as TearDown
    // checks.
    const win::IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(queryHostService(other, items[0], &found), win::E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(items[0]->described, 3);
}

// The search asks each item for the interface it is handed, not a fixed one.
TEST_F(HostServiceTest, SearchAsksForTheInterfaceItIsHanded)
{
    auto items = chain(2);
    providerFor(items[1], true);
    const win::IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    void* found = nullptr;
    // Only items[1] has a provider; it is asked once for `other`, hands out a service that lacks
    // it, and the search ends without a result.
    EXPECT_EQ(findServiceUp(other, items[0], &found), win::E_INVALIDARG);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(providers[0]->asked, 1);
    EXPECT_EQ(findServiceUp(kIUnknown, items[0], &found), win::S_OK);
    releaseFound(found);
}

// The host claims success but hands out no service: a failure, never a call through null.
TEST_F(HostServiceTest, ProviderSuccessWithoutAServiceIsAFailureAndTheSearchGoesOn)
{
    auto items = chain(2);
    providerFor(items[0], false, win::S_OK);
    providerFor(items[1], true);
    void* found = nullptr;
    // The provider returns S_OK but writes no service, and the query turns that into E_POINTER.
    // The search then moves on to items[1].
    EXPECT_EQ(queryHostService(IID_HostNameLockService, items[0], &found), win::E_POINTER);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, items[0], &found), win::S_OK);
    releaseFound(found);
}

TEST_F(HostServiceTest, ExceptionFromTheHostStillFreesTheDescriptor)
{
    auto items = chain(1);
    items[0]->throws = true;
    void* found = nullptr;
    // The exception passes through the query. describe ran once before it, and TearDown checks
    // that the descriptor's text and block were freed anyway.
    EXPECT_THROW(queryHostService(IID_HostNameLockService, items[0], &found), std::runtime_error);
    EXPECT_EQ(items[0]->described, 1);
}

TEST_F(HostServiceTest, CyclicParentChainEndsWithoutTheService)
{
    auto items = chain(3);
    items[2]->parent = items[0]; // a faulty host: the top names the bottom as its parent
    void* found = nullptr;
    // Following parents would return to items[0], yet the search ends with E_INVALIDARG.
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, items[0], &found), win::E_INVALIDARG);
    EXPECT_EQ(found, nullptr);
    items[2]->parent = nullptr;
}

TEST_F(HostServiceTest, VeryDeepParentChainIsWalkedWithoutRecursion)
{
    // 200000 items: a walk that recursed once per parent would need that many stack frames.
    auto items = chain(200000);
    providerFor(items.back(), true);
    void* found = nullptr;
    EXPECT_EQ(findServiceUp(IID_HostNameLockService, items[0], &found), win::S_OK);
    releaseFound(found);
}

} // namespace
