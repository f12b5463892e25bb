// The interface-id table and a plug-in's registry of wrappers.
#include <gtest/gtest.h>

#include <string>

#include "Probe.h"
#include "variable/dialog/InterfaceId.h"
#include "variable/dialog/PluginImpl.h"
#include "variable/dialog/PluginInterface.h"
#include "vq/qel/RefPointer.h"
#include "win/memory.h"

using namespace vq::variable::dialog;
using vq::qel::RefPointer;

namespace {

// A test-made probe object that records only its deletion, as delete:test:<name>.
class Counted : public vq::qel::RefCountedImplementation<tsvprobe::ProbeObject> {
public:
    explicit Counted(std::string name) : name_(std::move(name)) {}
    ~Counted() override { tsvprobe::record("delete:test:" + name_); }
    std::string name() const override { return name_; }
    // Reports the reference count, so tests can see how many holders an object has.
    int references() const override { return count.value(); }

private:
    std::string name_;
};

// A plug-in whose objects are made by the test, not by a library.
class BarePlugin : public PluginImpl {
public:
    // Returns null: only addInterface fills this plug-in's registry.
    vq::qel::IRefCounted* createInterface(const vq::qel::WChar*, const vq::qel::WChar*, const vq::qel::WChar*) override
    {
        return nullptr;
    }
};

// The object starts with count 0 and gets the number directly, bypassing interfaceIdNumber; the
// cast picks the base objectName casts back from.
PluginInterface* wrap(const std::string& name, vq::qel::int32 number)
{
    return new PluginInterface(static_cast<tsvprobe::ProbeObject*>(new Counted(name)), number);
}

std::string objectName(const PluginInterface* wrapper)
{
    return static_cast<tsvprobe::ProbeObject*>(wrapper->object)->name();
}

class PluginRegistryTest : public ::testing::Test {
protected:
    // Clears the probe so deletion events and their order belong to this test.
    void SetUp() override { tsvprobe::clear(); }
    // Disarms any failure a refusal case left pending.
    void TearDown() override { win::taskMemClearFailure(); }
};

} // namespace

TEST(PluginInterfaceIdTest, NumbersOnlyTheThreeExactIds)
{
    // Only exact matches are numbered; a case change, a trailing space, an empty string or null
    // each give -1.
    const struct {
        const char16_t* iid;
        int number;
    } cases[] = {
        {u"vq.variable.dialog.Page", 1000},
        {u"vq.variable.Configuration", 1001},
        {u"vq.variable.ConfigurationWorkingCopy", 1002},
        {u"vq.variable.dialog.page", -1},
        {u"VQ.VARIABLE.CONFIGURATION", -1},
        {u"vq.variable.dialog.Page ", -1},
        {u"", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases) {
        // Narrows each UTF-16 unit to char for the trace; null is shown as the word null.
        SCOPED_TRACE(c.iid ? std::string(c.iid, c.iid + std::char_traits<char16_t>::length(c.iid)) : "null");
        EXPECT_EQ(interfaceIdNumber(c.iid), c.number);
    }
    // A lookup of an unknown id adds no row.
    EXPECT_EQ(interfaceIdNumber(u"vq.variable.dialog.page"), -1);
}

TEST_F(PluginRegistryTest, WrappersShareOneEntryPerNumberInRegistrationOrder)
{
    RefPointer<BarePlugin> plugin(new BarePlugin);
    plugin->addInterface(wrap("page1", 1000));
    plugin->addInterface(wrap("conf", 1001));
    // page2 joins the 1000 entry made by page1 rather than opening a third, so entries follow
    // first registration.
    plugin->addInterface(wrap("page2", 1000));

    ASSERT_EQ(plugin->entries().size(), 2u);
    EXPECT_EQ(plugin->entries()[0]->interfaceId, 1000);
    EXPECT_EQ(plugin->entries()[1]->interfaceId, 1001);

    const auto& pages = plugin->getInterfaces(u"vq.variable.dialog.Page");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(objectName(pages[0]), "page1");
    EXPECT_EQ(objectName(pages[1]), "page2");
    // Each wrapper carries the registry's one count and one reference on its object.
    EXPECT_EQ(pages[0]->count.value(), 1);
    EXPECT_EQ(static_cast<tsvprobe::ProbeObject*>(pages[0]->object)->references(), 1);
    EXPECT_EQ(plugin->getInterfaces(u"vq.variable.Configuration").size(), 1u);
}

TEST_F(PluginRegistryTest, UnknownIdsAndEmptyNumbersThrowDistinctExceptions)
{
    RefPointer<BarePlugin> plugin(new BarePlugin);
    // wrap sets -1 directly, as the loader does for an iid that interfaceIdNumber does not know.
    plugin->addInterface(wrap("odd", -1));
    plugin->addInterface(wrap("page", 1000));

    // Registered under -1, never handed out.
    EXPECT_THROW(plugin->getInterfaces(u"vq.variable.dialog.page"), Plugin::InvalidInterfaceId);
    // An unknown iid throws InvalidInterfaceId, a known id with no wrappers InterfaceNotFound.
    EXPECT_THROW(plugin->getInterfaces(u"no.such.id"), Plugin::InvalidInterfaceId);
    EXPECT_THROW(plugin->getInterfaces(u"vq.variable.ConfigurationWorkingCopy"), Plugin::InterfaceNotFound);
    EXPECT_EQ(plugin->getInterfaces(u"vq.variable.dialog.Page").size(), 1u);
    // The dialog catches both as standard exceptions.
    EXPECT_THROW(plugin->getInterfaces(u"vq.variable.Configuration"), std::exception);
}

TEST_F(PluginRegistryTest, DestroyingThePluginReleasesEveryObjectInOrder)
{
    {
        RefPointer<BarePlugin> plugin(new BarePlugin);
        plugin->addInterface(wrap("a", 1000));
        plugin->addInterface(wrap("b", -1));
        plugin->addInterface(wrap("c", 1000));
    }
    // Objects go entry by entry, the 1000 entry holding a and c before the -1 entry holding b, not
    // in registration order.
    EXPECT_EQ(tsvprobe::events(), (std::vector<std::string>{"delete:test:a", "delete:test:c", "delete:test:b"}));
}

TEST_F(PluginRegistryTest, ObjectHeldElsewhereOutlivesThePlugin)
{
    RefPointer<tsvprobe::ProbeObject> pane;
    {
        RefPointer<BarePlugin> plugin(new BarePlugin);
        plugin->addInterface(wrap("page", 1000));
        pane = static_cast<tsvprobe::ProbeObject*>(plugin->getInterfaces(u"vq.variable.dialog.Page")[0]->object);
        // The registry's reference plus the pane's.
        EXPECT_EQ(pane->references(), 2);
    }
    EXPECT_EQ(tsvprobe::count("delete:test:page"), 0);
    // The plug-in dropped its reference; the pane's keeps the object alive.
    EXPECT_EQ(pane->references(), 1);
    pane.reset();
    EXPECT_EQ(tsvprobe::count("delete:test:page"), 1);
}

TEST_F(PluginRegistryTest, RefusedRegistrationLeavesNoEmptyEntryAndNoCount)
{
    const std::size_t before = win::taskMemLiveBlocks();
    {
        RefPointer<BarePlugin> plugin(new BarePlugin);
        PluginInterface* wrapper = wrap("page", 1000);
        // The new entry, or its list, cannot be allocated.
        for (unsigned nth : {1u, 2u, 3u}) {
            SCOPED_TRACE(nth);
            // Refuses the first, second or third task allocation inside addInterface in turn.
            win::taskMemFailNth(nth);
            EXPECT_THROW(plugin->addInterface(wrapper), std::bad_alloc);
            win::taskMemClearFailure();
            // Each refusal leaves the wrapper uncounted and no entry behind, so getInterfaces
            // finds nothing.
            EXPECT_EQ(wrapper->count.value(), 0);
            EXPECT_TRUE(plugin->entries().empty());
            EXPECT_THROW(plugin->getInterfaces(u"vq.variable.dialog.Page"), Plugin::InterfaceNotFound);
        }
        // With allocation restored the same wrapper registers and is counted once.
        plugin->addInterface(wrapper);
        EXPECT_EQ(wrapper->count.value(), 1);
    }
    // Destroying the plug-in releases the wrapper and deletes its object exactly once.
    EXPECT_EQ(tsvprobe::count("delete:test:page"), 1);
    // Equal block counts show the refused attempts left no task memory behind.
    EXPECT_EQ(win::taskMemLiveBlocks(), before);
}
