/*
 * Tests the release-assertion routine against a simulated Windows layer: registry values read from
 * a temporary REGEDIT4 file, a replaceable message-box handler, a fixed system clock, and counters
 * for live memory blocks and open handles. Each test writes the assertion settings with
 * useRegistry, calls the assertion, then checks which boxes were shown, which files were made and
 * that nothing stays open. SetUp must run first, because it points the layer at the temporary
 * folder and installs the recording box handler. The log is made once per process, so log tests
 * claim it through claimLogForThisProcess and skip when another test has already claimed it.
 */
#include "vq/qel/ReleaseAssert.h"

#include "vq/qel/String.h"

#include "win/memory.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/settings.h"
#include "win/shell.h"
#include "win/sync.h"
#include "win/time.h"
#include "win/ui.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using vq::qel::String;
using vq::qel::WString;

namespace {

// Fixture shared by every test; the boxes vector is written from the box's thread and guarded by
// boxMutex.
class ReleaseAssertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable
        // buffer.
        std::string pattern = std::string(TSV_BINARY_DIR) + "/time-assert-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        data = dir + "/data";
        // The public data folder starts empty; a test that expects no log checks that no QEL
        // folder appears under it.
        ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
        logFile = data + "/QEL/Error Logs/host.html";
        registry = dir + "/machine.reg";
        // Every registry read by the library goes to this file, so each test controls the settings
        // by rewriting it.
        win::setSetting("TSV_REGISTRY_FILE", registry);
        win::setSetting("TSV_COMMON_APPDATA", dir + "/common");
        win::setHostExecutablePath("C:\\Apps\\host.exe");
        // The clock override is read in UTC so that the time written in a log row does not depend
        // on the machine's zone.
        setenv("TZ", "UTC", 1);
        tzset();
        // 2026-03-05 07:08:09.1234 UTC.
        win::setSystemTimeOverride(116444736000000000ULL + 1772694489ULL * 10000000ULL + 1234000ULL);
        boxes.clear();
        // Default handler records each box and answers IDOK at once; the lock is needed because
        // the box is shown on a thread other than the test's.
        win::setMessageBoxHandler([this](const std::string& text, const std::string& caption, win::UINT type) {
            std::lock_guard<std::mutex> lock(boxMutex);
            boxes.push_back(Box{text, caption, type, std::this_thread::get_id()});
            return win::IDOK;
        });
    }

    void TearDown() override
    {
        // The handler captures this, so it must be removed before the fixture is destroyed.
        win::setMessageBoxHandler(nullptr);
        win::clearSystemTimeOverride();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The machine's registry: the public data folder, and the assertion key
    // with the given values (none: no key at all).
    void useRegistry(const std::string& values, bool withKey = true) const
    {
        // Truncating rewrites the whole registry on each call; the data path is written with a
        // trailing slash.
        std::ofstream out(registry, std::ios::binary | std::ios::trunc);
        out << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velquorn\\Common\\Installer]\n"
            << "\"VQPUBAPPDATADIR\"=\"" << data << "/\"\n\n";
        // With withKey false only the installer key exists, which is the no-key case.
        if (withKey)
            out << "[HKEY_LOCAL_MACHINE\\Software\\Velquorn\\Common\\QEL Shared]\n" << values;
    }

    std::string contents(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static bool exists(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    // The log is made once per process, as in the library: a test that makes
    // it needs a process of its own (CTest runs every test so).
    static bool claimLogForThisProcess()
    {
        // Only the first call in a process returns true; every later call returns false, and its
        // test skips.
        static bool claimed = false;
        const bool first = !claimed;
        claimed = true;
        return first;
    }

    static void assertOnce() { vq::qel::releaseAssert("m >= 0", "Invalid configuration.", "src/x.cpp", 12); }

    struct Box {
        std::string text;
        std::string caption;
        win::UINT type;
        std::thread::id thread;
    };
    std::mutex boxMutex;
    std::vector<Box> boxes;
    std::string dir, data, logFile, registry;
};

} // namespace

// Runs twice: once with a registry that lacks the assertion key, once with no registry file at
// all.
TEST_F(ReleaseAssertTest, WithoutTheKeyNothingHappensAndNothingStaysOpen)
{
    for (bool fileExists : {true, false}) {
        SCOPED_TRACE(fileExists);
        if (fileExists)
            useRegistry("", false);
        else
            std::remove(registry.c_str());
        // The first call may allocate things kept for the process, so blocks are counted only
        // after it; three more calls must leave the count unchanged.
        assertOnce(); // warm up anything made once per process
        const std::size_t blocks = win::taskMemLiveBlocks();
        for (int i = 0; i < 3; ++i)
            assertOnce();
        EXPECT_EQ(win::taskMemLiveBlocks(), blocks);
        EXPECT_EQ(win::openRegistryHandles(), 0u);
        EXPECT_EQ(win::openKernelHandles(), 0u);
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(exists(data + "/QEL"));
    }
}

TEST_F(ReleaseAssertTest, ModesThatDoNothing)
{
    // Mode 0, modes 3 and 0xffffffff, a text "2", a two-byte value and a size with no mode set
    // must each show no box and make no folder.
    const char* values[] = {
        "\"ShowReleaseAsserts\"=dword:00000000\n",
        "\"ShowReleaseAsserts\"=dword:00000003\n",
        "\"ShowReleaseAsserts\"=dword:ffffffff\n",
        "\"ShowReleaseAsserts\"=\"2\"\n",
        "\"ShowReleaseAsserts\"=hex(4):02,00\n",
        "\"ReleaseAssertLogFileSize\"=dword:00000005\n",
    };
    for (const char* v : values) {
        SCOPED_TRACE(v);
        useRegistry(v);
        assertOnce();
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(exists(data + "/QEL"));
        EXPECT_EQ(win::openRegistryHandles(), 0u);
    }
}

TEST_F(ReleaseAssertTest, MessageBoxModeShowsTheBoxOnAnotherThreadWhileTheCallerWaits)
{
    useRegistry("\"ShowReleaseAsserts\"=dword:00000001\n");
    std::atomic<bool> closed{false};
    std::thread::id boxThread;
    // Sleeps 200 ms before marking the box closed, so closed is true after assertOnce only if the
    // caller waited for the handler.
    win::setMessageBoxHandler([&](const std::string& text, const std::string& caption, win::UINT type) {
        boxThread = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        {
            std::lock_guard<std::mutex> lock(boxMutex);
            boxes.push_back(Box{text, caption, type, boxThread});
        }
        closed = true;
        return win::IDOK;
    });
    assertOnce();
    EXPECT_TRUE(closed.load()); // the call returned only after the box was closed
    ASSERT_EQ(boxes.size(), 1u);
    // The box was recorded on a thread other than the one that asserted.
    EXPECT_NE(boxes[0].thread, std::this_thread::get_id());
    EXPECT_EQ(boxes[0].caption, "Unexpected Program Condition!");
    EXPECT_EQ(boxes[0].type, 0x201030u);
    EXPECT_EQ(boxes[0].text, "An unexpected condition occurred. Contact Velquorn with this information.\n"
                             "    Module: C:\\Apps\\host.exe:\n"
                             "    File: src/x.cpp\n"
                             "    Line: 12\n\n"
                             "    Message: Invalid configuration.\n");
    EXPECT_EQ(win::openKernelHandles(), 0u);
    EXPECT_FALSE(exists(data + "/QEL"));
}

TEST_F(ReleaseAssertTest, BoxTextIsCutTo999Characters)
{
    useRegistry("\"ShowReleaseAsserts\"=dword:00000001\n");
    const std::string longMessage(2000, 'x');
    vq::qel::releaseAssert("c", longMessage.c_str(), "f.cpp", 1);
    ASSERT_EQ(boxes.size(), 1u);
    // A 2000-character message gives text cut to exactly 999 characters.
    EXPECT_EQ(boxes[0].text.size(), 999u);
}

TEST_F(ReleaseAssertTest, MessageBoxOnThreadReturnsTheBoxResult)
{
    std::atomic<bool> done{false};
    win::setMessageBoxHandler([&](const std::string& text, const std::string& caption, win::UINT type) {
        EXPECT_EQ(text, "text");
        EXPECT_EQ(caption, "caption");
        EXPECT_EQ(type, 0x30u);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
        return 7;
    });
    // The handler's return value, 7, comes back as the result.
    EXPECT_EQ(vq::qel::osdep::messageBoxOnThread(nullptr, "text", "caption", 0x30), 7);
    EXPECT_TRUE(done.load());
    // A wait that fails returns 0 at once; the box's thread still has its record.
    done = false;
    // With the wait made to fail, the call returns 0 without waiting for the handler, which still
    // runs and sets done.
    win::failNextWait();
    std::string text = "text";
    EXPECT_EQ(vq::qel::osdep::messageBoxOnThread(nullptr, text.c_str(), "caption", 0x30), 0);
    // Overwriting the caller's buffer must not change what the box thread was given; the handler
    // still expects "text".
    text.assign(100, 'z'); // the caller's texts may change once it has returned
    // Waits up to 200 × 10 ms for the box thread to finish.
    for (int i = 0; i < 200 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done.load());
}

TEST_F(ReleaseAssertTest, LogModeWritesOneRow)
{
    if (!claimLogForThisProcess())
        GTEST_SKIP() << "needs a process of its own";
    useRegistry("\"ShowReleaseAsserts\"=dword:00000002\n\"ReleaseAssertLogFileSize\"=dword:00000005\n");
    assertOnce();
    EXPECT_TRUE(boxes.empty());
    const std::string text = contents(logFile);
    // Capacity 5 gives a 643-byte frame plus five 685-byte rows, 4068 bytes, even though only one
    // assertion was logged.
    ASSERT_EQ(text.size(), 643u + 5 * 685u);
    // Three 18-byte counters: the first two read 1 after one assertion, the third is the capacity
    // 5.
    EXPECT_EQ(text.substr(0, 54), "<!--1         -->\n<!--1         -->\n<!--5         -->\n");
    // The first row starts at offset 618 and is the only one written so far.
    const std::string row = text.substr(618, 685);
    EXPECT_EQ(row.substr(0, 42), "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>");
    // The time is written with milliseconds and padded with spaces to 48 characters.
    EXPECT_EQ(row.substr(42, 48), "3/5/2026 7:08:09.123 AM" + std::string(25, ' '));
    EXPECT_EQ(row.substr(112, 6), "1000  ");
    EXPECT_EQ(row.substr(127, 9), "src/x.cpp");
    EXPECT_EQ(row.substr(404, 6), "12    ");
    EXPECT_EQ(row.substr(419, 22), "Invalid configuration.");
    // A second assertion raises the first counter to 2.
    assertOnce();
    EXPECT_EQ(contents(logFile).substr(0, 18), "<!--2         -->\n");
    EXPECT_EQ(win::openRegistryHandles(), 0u);
}

// One capacity case: the registry values, the number of rows the log must hold, and whether the
// message must appear.
struct CapacityCase {
    const char* label;
    const char* values;
    unsigned rows;
    bool written;
};

// Lets gtest print a case by its label instead of its bytes.
void PrintTo(const CapacityCase& c, std::ostream* out) { *out << c.label; }

// One process per case: the log is made once per process.
class ReleaseAssertCapacity : public ReleaseAssertTest, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(ReleaseAssertCapacity, LogCapacityFromTheRegistry)
{
    if (!claimLogForThisProcess())
        GTEST_SKIP() << "needs a process of its own";
    useRegistry(GetParam().values);
    assertOnce();
    const std::string text = contents(logFile);
    // The file size is the 643-byte frame plus 685 bytes for every row of capacity, written or
    // not.
    EXPECT_EQ(text.size(), 643u + 685u * GetParam().rows);
    EXPECT_EQ(text.find("Invalid configuration.") != std::string::npos, GetParam().written);
}

// The name generator uses each label as the test name; a text size keeps 1000, zero keeps only the
// frame and no message, and 0x30d40 (200000) is cut to 99999 rows.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReleaseAssertCapacity,
    ::testing::Values(
        CapacityCase{"DefaultIs1000", "\"ShowReleaseAsserts\"=dword:00000002\n", 1000, true},
        CapacityCase{"TextSizeKeepsTheDefault",
                     "\"ShowReleaseAsserts\"=dword:00000002\n\"ReleaseAssertLogFileSize\"=\"7\"\n", 1000, true},
        CapacityCase{"ZeroKeepsOnlyTheFrame",
                     "\"ShowReleaseAsserts\"=dword:00000002\n\"ReleaseAssertLogFileSize\"=dword:00000000\n", 0,
                     false},
        CapacityCase{"ClampedTo99999",
                     "\"ShowReleaseAsserts\"=dword:00000002\n\"ReleaseAssertLogFileSize\"=dword:00030d40\n", 99999,
                     true}),
    [](const ::testing::TestParamInfo<CapacityCase>& tested) { return std::string(tested.param.label); });

TEST_F(ReleaseAssertTest, LogNameIsTheProgramNameUpToItsFirstDot)
{
    if (!claimLogForThisProcess())
        GTEST_SKIP() << "needs a process of its own";
    struct Row {
        const char* module;
        const char16_t* name;
    };
    const Row rows[] = {
        {"C:\\Apps\\host.exe", u"host.html"},
        {"C:\\Apps\\my.tool.exe", u"my.html"},
        {"/usr/bin/a.b.c", u"a.html"},
        {"C:\\Apps\\noext", u"noext.html"},
        {"C:\\Apps.d\\tool", u"tool.html"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.module);
        // The name is taken from the part after the last path separator, up to its first dot, so
        // dots in folder names do not count.
        EXPECT_TRUE(vq::qel::releaseAssertLogName(r.module).equalsExactly(WString(r.name)));
    }
    useRegistry("\"ShowReleaseAsserts\"=dword:00000002\n\"ReleaseAssertLogFileSize\"=dword:00000002\n");
    // Changing the host path before the log is made gives the log the new name, and no host.html
    // is made.
    win::setHostExecutablePath("C:\\Apps\\my.tool.exe");
    assertOnce();
    EXPECT_TRUE(exists(data + "/QEL/Error Logs/my.html"));
    EXPECT_FALSE(exists(logFile));
}

TEST_F(ReleaseAssertTest, ALogThatCouldNotBeOpenedIsNeverRetried)
{
    if (!claimLogForThisProcess())
        GTEST_SKIP() << "needs a process of its own";
    useRegistry("\"ShowReleaseAsserts\"=dword:00000002\n\"ReleaseAssertLogFileSize\"=dword:00000002\n");
    // A folder at the log's path makes opening the log fail.
    ASSERT_EQ(std::system(("mkdir -p '" + logFile + "'").c_str()), 0); // a folder in the way
    assertOnce();
    // Once the folder is gone, a second assertion still makes no log: the failed open is not tried
    // again.
    ASSERT_EQ(rmdir(logFile.c_str()), 0);
    assertOnce();
    EXPECT_FALSE(exists(logFile));
}

// Without the installer key the public folder comes from the shell; a failure there leaves nothing
// made, and the next assertion looks again.
TEST_F(ReleaseAssertTest, WithoutAPublicFolderTheNextAssertionTriesAgain)
{
    if (!claimLogForThisProcess())
        GTEST_SKIP() << "needs a process of its own";
    // No installer key and a shell that fails: no folder, no log object.
    {
        std::ofstream out(registry, std::ios::binary | std::ios::trunc);
        out << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velquorn\\Common\\QEL Shared]\n"
            << "\"ShowReleaseAsserts\"=dword:00000002\n\"ReleaseAssertLogFileSize\"=dword:00000002\n";
    }
    // Makes the shell's folder lookup fail with a failure code.
    win::setFolderPathFailure(static_cast<win::HRESULT>(0x80004005u));
    assertOnce();
    EXPECT_FALSE(exists(dir + "/common"));
    win::setFolderPathFailure(win::S_OK);
    // With the lookup working, the log is made under the common data folder set in SetUp.
    assertOnce();
    const std::string text = contents(dir + "/common/Velquorn/QEL/Error Logs/host.html");
    // Capacity 2 gives 643 + 2 × 685 = 2013 bytes; the counter reads 1 because the first assertion
    // wrote nothing.
    EXPECT_EQ(text.size(), 643u + 2 * 685u);
    EXPECT_EQ(text.substr(0, 18), "<!--1         -->\n");
}

TEST_F(ReleaseAssertTest, ThreadsAssertingTogetherEachWriteOneRow)
{
    if (!claimLogForThisProcess())
        GTEST_SKIP() << "needs a process of its own";
    // Capacity 0x64, 100 rows, is enough for all 40 assertions.
    useRegistry("\"ShowReleaseAsserts\"=dword:00000002\n\"ReleaseAssertLogFileSize\"=dword:00000064\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 10; ++i)
                assertOnce();
        });
    for (std::thread& t : threads)
        t.join();
    const std::string text = contents(logFile);
    // Four threads of 10 calls give 40 in the first two counters, with the capacity 100 in the
    // third.
    EXPECT_EQ(text.substr(0, 54), "<!--40        -->\n<!--40        -->\n<!--100       -->\n");
    std::size_t gold = 0;
    // Counts rows marked with the gold color; exactly one must carry it after all 40 writes.
    for (std::size_t at = text.find("#FFD700"); at != std::string::npos; at = text.find("#FFD700", at + 1))
        ++gold;
    EXPECT_EQ(gold, 1u);
}
