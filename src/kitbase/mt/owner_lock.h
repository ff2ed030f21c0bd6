// Kitbase::MT::OwnerLock: a re-entrant lock kept in one atomic word, the
// owner's thread id (0 when free), and a depth only the owner touches.
// Taking a free lock or one the thread already holds is one atomic
// operation; only a thread that finds another owner goes to the operating
// system's lock and sleeps there until the owner lets go.
//
// Thread safety: any thread may lock; only the owner unlocks. Thread ids
// are never 0.
#pragma once

#include "kitbase/mt/monitor.h"
#include "kitbase/native/os.h"

#include <atomic>
#include <cstdint>

namespace Kitbase {
namespace MT {

class OwnerLock {
public:
    OwnerLock() : owner_(0), depth_(0), waiters_(0), wanting_(0) {}
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

    void lock()
    {
        const std::uint32_t self = Native::Os::thread_id();
        // Only this thread can have put its own id there.
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        std::uint32_t free = 0;
        if (!owner_.compare_exchange_strong(free, self, std::memory_order_acquire, std::memory_order_relaxed))
            wait_for(self);
        depth_ = 1;
    }

    void unlock()
    {
        if (--depth_ != 0) return;
        // Sequentially consistent with the waiters' count, so that either
        // the owner sees a waiter or the waiter sees the lock free.
        owner_.store(0, std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_seq_cst) != 0) {
            monitor_.lock();
            monitor_.wake_one();
            monitor_.unlock();
        }
    }

    // True when the calling thread holds the lock.
    bool held_here() const { return owner_.load(std::memory_order_relaxed) == Native::Os::thread_id(); }

    // True when another thread holds the lock or waits for it, as far as
    // the calling thread can tell now (a hint: it may change at once).
    // False while the calling thread holds it.
    bool wanted_elsewhere() const
    {
        const std::uint32_t owner = owner_.load(std::memory_order_relaxed);
        if (owner == Native::Os::thread_id()) return false;
        return owner != 0 || wanting_.load(std::memory_order_relaxed) != 0;
    }

    // The owner's wanted_elsewhere(): true when another thread waits for
    // the lock (a hint, as there). Only while the calling thread holds it;
    // saves looking up the calling thread's id.
    bool wanted_while_held() const { return wanting_.load(std::memory_order_relaxed) != 0; }

    // In a child process made by fork, on the thread that forked, after it
    // took this lock once more just before the fork (so no other thread
    // held it then): the thread holds it as often as it did before that
    // last take, under its new id, or the lock is free. Threads of the
    // parent that waited for it do not exist here.
    void renew_after_fork()
    {
        monitor_.renew_after_fork(false);
        waiters_.store(0, std::memory_order_relaxed);
        wanting_.store(0, std::memory_order_relaxed);
        --depth_;
        owner_.store(depth_ != 0 ? Native::Os::thread_id() : 0, std::memory_order_relaxed);
    }

private:
    void wait_for(std::uint32_t self)
    {
        wanting_.fetch_add(1, std::memory_order_relaxed);
        take_contended(self);
        wanting_.fetch_sub(1, std::memory_order_relaxed);
    }

    // A sleeper counts itself under the monitor before each try, and an
    // owner that sees it wakes one sleeper under the same monitor, so no
    // wake is lost between a failed try and the sleep.
    void take_contended(std::uint32_t self)
    {
        // Locks are held for a record's layout: spinning with the
        // processor's pause for about that long costs less than sleeping
        // and being woken, and, unlike giving the processor away, no
        // system call.
        for (int round = 0; round < spin_rounds; ++round) {
            Native::Os::cpu_relax();
            std::uint32_t free = 0;
            if (owner_.load(std::memory_order_relaxed) == 0 &&
                owner_.compare_exchange_strong(free, self, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
        monitor_.lock();
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        for (;;) {
            std::uint32_t free = 0;
            if (owner_.compare_exchange_strong(free, self, std::memory_order_seq_cst, std::memory_order_relaxed)) break;
            monitor_.wait();
        }
        waiters_.fetch_sub(1, std::memory_order_relaxed);
        monitor_.unlock();
    }

    // About a microsecond on current processors.
    static constexpr int spin_rounds = 100;

    std::atomic<std::uint32_t> owner_;
    std::uint32_t depth_;                // the owner's
    std::atomic<std::uint32_t> waiters_; // asleep on the monitor
    std::atomic<std::uint32_t> wanting_; // in wait_for, asleep or not
    Monitor monitor_;
};

} // namespace MT
} // namespace Kitbase
