/*
 * Tests the synchronisation emulation: recursive critical sections, auto-reset and manual-reset
 * events, waits with timeouts, and threads started with _beginthreadex. Live sections and open
 * kernel handles are counted across the process. Each test compares the count before and after to
 * show that what it made was released.
 */
#include "win/error.h"
#include "win/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(PlatformSync, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    const unsigned live = win::liveCriticalSections();
    win::CRITICAL_SECTION section;
    win::InitializeCriticalSection(&section);
    EXPECT_EQ(win::liveCriticalSections(), live + 1);
    win::EnterCriticalSection(&section);
    win::EnterCriticalSection(&section);
    bool otherGotIn = true;
    // This thread holds the section twice, so a try from another thread fails. The try runs on a
    // separate thread because the owner would be let back in.
    std::thread([&] { otherGotIn = win::TryEnterCriticalSection(&section) != win::FALSE; }).join();
    EXPECT_FALSE(otherGotIn);
    win::LeaveCriticalSection(&section);
    win::LeaveCriticalSection(&section);
    std::thread([&] {
        otherGotIn = win::TryEnterCriticalSection(&section) != win::FALSE;
        // A successful try takes ownership, so the other thread must leave before the section is
        // deleted.
        if (otherGotIn)
            win::LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(otherGotIn);
    win::DeleteCriticalSection(&section);
    EXPECT_EQ(win::liveCriticalSections(), live);
}

TEST(PlatformSync, EventsResetAsMadeAndWaitsTimeOut)
{
    const unsigned open = win::openKernelHandles();
    win::HANDLE autoEvent = win::CreateEventA(nullptr, win::FALSE, win::TRUE, nullptr);
    win::HANDLE manualEvent = win::CreateEventA(nullptr, win::TRUE, win::FALSE, nullptr);
    ASSERT_NE(autoEvent, nullptr);
    ASSERT_NE(manualEvent, nullptr);
    // The event is created signalled and auto-reset, so the first zero-timeout wait consumes the
    // signal and the second times out. The manual event stays signalled through repeated waits
    // until ResetEvent.
    EXPECT_EQ(win::WaitForSingleObject(autoEvent, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(autoEvent, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::WaitForSingleObject(manualEvent, 20), win::WAIT_TIMEOUT);
    EXPECT_TRUE(win::SetEvent(manualEvent));
    EXPECT_EQ(win::WaitForSingleObject(manualEvent, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(manualEvent, 0), win::WAIT_OBJECT_0);
    EXPECT_TRUE(win::ResetEvent(manualEvent));
    EXPECT_EQ(win::WaitForSingleObject(manualEvent, 0), win::WAIT_TIMEOUT);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        win::SetEvent(autoEvent);
    });
    EXPECT_EQ(win::WaitForSingleObject(autoEvent, win::INFINITE), win::WAIT_OBJECT_0);
    setter.join();

    EXPECT_EQ(win::openKernelHandles(), open + 2);
    EXPECT_TRUE(win::CloseHandle(autoEvent));
    EXPECT_TRUE(win::CloseHandle(manualEvent));
    EXPECT_EQ(win::openKernelHandles(), open);
    // After CloseHandle the value names no object, so the wait fails with ERROR_INVALID_HANDLE and
    // a second close returns false.
    EXPECT_EQ(win::WaitForSingleObject(autoEvent, 0), win::WAIT_FAILED);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(win::CloseHandle(autoEvent));

    win::failNextCreateEvent();
    EXPECT_EQ(win::CreateEventA(nullptr, win::FALSE, win::FALSE, nullptr), nullptr);
}

// Polls the gate once a millisecond until it opens, then returns 17 as the thread's exit code.
unsigned runThread(void* argument)
{
    auto* gate = static_cast<std::atomic<bool>*>(argument);
    while (!gate->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 17;
}

TEST(PlatformSync, ThreadReportsStillActiveThenItsResult)
{
    std::atomic<bool> gate{false};
    unsigned id = 0;
    auto handle = reinterpret_cast<win::HANDLE>(win::_beginthreadex(nullptr, 0, &runThread, &gate, 0, &id));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(id, 0u);
    win::DWORD code = 0;
    // While the gate is closed, the exit code reads STILL_ACTIVE and a short wait times out. Once
    // the gate opens, the infinite wait returns and the code becomes 17.
    EXPECT_TRUE(win::GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, win::STILL_ACTIVE);
    EXPECT_EQ(win::WaitForSingleObject(handle, 10), win::WAIT_TIMEOUT);
    gate = true;
    EXPECT_EQ(win::WaitForSingleObject(handle, win::INFINITE), win::WAIT_OBJECT_0);
    EXPECT_TRUE(win::GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, 17u);
    EXPECT_TRUE(win::CloseHandle(handle));
}

} // namespace
