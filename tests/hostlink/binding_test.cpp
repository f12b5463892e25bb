// Host-function binding: which module a call lands in, rebinding, the fatal
// bind errors, and the stubs under concurrent use.
#include "RuntimeModule.h"

#include "hostlink/HostBinding.h"
#include "hostlink/HostFunctions.h"
#include "hostlink/HostModule.h"
#include "vq/qel/zt/ZTErrorException.h"
#include "win/module.h"
#include "win/settings.h"
#include "win/ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace hostlink_test;
namespace host = vq::qel::zt::host;

namespace {

// Fixture over the three runtimes that loadRuntime hands back by reference. It owns at most one
// TLS slot, whose index is kept in `slot`; TearDown frees that slot, and the sentinel
// TLS_OUT_OF_INDEXES marks that no slot is held.
class HostBindingTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Starts each test with no host binding left from an earlier test and with every runtime
        // reset, so counters and injected failures do not carry over.
        resetHostLookup();
        for (RuntimeModule* r : {&ztrt, &ztffrt, &noErrText})
            r->reset();
    }
    void TearDown() override
    {
        // Only a slot that allocSlot obtained is freed. A case loop that already freed its slot
        // puts the sentinel back, so the slot is never freed twice.
        if (slot != win::TLS_OUT_OF_INDEXES)
            win::TlsFree(slot);
        resetHostLookup();
    }

    // The tag of the one runtime that served a single host call.
    std::string moduleServing(const std::function<void()>& call)
    {
        // Snapshots the three call counters before the call; the runtime whose counter moved is
        // the one that served it. Example: before {5,0,2} and after {5,1,2}, only ztffrt moved, by
        // 1, so its tag is returned.
        const int64_t before[3] = {ztrt.calls(), ztffrt.calls(), noErrText.calls()};
        call();
        std::string served;
        const RuntimeModule* all[3] = {&ztrt, &ztffrt, &noErrText};
        for (int i = 0; i < 3; ++i) {
            const int64_t delta = all[i]->calls() - before[i];
            if (delta == 0)
                continue;
            // A runtime that counted more than one call for a single host call fails the
            // expectation, but its tag is still recorded.
            EXPECT_EQ(delta, 1) << all[i]->tag();
            // A second runtime that also moved fails this check; the returned tag is then the last
            // one. If no counter moved, the result is the empty string.
            EXPECT_TRUE(served.empty()) << "served by " << served << " and " << all[i]->tag();
            served = all[i]->tag();
        }
        return served;
    }
    std::string moduleServingACall()
    {
        // DSDisposePtr(nullptr) is the probe call, and every runtime is expected to answer it with
        // 0.
        return moduleServing([] { EXPECT_EQ(host::DSDisposePtr(nullptr), 0); });
    }

    win::DWORD allocSlot()
    {
        // The index is stored in `slot` so that TearDown, or the next round of the case loop,
        // frees it.
        slot = win::TlsAlloc();
        EXPECT_NE(slot, win::TLS_OUT_OF_INDEXES);
        return slot;
    }

    RuntimeModule& ztrt = loadRuntime(kZtrt);
    RuntimeModule& ztffrt = loadRuntime(kZtffrt);
    RuntimeModule& noErrText = loadRuntime(kNoErrText);
    win::DWORD slot = win::TLS_OUT_OF_INDEXES;
};

TEST_F(HostBindingTest, LookupFollowsThePrecedenceOfSlotModuleExecutableAndRuntimes)
{
    struct Case {
        const char* what;
        std::function<void(HostBindingTest&)> setup;
        const char* expected;
    };
    // Each case starts from a reset lookup, applies its setup, then names the tag expected to
    // serve one call. The order of the cases follows the precedence: slot, module, marked
    // executable, then the runtimes found by name.
    const std::vector<Case> cases = {
        {"the thread's slot beats the module",
         [](HostBindingTest& t) {
             const win::DWORD index = t.allocSlot();
             // The slot names ztffrt while the module names noErrText; the expected tag is ztffrt,
             // so the thread's slot wins.
             win::TlsSetValue(index, t.ztffrt.module);
             SetZTRTTLSIndex(index);
             SetZTRTModule(t.noErrText.module);
         },
         "ztffrt"},
        {"a null slot falls back to the module",
         [](HostBindingTest& t) {
             // The slot is allocated but never given a value, so it reads as null and the module
             // set on the next line serves the call.
             SetZTRTTLSIndex(t.allocSlot());
             SetZTRTModule(t.ztffrt.module);
         },
         "ztffrt"},
        {"the module beats a marked executable",
         [](HostBindingTest& t) {
             // Marks the executable with kNoErrText's exports. The module set next still wins over
             // it.
             win::setHostExecutableModule(kNoErrText);
             SetZTRTModule(t.ztffrt.module);
         },
         "ztffrt"},
        {"an executable exporting gZTRTVersion",
         [](HostBindingTest&) { win::setHostExecutableModule(kNoErrText); }, "ztrt_noerrtext"},
        {"an executable exporting only AZNewHandle",
         [](HostBindingTest&) { win::setHostExecutableModule(kZtffrt); }, "ztffrt"},
        {"an unmarked executable leaves ztrt.dll", [](HostBindingTest&) {}, "ztrt"},
        {"ztffrt.dll when ztrt.dll is not loaded",
         [](HostBindingTest&) { win::setSetting("TSV_ZTRT_MODULE", "libztrt_absent.so"); }, "ztffrt"},
        {"the module again once the slot index is switched off",
         [](HostBindingTest& t) {
             const win::DWORD index = t.allocSlot();
             win::TlsSetValue(index, t.ztrt.module);
             SetZTRTTLSIndex(index);
             SetZTRTModule(t.noErrText.module);
             // The slot holds ztrt, but this index value is expected to turn the slot lookup off,
             // so the module noErrText set just before serves the call.
             SetZTRTTLSIndex(0xFFFFFFFFu);
         },
         "ztrt_noerrtext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets lookup and frees the previous case's slot, so no binding or slot value from one
        // case reaches the next.
        resetHostLookup();
        if (slot != win::TLS_OUT_OF_INDEXES) {
            win::TlsFree(slot);
            slot = win::TLS_OUT_OF_INDEXES;
        }
        c.setup(*this);
        EXPECT_EQ(moduleServingACall(), c.expected);
    }
}

TEST_F(HostBindingTest, ModuleSwitchRebindsOnTheNextCall)
{
    // Descriptor 0 is pinned to DSDisposePtr, so the probe call in moduleServingACall goes through
    // this descriptor.
    auto& descriptor = vq::qel::zt::hostFunctionDescriptor(0);
    ASSERT_STREQ(descriptor.name, "DSDisposePtr");

    SetZTRTModule(ztrt.module);
    EXPECT_EQ(moduleServingACall(), "ztrt");
    EXPECT_EQ(moduleServingACall(), "ztrt");
    // load() returns the binding the stub is holding now. After two calls it still names ztrt, so
    // calls without a module change keep that binding.
    EXPECT_EQ(descriptor.load().module, ztrt.module);

    // After a module switch, the next call must land in ztffrt. The descriptor then holds both
    // ztffrt's module and its own DSDisposePtr export.
    SetZTRTModule(ztffrt.module);
    EXPECT_EQ(moduleServingACall(), "ztffrt");
    EXPECT_EQ(descriptor.load().module, ztffrt.module);
    EXPECT_EQ(reinterpret_cast<void*>(descriptor.load().function), ztffrt.symbol("DSDisposePtr"));

    SetZTRTModule(ztrt.module);
    EXPECT_EQ(moduleServingACall(), "ztrt");
}

TEST_F(HostBindingTest, EveryStubBindsTheHostExportOfItsName)
{
    SetZTRTModule(ztrt.module);
    // The stub count is pinned at 28, so adding or removing a stub must also change this number.
    ASSERT_EQ(vq::qel::zt::hostFunctionCount(), 28u);
    for (std::size_t i = 0; i < vq::qel::zt::hostFunctionCount(); ++i) {
        auto& descriptor = vq::qel::zt::hostFunctionDescriptor(i);
        SCOPED_TRACE(descriptor.name);
        // Each descriptor resolves to ztrt's export that has the same name as the descriptor.
        EXPECT_EQ(reinterpret_cast<void*>(vq::qel::zt::resolveHostFunction(&descriptor)),
                  ztrt.symbol(descriptor.name));
    }
}

TEST_F(HostBindingTest, StubsPassArgumentsAndResultsUnchanged)
{
    SetZTRTModule(ztrt.module);
    HostPath path = host::FEmptyPath(nullptr);
    ASSERT_NE(path, nullptr);
    // The name is a counted string: the leading byte is the length 3, followed by the bytes. The
    // runtime accepts "abc" with 0 and answers "a/c" with 1, and the stub passes both results
    // through unchanged.
    EXPECT_EQ(host::FAppendName(path, reinterpret_cast<const std::uint8_t*>("\x03" "abc")), 0);
    EXPECT_EQ(host::FAppendName(path, reinterpret_cast<const std::uint8_t*>("\x03" "a/c")), 1);
    std::uint8_t name[256] = {};
    // FNamePtr writes a counted name; byte 0 holds the length. A 256-byte buffer is enough for any
    // length that fits in one byte.
    EXPECT_EQ(host::FNamePtr(path, name), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "abc");
    // FDestroyPath takes the variable's address and sets it to null. The runtime's counters then
    // show no live path and no double free.
    EXPECT_EQ(host::FDestroyPath(&path), 0);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(ztrt.livePaths(), 0);
    EXPECT_EQ(ztrt.badFrees(), 0);
}

TEST_F(HostBindingTest, DataTypesAreCopiedReadAndDestroyedThroughTheStubs)
{
    SetZTRTModule(ztrt.module);
    // These functions are taken from the runtime directly rather than through the stubs, so only
    // the copy, read and destroy below run through the stubs under test.
    auto makeType = ztrt.function<ZtVariant* (*)(int32_t)>("ZtVariantNew");
    auto setFixedPoint = ztrt.function<int32_t (*)(ZtVariant*, int32_t, int32_t, int32_t)>("ZtVariantSetFixedPoint");
    auto setAttribute = ztrt.function<int32_t (*)(ZtVariant**, const uint8_t*, uint32_t)>("ZtVariantPStrSetUI32Attr");
    // The leading byte is the count of the 24 characters that follow.
    const auto* bitField = reinterpret_cast<const std::uint8_t*>("\x18" "VQ_VARIABLE_QEL_BITFIELD");
    const auto* other = reinterpret_cast<const std::uint8_t*>("\x05" "OTHER");

    ZtVariant* original = makeType(ZTRT_KIND_FIXED_POINT);
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(setFixedPoint(original, 1, 16, 8), 0);
    ASSERT_EQ(setAttribute(&original, bitField, 3), 0);

    ZtVariant* copy = nullptr;
    ASSERT_EQ(host::ZtVariantCopy(original, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    // The original is destroyed before the copy is read, which shows that the copy does not share
    // the original's attribute.
    EXPECT_EQ(host::ZtVariantDestroy(original), 0);
    std::uint32_t value = 0;
    EXPECT_EQ(host::ZtVariantPStrGetUI32Attr(&copy, bitField, &value), 0);
    EXPECT_EQ(value, 3u);
    EXPECT_NE(host::ZtVariantPStrGetUI32Attr(&copy, other, &value), 0);
    // The next ZtVariantCopy in ztrt returns 42. The stub hands back 42 and leaves `refused` null.
    ztrt.failNext("ZtVariantCopy", 42);
    ZtVariant* refused = nullptr;
    EXPECT_EQ(host::ZtVariantCopy(copy, &refused), 42);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(host::ZtVariantDestroy(copy), 0);
    EXPECT_EQ(ztrt.liveVariants(), 0);
    EXPECT_EQ(ztrt.badFrees(), 0);
}

// Threads whose slots name different runtimes call the same stub at once and
// rebind it for each other: every call lands in its own thread's runtime.
TEST_F(HostBindingTest, ThreadsWithDifferentModulesNeverCallEachOthersFunction)
{
    // All threads share one slot index, and each thread stores its own module in it.
    const win::DWORD index = allocSlot();
    SetZTRTTLSIndex(index);
    constexpr int kCalls = 100000;
    const int64_t ztrtBefore = ztrt.calls();
    const int64_t ztffrtBefore = ztffrt.calls();
    // The threads wait until all four have set their slot, so their calls overlap and the shared
    // stub keeps being rebound between the two runtimes.
    std::atomic<int> ready{0};
    auto worker = [index, &ready](win::HMODULE module) {
        win::TlsSetValue(index, module);
        ++ready;
        while (ready.load() < 4)
            std::this_thread::yield();
        for (int i = 0; i < kCalls; ++i)
            host::DSDisposePtr(nullptr);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(worker, i % 2 ? ztffrt.module : ztrt.module);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ztrt.calls() - ztrtBefore, 2 * kCalls);
    EXPECT_EQ(ztffrt.calls() - ztffrtBefore, 2 * kCalls);
}

// The fatal messages go through the message box; the handler shows what it got.
void showBoxOnStderr()
{
    // Prints the caption, text and type in brackets and answers IDOK, as if OK had been pressed.
    // The death tests match their regex against this line on stderr.
    win::setMessageBoxHandler([](const std::string& text, const std::string& caption, win::UINT type) {
        std::fprintf(stderr, "box[%s][%s][0x%x]\n", caption.c_str(), text.c_str(), type);
        std::fflush(stderr);
        return win::IDOK;
    });
}

using HostBindingDeathTest = HostBindingTest;

TEST_F(HostBindingDeathTest, NoHostModuleEndsTheProcessWithTheFatalMessage)
{
    // The threadsafe style makes gtest re-execute the test binary for the child instead of only
    // forking, which avoids inheriting the parent's thread state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both runtimes point to absent libraries and no module is set, so the first host call must
    // end the process with code 1. "returned" would appear only if the call came back.
    EXPECT_EXIT(
        {
            showBoxOnStderr();
            win::setSetting("TSV_ZTRT_MODULE", "libztrt_absent.so");
            win::setSetting("TSV_ZTFFRT_MODULE", "libztffrt_absent.so");
            host::DSDisposePtr(nullptr);
            std::fprintf(stderr, "returned\n");
        },
        ::testing::ExitedWithCode(1),
        "box\\[Fatal Error\\]\\[ZANTRELV\\.LIB was not called from a Zantrel process\\.\\]\\[0x2010\\]");
}

TEST_F(HostBindingDeathTest, MissingHostFunctionEndsTheProcessNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected message shows that building a ZTErrorException needs GGetOneErrorCode, which
    // noErrText does not provide; the process must exit before the constructor returns.
    EXPECT_EXIT(
        {
            showBoxOnStderr();
            SetZTRTModule(noErrText.module);
            vq::qel::zt::ZTErrorException error(7);
            std::fprintf(stderr, "returned %s\n", error.what());
        },
        ::testing::ExitedWithCode(1),
        "box\\[Fatal Error\\]\\[ZANTRELV\\.LIB could not locate \"GGetOneErrorCode\"\\.\\]\\[0x2010\\]");
}

} // namespace
