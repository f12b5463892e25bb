/*
 * Checks the Event and CriticalSection wrappers over a simulated kernel layer that counts open
 * handles and live critical sections and can be made to fail the next event creation or wait.
 * isSet consumes the signal of an auto-reset event but not that of a manual-reset one. ScopedLock
 * enters a recursive lock and leaves it even during unwinding.
 */
#include "vq/qel/osdep/CriticalSection.h"
#include "vq/qel/osdep/Event.h"
#include "vq/qel/osdep/WinError.h"

#include "win/error.h"
#include "win/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using vq::qel::osdep::CriticalSection;
using vq::qel::osdep::Event;
using vq::qel::osdep::ScopedLock;

namespace {

TEST(EventObjects, AutoResetIsSetOnceManualResetStaysSet)
{
    const unsigned handles = win::openKernelHandles();
    {
        Event autoEvent(false, false);
        EXPECT_FALSE(autoEvent.isSet());
        autoEvent.set();
        EXPECT_TRUE(autoEvent.isSet());
        // The first isSet consumed the auto-reset signal, so the second finds it clear.
        EXPECT_FALSE(autoEvent.isSet());

        Event manual(true, true);
        EXPECT_TRUE(manual.isSet());
        EXPECT_TRUE(manual.isSet());
        // Two events hold two handles, and both are closed when their objects go out of scope.
        EXPECT_EQ(win::openKernelHandles(), handles + 2);
    }
    EXPECT_EQ(win::openKernelHandles(), handles);
}

TEST(EventObjects, SetInOneThreadIsSeenByAPollingThread)
{
    Event done(false, false);
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done.set();
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < limit) {
        seen = done.isSet();
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_TRUE(seen);
    // The poll that saw the event also reset it.
    EXPECT_FALSE(done.isSet());
}

TEST(EventObjects, CreationAndWaitFailuresThrowWinError)
{
    win::failNextCreateEvent();
    try {
        Event event(true, false);
        ADD_FAILURE();
    } catch (const vq::qel::osdep::WinError& e) {
        EXPECT_EQ(e.sourceLine, 25);
        EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\Event");
        EXPECT_EQ(e.getNativeError(), static_cast<int>(win::ERROR_NOT_ENOUGH_MEMORY));
    }
    Event event(true, false);
    win::failNextWait();
    try {
        event.isSet();
        ADD_FAILURE();
    } catch (const vq::qel::osdep::WinError& e) {
        EXPECT_EQ(e.sourceLine, 61);
        EXPECT_EQ(e.getErrorCode(), 1) << "ERROR_INVALID_HANDLE";
    }
}

TEST(CriticalSections, ScopedLockExcludesOtherThreadsAndLeavesOnException)
{
    const unsigned live = win::liveCriticalSections();
    {
        CriticalSection lock;
        int counter = 0;
        auto work = [&] {
            for (int i = 0; i < 2000; ++i) {
                ScopedLock guard(lock);
                ScopedLock again(lock); // the lock is recursive
                // Reading, yielding and then writing widens the gap another thread could use, so
                // without exclusion increments would be lost and the total would fall below 4000.
                const int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        };
        std::thread a(work), b(work);
        a.join();
        b.join();
        EXPECT_EQ(counter, 4000);

        try {
            ScopedLock guard(lock);
            throw std::runtime_error("leave anyway");
        } catch (const std::runtime_error&) {
        }
        bool free = false;
        // Another thread can enter only if the guard left the lock during unwinding; otherwise
        // join would never return.
        std::thread([&] {
            lock.enter();
            free = true;
            lock.leave();
        }).join();
        EXPECT_TRUE(free);
        // Only this test's lock is live until the scope ends.
        EXPECT_EQ(win::liveCriticalSections(), live + 1);
    }
    EXPECT_EQ(win::liveCriticalSections(), live);
}

} // namespace
