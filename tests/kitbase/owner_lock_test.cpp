// The statement lock's hint to a group commit's writer: whether a record
// is on its way (another thread holds the lock or waits for it).
#include "kitbase/mt/owner_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using Kitbase::MT::OwnerLock;

// A thread that takes the lock on request and lets it go on request.
class Holder {
public:
    explicit Holder(OwnerLock& lock)
        : thread_([this, &lock] {
              while (step_.load() < 1) std::this_thread::yield();
              lock.lock();
              lock.lock();
              step_ = 2;
              while (step_.load() < 3) std::this_thread::yield();
              lock.unlock();
              lock.unlock();
              step_ = 4;
          })
    {
    }
    ~Holder()
    {
        if (step_.load() < 1) step_ = 1;
        if (step_.load() < 3) {
            while (step_.load() < 2) std::this_thread::yield();
            step_ = 3;
        }
        thread_.join();
    }
    void take()
    {
        step_ = 1;
        while (step_.load() < 2) std::this_thread::yield();
    }
    void let_go()
    {
        step_ = 3;
        while (step_.load() < 4) std::this_thread::yield();
    }

private:
    std::atomic<int> step_{0};
    std::thread thread_;
};

TEST(OwnerLock, WantedElsewhereOnlyWhileAnotherThreadHasIt)
{
    const struct {
        const char* name;
        int held_here;       // times this thread holds it
        bool held_elsewhere; // another thread holds it, twice
        bool wanted;
    } cases[] = {
        {"free", 0, false, false},
        {"held here", 1, false, false},
        {"held here twice", 2, false, false},
        {"held by another thread", 0, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        OwnerLock lock;
        Holder other(lock);
        for (int i = 0; i < k.held_here; ++i) lock.lock();
        if (k.held_elsewhere) other.take();
        EXPECT_EQ(k.wanted, lock.wanted_elsewhere());
        EXPECT_EQ(k.held_here > 0, lock.held_here());
        if (k.held_elsewhere) {
            other.let_go();
            EXPECT_FALSE(lock.wanted_elsewhere()) << "after the other thread let go";
        }
        for (int i = 0; i < k.held_here; ++i) lock.unlock();
        EXPECT_FALSE(lock.wanted_elsewhere()) << "once free";
    }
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

} // namespace
