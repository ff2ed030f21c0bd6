// The statement lock: threads that want it at once each get it in turn,
// none sleeps on past its owner's release, and a group commit's stager
// can tell whether another thread waits for it.
#include "kitbase/mt/owner_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

using Kitbase::MT::BasicOwnerLock;
using Kitbase::MT::OwnerLock;

std::atomic<bool> raise_between{false};
std::atomic<int> handler_turns{0};

// Raises the signal once, when asked, where the lock is half taken or
// half let go.
struct RaiseBetween {
    static void between()
    {
        if (raise_between.exchange(false)) std::raise(SIGTERM);
    }
};
using SignalledLock = BasicOwnerLock<RaiseBetween>;
SignalledLock* signalled_lock = nullptr;

// A signal handler that states something: it takes the lock and lets it go.
void take_in_handler(int)
{
    signalled_lock->lock();
    ++handler_turns;
    signalled_lock->unlock();
}

// A signal handler that takes the lock while its thread is in the middle
// of lock() (taken, not yet counted) or of unlock() (counted down, not yet
// let go) borrows it: the thread's own call decides. Letting it go from
// the handler would leave the thread believing it holds a free lock, which
// another thread may then take beside it.
TEST(OwnerLock, SignalHandlerInsideLockOrUnlockOnlyBorrowsIt)
{
    SignalledLock lock;
    signalled_lock = &lock;
    struct Handler {
        Handler() : before(std::signal(SIGTERM, take_in_handler)) {}
        ~Handler() { std::signal(SIGTERM, before); }
        // Windows puts the default action back before it calls a handler.
        static void arm() { std::signal(SIGTERM, take_in_handler); }
        void (*before)(int);
    } handler;

    raise_between = true;
    lock.lock();
    EXPECT_EQ(1, handler_turns.load()) << "the handler ran inside lock()";
    ASSERT_TRUE(lock.held_here()) << "the handler let go of a lock its thread had just taken";
    std::atomic<bool> taken_beside{false};
    std::thread other([&] {
        lock.lock();
        taken_beside = true;
        lock.unlock();
    });
    // The other thread must wait for this one's unlock.
    while (!lock.wanted_while_held()) std::this_thread::yield();
    EXPECT_FALSE(taken_beside.load());

    Handler::arm();
    raise_between = true;
    lock.unlock();
    EXPECT_EQ(2, handler_turns.load()) << "the handler ran inside unlock()";
    other.join();
    EXPECT_TRUE(taken_beside.load());
    EXPECT_FALSE(lock.held_here());
}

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
