// Kitbase::MT::Pullable<T, Mutex>: a value that many threads read without
// waiting, edited under a lock, and refreshed from a source of its own at a
// period (the configuration record of a trace service, re-read from its
// file once a minute).
//
// Readers never take the lock while no writer is at work: the state lives
// in atomic words and a reader copies it between two counters, begun and
// done, that every writer moves (a sequence lock). A copy that overlapped a
// writer is taken again under the lock. So every snapshot is the state
// wholly before or wholly after each edit and each pull.
//
// T must be trivially copyable: it is copied word by word.
#pragma once

#include "kitbase/native/os.h"
#include "simpletime/clock_override.h"

#include <jotwell/simpletime.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Kitbase {
namespace MT {

template <class T, class Mutex>
class Pullable {
public:
    // What a snapshot gives: the value and the re-reading settings.
    struct State {
        T value;
        bool pullable;                    // re-reading on
        SimpleTime::Duration period;
        SimpleTime::PhysicalTime last;    // when the last pull ran
    };

    // The first snapshot pulls at once when pullable is on.
    Pullable(const T& initial, bool pullable, const SimpleTime::Duration& period);
    virtual ~Pullable() {}
    Pullable(const Pullable&) = delete;
    Pullable& operator=(const Pullable&) = delete;

    // Refreshes value from the source; false when that failed. Called under
    // the writer lock, so by one thread at a time; may throw (a failure).
    virtual bool pull(T& value) = 0;

    // A copy of the state. When re-reading is on and the period has run
    // out, pulls first (on this thread); the pull's success is not told.
    State snapshot();

    // Copies size bytes at offset of the value, consistently, without a
    // lock. False when that is not possible cheaply: a writer is at work,
    // or a pull may be due; then take a snapshot instead.
    bool peek(std::size_t offset, std::size_t size, void* out) const;

    // Exclusive access to the state for its lifetime. Opening it switches
    // re-reading off (so the value returns to its default if it was on).
    class Edit {
    public:
        explicit Edit(Pullable& holder);
        ~Edit();
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;

        T& value() { return state_.value; }
        const State& state() const { return state_; }
        // Off to on: the next snapshot pulls. On to off: the value returns
        // to T's default.
        void set_pullable(bool on);
        // A negative period is zero; switches re-reading on.
        void set_period(const SimpleTime::Duration& period);
        // Switches re-reading off, then stores the value.
        void set_value(const T& value);

    private:
        Pullable& holder_;
        State state_;
    };

protected:
    // For a holder's own writer-locked work besides edits.
    Mutex& mutex() { return mutex_; }

private:
    static_assert(std::is_trivially_copyable<State>::value, "the state is copied word by word");
    static constexpr std::size_t word_count = (sizeof(State) + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);

    void load(State& s) const;
    void store(const State& s);
    void begin_write();
    void end_write();
    bool due(const State& s) const;
    static void set_pullable(State& s, bool on);
    static std::int64_t due_second(const State& s);

    Pullable* owner_;                                 // for pull
    std::atomic<std::uint32_t> words_[word_count];
    // The second from which a pull may be due, from the cheap clock; never
    // for re-reading off. Lets a reader skip the precise clock.
    std::atomic<std::int64_t> due_from_;

    Mutex mutex_;
    std::int32_t mode_;                               // 1 while a writer holds the lock
    std::atomic<std::uint32_t> begun_;
    std::atomic<std::uint32_t> done_;
};

template <class T, class Mutex>
Pullable<T, Mutex>::Pullable(const T& initial, bool pullable, const SimpleTime::Duration& period)
    : owner_(this), due_from_(0), mode_(0), begun_(0), done_(0)
{
    State s{initial, pullable, period, SimpleTime::clock().now() - period};
    store(s);
}

template <class T, class Mutex>
void Pullable<T, Mutex>::load(State& s) const
{
    // Acquire loads: a word written by a writer brings along that writer's
    // begun count, which the reader checks after the copy.
    alignas(State) unsigned char bytes[word_count * sizeof(std::uint32_t)];
    for (std::size_t i = 0; i < word_count; ++i) {
        const std::uint32_t w = words_[i].load(std::memory_order_acquire);
        std::memcpy(bytes + i * sizeof w, &w, sizeof w);
    }
    std::memcpy(static_cast<void*>(&s), bytes, sizeof(State));
}

template <class T, class Mutex>
void Pullable<T, Mutex>::store(const State& s)
{
    // Release stores: none becomes visible before the begun count that
    // announced this writer.
    alignas(State) unsigned char bytes[word_count * sizeof(std::uint32_t)] = {};
    std::memcpy(bytes, static_cast<const void*>(&s), sizeof(State));
    for (std::size_t i = 0; i < word_count; ++i) {
        std::uint32_t w;
        std::memcpy(&w, bytes + i * sizeof w, sizeof w);
        words_[i].store(w, std::memory_order_release);
    }
    due_from_.store(due_second(s), std::memory_order_release);
}

template <class T, class Mutex>
void Pullable<T, Mutex>::begin_write()
{
    mutex_.lock();
    mode_ = 1;
    begun_.store(begun_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

template <class T, class Mutex>
void Pullable<T, Mutex>::end_write()
{
    if (mode_ == 1) done_.store(done_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    mode_ = 0;
    mutex_.unlock();
}

template <class T, class Mutex>
std::int64_t Pullable<T, Mutex>::due_second(const State& s)
{
    if (!s.pullable) return LLONG_MAX;
    const double due_ms = (s.last - SimpleTime::PhysicalTime()) / SimpleTime::Millisecond +
                          (s.period < SimpleTime::Duration::Zero ? 0.0 : s.period / SimpleTime::Millisecond);
    const double second = std::floor(due_ms / 1000.0);
    if (!(second > -9.0e18)) return 0;
    if (!(second < 9.0e18)) return LLONG_MAX;
    return static_cast<std::int64_t>(second);
}

template <class T, class Mutex>
bool Pullable<T, Mutex>::due(const State& s) const
{
    if (!s.pullable) return false;
    // The cheap clock may lag the precise one by a tick: before the due
    // second it certainly is not due. A test's clock is always asked.
    if (!SimpleTime::clock_replaced() &&
        Native::Os::coarse_seconds() < due_from_.load(std::memory_order_relaxed))
        return false;
    return !(SimpleTime::clock().now() - s.last < s.period);
}

template <class T, class Mutex>
typename Pullable<T, Mutex>::State Pullable<T, Mutex>::snapshot()
{
    State s;
    const std::uint32_t done = done_.load(std::memory_order_acquire);
    load(s);
    if (begun_.load(std::memory_order_relaxed) != done) {
        // A writer is or was at work: wait for it, as a reader.
        mutex_.lock();
        mode_ = 0;
        load(s);
        mutex_.unlock();
    }
    if (!due(s)) return s;

    begin_write();
    load(s);
    // Another thread may have pulled meanwhile.
    if (due(s)) {
        bool ok = false;
        try {
            ok = owner_->pull(s.value);
        } catch (...) {
            ok = false;
        }
        (void)ok;   // a failure leaves whatever the pull left, and is retried a period later
        s.last = SimpleTime::clock().now();
        store(s);
    }
    end_write();
    return s;
}

template <class T, class Mutex>
bool Pullable<T, Mutex>::peek(std::size_t offset, std::size_t size, void* out) const
{
    if (SimpleTime::clock_replaced()) return false;
    if (Native::Os::coarse_seconds() >= due_from_.load(std::memory_order_relaxed)) return false;
    const std::size_t at = offsetof(State, value) + offset;
    const std::size_t first = at / sizeof(std::uint32_t);
    const std::size_t last = (at + size + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);
    std::uint32_t words[word_count];
    const std::uint32_t done = done_.load(std::memory_order_acquire);
    for (std::size_t i = first; i < last; ++i) words[i] = words_[i].load(std::memory_order_acquire);
    if (begun_.load(std::memory_order_relaxed) != done) return false;
    std::memcpy(out, reinterpret_cast<const unsigned char*>(words) + at, size);
    return true;
}

template <class T, class Mutex>
void Pullable<T, Mutex>::set_pullable(State& s, bool on)
{
    const bool was = s.pullable;
    s.pullable = on;
    if (!was && on) s.last = SimpleTime::clock().now() - s.period;
    if (was && !on) s.value = T();
}

template <class T, class Mutex>
Pullable<T, Mutex>::Edit::Edit(Pullable& holder) : holder_(holder)
{
    holder_.begin_write();
    holder_.load(state_);
    Pullable::set_pullable(state_, false);
}

template <class T, class Mutex>
Pullable<T, Mutex>::Edit::~Edit()
{
    holder_.store(state_);
    holder_.end_write();
}

template <class T, class Mutex>
void Pullable<T, Mutex>::Edit::set_pullable(bool on)
{
    Pullable::set_pullable(state_, on);
}

template <class T, class Mutex>
void Pullable<T, Mutex>::Edit::set_period(const SimpleTime::Duration& period)
{
    state_.period = period < SimpleTime::Duration::Zero ? SimpleTime::Duration::Zero : period;
    Pullable::set_pullable(state_, true);
}

template <class T, class Mutex>
void Pullable<T, Mutex>::Edit::set_value(const T& value)
{
    Pullable::set_pullable(state_, false);
    state_.value = value;
}

} // namespace MT
} // namespace Kitbase
