// The statement lock: threads that want it at once each get it in turn,
// none sleeps on past its owner's release, and a group commit's stager
// can tell whether another thread waits for it.
#include "kitbase/mt/owner_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Kitbase::MT::OwnerLock;

// The owner's own look, which a group commit's stager takes under the
// lock: true only while another thread waits for it.
TEST(OwnerLock, WantedWhileHeldOnlyWhileAnotherThreadWaits)
{
    OwnerLock lock;
    lock.lock();
    EXPECT_FALSE(lock.wanted_while_held()) << "nobody waits";
    std::atomic<bool> started{false};
    std::thread waiter([&] {
        started = true;
        lock.lock();
        lock.unlock();
    });
    while (!started.load()) std::this_thread::yield();
    // The waiter counts itself before it spins or sleeps; a look that
    // never sees it never ends, and the test's time limit fails it.
    while (!lock.wanted_while_held()) std::this_thread::yield();
    lock.unlock();
    waiter.join();
    lock.lock();
    EXPECT_FALSE(lock.wanted_while_held()) << "after the waiter had its turn";
    lock.unlock();
}

// More threads than processors, each taking the lock again and again,
// nested, as statements inside statements do: every thread's turns must
// end, and the count kept under the lock must hold every turn. A wake
// lost between a failed try and the sleep leaves a thread asleep beside
// a free lock, and the test's time limit fails it; a turn given to two
// threads at once loses increments (and the thread sanitizer reports
// the race).
TEST(OwnerLock, ThreadsTakingTurnsAllFinishWithEveryTurnCounted)
{
    constexpr int threads = 6;
    constexpr int turns = 20000;
    OwnerLock lock;
    long counted = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < turns; ++i) {
                lock.lock();
                lock.lock();
                ++counted;
                lock.unlock();
                if (i % 64 == 0) std::this_thread::yield();
                lock.unlock();
            }
        });
    for (auto& t : pool) t.join();
    lock.lock();
    EXPECT_EQ(long(threads) * turns, counted);
    EXPECT_TRUE(lock.held_here());
    lock.unlock();
    EXPECT_FALSE(lock.held_here());
}

} // namespace
