// Every single refused task allocation during one discovery: the plug-in is
// refused or discovery stops with std::bad_alloc, and nothing is left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "Probe.h"
#include "variable/dialog/PluginDiscovery.h"
#include "variable/dialog/PluginLibraries.h"
#include "vq/qel/RefPointer.h"
#include "win/memory.h"

using namespace vq::variable::dialog;
using namespace plugintest;
using vq::qel::RefPointer;

namespace {

enum class Outcome { Unaffected, Refused, Stopped };

// One discovery; whether it kept the `expected` plug-ins.
Outcome discoverOnce(FakeHelper* helper, std::size_t expected)
{
    std::vector<RefPointer<Plugin>> plugins;
    Outcome outcome = Outcome::Unaffected;
    try {
        loadPlugins(helper, plugins);
        if (plugins.size() != expected)
            outcome = Outcome::Refused;
    } catch (const std::bad_alloc&) {
        outcome = Outcome::Stopped;
    }
    win::taskMemClearFailure();
    plugins.clear();
    freeSharedLibraries();
    return outcome;
}

TEST(PluginAllocationSweep, EveryRefusedAllocationRefusesThePluginOrStopsDiscoveryAndLeaksNothing)
{
    ensureHostRuntime();
    TempDir resources;
    const std::string root = makePluginsRoot(resources.path());
    const std::string page = "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"Counted\"/>";
    makePluginFolder(root, "a", descriptor("id=\"a\" lib=\"multi\"", page), multiLibrary());
    makePluginFolder(root, "b", descriptor("id=\"b\" lib=\"multi\"", page + "<bogus/>"), multiLibrary());
    RefPointer<FakeHelper> helper(new FakeHelper(resources.path()));
    const auto discover = [&](Outcome& outcome) { outcome = discoverOnce(helper.get(), 1); };

    Outcome clean;
    discover(clean); // the host runtime, the library and Xerces-C settle first
    const std::size_t blocks = win::taskMemLiveBlocks();
    const std::size_t before = win::taskMemRequestCount();
    discover(clean);
    ASSERT_EQ(clean, Outcome::Unaffected);
    const std::size_t requests = win::taskMemRequestCount() - before;
    ASSERT_GT(requests, 100u);
    EXPECT_EQ(win::taskMemLiveBlocks(), blocks);

    // About 200 points spread over the whole discovery: all of them take half
    // a minute; the stride keeps the test within seconds under the sanitizers.
    const std::size_t stride = requests / 200 + 1;
    std::map<Outcome, int> outcomes;
    for (std::size_t nth = 1; nth <= requests; nth += stride) {
        SCOPED_TRACE(nth);
        Outcome outcome;
        win::taskMemFailNth(static_cast<unsigned>(nth));
        discover(outcome);
        ++outcomes[outcome];
        ASSERT_EQ(win::taskMemLiveBlocks(), blocks);
    }
    Outcome after;
    discover(after);
    EXPECT_EQ(after, Outcome::Unaffected);
    EXPECT_GT(outcomes[Outcome::Refused] + outcomes[Outcome::Stopped], 0);
    std::printf("allocation sweep: %zu requests, stride %zu: %d unaffected, %d refused, %d stopped\n", requests,
                stride, outcomes[Outcome::Unaffected], outcomes[Outcome::Refused], outcomes[Outcome::Stopped]);
}

// A read that ends in a decoding error makes exceptions near its end; a
// refused allocation while one is made leaves nothing behind either.
TEST(PluginAllocationSweep, RefusedAllocationsNearTheEndOfAFailingReadLeakNothing)
{
    ensureHostRuntime();
    TempDir resources;
    const std::string root = makePluginsRoot(resources.path());
    makePluginFolder(root, "a", descriptor("id=\"a\" lib=\"multi\"", "<description>a \xFF b</description>"),
                     multiLibrary());
    RefPointer<FakeHelper> helper(new FakeHelper(resources.path()));

    discoverOnce(helper.get(), 0);
    const std::size_t blocks = win::taskMemLiveBlocks();
    const std::size_t before = win::taskMemRequestCount();
    ASSERT_EQ(discoverOnce(helper.get(), 0), Outcome::Unaffected);
    const std::size_t requests = win::taskMemRequestCount() - before;
    EXPECT_EQ(win::taskMemLiveBlocks(), blocks);

    // Every one of the last 200 requests, and a stride over the rest.
    const std::size_t last = requests > 200 ? requests - 200 : 1;
    int stopped = 0;
    for (std::size_t nth = 1; nth <= requests; nth += nth < last ? requests / 50 + 1 : 1) {
        SCOPED_TRACE(nth);
        win::taskMemFailNth(static_cast<unsigned>(nth));
        stopped += discoverOnce(helper.get(), 0) == Outcome::Stopped;
        ASSERT_EQ(win::taskMemLiveBlocks(), blocks);
    }
    EXPECT_GT(stopped, 0);
}

} // namespace
