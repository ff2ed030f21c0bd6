// Kitbase::MT::OwnerLock: a re-entrant lock kept in one atomic word, the
// owner's thread id (0 when free), and a depth only the owner touches.
// Taking a free lock or one the thread already holds is one atomic
// operation; only a thread that finds another owner asks the operating
// system to let it sleep on the word until the owner lets go.
//
// Thread safety: any thread may lock; only the owner unlocks. Thread ids
// are never 0.
//
// Pause is called where a lock taken is not yet counted, and where one
// counted down is not yet let go: the two places a signal handler that
// takes the lock finds it half changed. The library's lock does nothing
// there; a test's lock raises a signal there to show the handler only
// borrows it.
#pragma once

#include "kitbase/native/os.h"

#include <atomic>
#include <cstdint>

namespace Kitbase {
namespace MT {

// The pause of the library's lock: nothing.
struct NoPause {
    static void between() {}
};

template <class Pause = NoPause>
class BasicOwnerLock {
public:
    BasicOwnerLock() : owner_(0), depth_(0), asleep_(0), wanting_(0) {}
    BasicOwnerLock(const BasicOwnerLock&) = delete;
    BasicOwnerLock& operator=(const BasicOwnerLock&) = delete;

    void lock()
    {
        const std::uint32_t self = Native::Os::thread_id();
        // Only this thread can have put its own id there.
        if (owner_.load(std::memory_order_relaxed) == self) {
            // Held here with no count (0, or a mark left as below): a
            // signal handler has stopped this thread between taking the
            // lock and counting it, or between the last unlock's count and
            // its letting go. The stopped frame decides what becomes of the
            // lock; the handler only borrows it. Its count then carries the
            // lent mark, so that its last unlock finds the count not yet 0
            // and leaves the lock as it is; the stopped frame sets the
            // count, or lets the lock go.
            const std::uint32_t depth = depth_.load(std::memory_order_relaxed);
            depth_.store(depth == 0 ? lent | 1 : depth + 1, std::memory_order_relaxed);
            return;
        }
        std::uint32_t free = 0;
        if (!owner_.compare_exchange_strong(free, self, std::memory_order_acquire, std::memory_order_relaxed))
            wait_for(self);
        Pause::between();
        depth_.store(1, std::memory_order_relaxed);
    }

    // lock() without waiting: false when another thread holds the lock.
    bool try_lock()
    {
        const std::uint32_t self = Native::Os::thread_id();
        std::uint32_t free = 0;
        if (owner_.load(std::memory_order_relaxed) == self) {
            lock(); // lent, as in lock()
            return true;
        }
        if (!owner_.compare_exchange_strong(free, self, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        depth_.store(1, std::memory_order_relaxed);
        return true;
    }

    void unlock()
    {
        // The count is read once: a handler may borrow the lock between
        // this thread's look and its store, and leaves the count as it
        // found it, but a second read after the store would find its lent
        // mark instead of 0 and keep the lock for ever.
        const std::uint32_t depth = depth_.load(std::memory_order_relaxed) - 1;
        depth_.store(depth, std::memory_order_relaxed);
        if (depth != 0) return;
        Pause::between();
        // Sequentially consistent with the sleepers' mark, so that either
        // the owner sees the mark or the sleeper sees the lock free.
        owner_.store(0, std::memory_order_seq_cst);
        if (asleep_.load(std::memory_order_seq_cst) != 0 && asleep_.exchange(0, std::memory_order_seq_cst) != 0)
            Native::Os::wake_one_on(asleep_);
    }

    // True when the calling thread holds the lock.
    bool held_here() const { return owner_.load(std::memory_order_relaxed) == Native::Os::thread_id(); }

    // Under the lock: true when another thread waits for it, as far as the
    // owner can tell now (a hint: it may change at once).
    bool wanted_while_held() const { return wanting_.load(std::memory_order_relaxed) != 0; }

    // In a child process made by fork, on the thread that forked, after it
    // took this lock once more just before the fork (so no other thread
    // held it then): the thread holds it as often as it did before that
    // last take, under its new id, or the lock is free. Threads of the
    // parent that waited for it do not exist here.
    void renew_after_fork()
    {
        asleep_.store(0, std::memory_order_relaxed);
        wanting_.store(0, std::memory_order_relaxed);
        const std::uint32_t depth = depth_.load(std::memory_order_relaxed) - 1;
        depth_.store(depth, std::memory_order_relaxed);
        // A lent take leaves its mark: the frame it stopped still decides,
        // under the thread's new id.
        owner_.store(depth != 0 ? Native::Os::thread_id() : 0, std::memory_order_relaxed);
    }

private:
    void wait_for(std::uint32_t self)
    {
        wanting_.fetch_add(1, std::memory_order_relaxed);
        take_contended(self);
        wanting_.fetch_sub(1, std::memory_order_relaxed);
    }

    // A thread about to sleep marks the lock before each try and sleeps
    // only while the mark stands; an owner that lets go frees the word,
    // then takes the mark away and wakes one sleeper if there was one. A
    // woken thread marks the lock again before it tries, for the sleepers
    // still there, so it wakes the next one when it lets go in turn. An
    // owner that takes the lock again at once, while the woken thread is
    // still on its way, lets go without a system call.
    void take_contended(std::uint32_t self)
    {
        // The lock is often let go within a record's layout: a short spin
        // with the processor's pause may take it without a system call.
        // A longer one only keeps the processor from the owner where
        // threads outnumber processors.
        for (int round = 0; round < spin_rounds; ++round) {
            Native::Os::cpu_relax();
            std::uint32_t free = 0;
            if (owner_.load(std::memory_order_relaxed) == 0 &&
                owner_.compare_exchange_strong(free, self, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
        for (;;) {
            asleep_.store(1, std::memory_order_seq_cst);
            std::uint32_t free = 0;
            if (owner_.compare_exchange_strong(free, self, std::memory_order_seq_cst, std::memory_order_relaxed))
                return;
            Native::Os::wait_on(asleep_, 1);
        }
    }

    // A few hundred nanoseconds on current processors.
    static constexpr int spin_rounds = 20;
    // In the count of takes lent to a signal handler (see lock()); never
    // reached by real nesting.
    static constexpr std::uint32_t lent = 0x80000000u;

    std::atomic<std::uint32_t> owner_;
    // The owner's; meaningless while the lock is free. Atomic only so that
    // each read and store is one, for a signal handler on the owner's
    // thread: never changed by two threads at once.
    std::atomic<std::uint32_t> depth_;
    std::atomic<std::uint32_t> asleep_;  // 1 while a thread may sleep on it
    std::atomic<std::uint32_t> wanting_; // in wait_for, asleep or not
};

using OwnerLock = BasicOwnerLock<>;

} // namespace MT
} // namespace Kitbase
