// Kitbase::MT::Pullable<T, Mutex>: a value that many threads read without
// waiting, edited under a lock, and refreshed from a source of its own at a
// period (the configuration record of a trace service, re-read from its
// file once a minute). The period is measured on the steady clock, so a
// wall clock set back or forward neither holds a pull up nor brings it on.
//
// Readers never take the lock while no writer is at work: the state lives
// in atomic words and a reader copies it between two counters, begun and
// done, that every writer moves (a sequence lock). A copy that overlapped a
// writer is taken again under the lock. So every snapshot is the state
// wholly before or wholly after each edit and each pull.
//
// A pull (which may read a file, or run a command) runs under no lock: one
// thread claims it, works on a copy, and takes the lock only to install
// the result. Meanwhile other threads go on with the current state, and an
// edit made while the pull ran wins (the pull's result is dropped).
//
// T must be trivially copyable: it is copied word by word, a machine word
// at a time.
#pragma once

#include "kitbase/native/os.h"
#include "simpletime/steady_clock.h"

#include <jotwell/simpletime.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Kitbase {
namespace MT {

template <class T, class Mutex>
class Pullable {
public:
    // What a snapshot gives: the value and the re-reading settings.
    struct State {
        T value;
        bool pullable; // re-reading on
        SimpleTime::Duration period;
        SimpleTime::Duration last; // when the last pull ran, on the steady clock
    };

    // The first snapshot pulls at once when pullable is on.
    Pullable(const T& initial, bool pullable, const SimpleTime::Duration& period);
    virtual ~Pullable() {}
    Pullable(const Pullable&) = delete;
    Pullable& operator=(const Pullable&) = delete;

    // Refreshes value from the source; false when that failed. Called by
    // one thread at a time, under no lock (edits may run meanwhile), on a
    // copy of the value; may throw (a failure).
    virtual bool pull(T& value) = 0;

    // A copy of the state. When re-reading is on and the period has run
    // out, pulls first (on this thread), unless another thread is pulling:
    // then the current state. The pull's success is not told.
    State snapshot();
    // The value of snapshot(), copied straight into value: what a reader on
    // a hot path takes. Lock-free while no writer is at work and no pull
    // may be due; otherwise as snapshot().
    void snapshot_value(T& value);

    // The value's summary (see summarise), read consistently and without a
    // lock. False when that is not possible cheaply: a writer is at work,
    // a pull may be due, or the value has no summary; then take a
    // snapshot instead.
    bool read_summary(std::uint32_t& summary) const;
    // The same, with the steady second from which a pull may be due by the
    // cheap clock (LLONG_MAX when re-reading is off).
    bool read_summary(std::uint32_t& summary, std::int64_t& due_from) const;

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

    // Around a fork of the process: hold the writer lock before it, so
    // that no write is half done in the copy; release it after it in the
    // parent, renew it in the child (where its holder's thread is gone).
    void hold_for_fork() { mutex_.lock(); }
    void release_after_fork() { mutex_.unlock(); }
    void renew_after_fork() { mutex_.renew_after_fork(); }

protected:
    // A word that stands for what most readers need of a value, kept beside
    // it and read in one load; 0 means "none". Called under the writer
    // lock each time the state is stored.
    virtual std::uint32_t summarise(const T&) const { return 0; }
    // Stores the summary of the current value again: for a holder whose
    // summarise becomes callable only after this base was built.
    void resummarise();
    // Called after each writer left, once what it stored is visible to
    // readers; under no lock of this holder.
    virtual void changed() {}

private:
    static_assert(std::is_trivially_copyable<State>::value, "the state is copied word by word");
    static_assert(offsetof(State, value) == 0, "the value is the state's first words");
    // A machine word: loaded and stored whole without a lock on every
    // platform the library runs on.
    using Word = std::uintptr_t;
    static constexpr std::size_t word_count = (sizeof(State) + sizeof(Word) - 1) / sizeof(Word);

    void load(State& s) const;
    // The value alone, from the words, into its destination.
    void load_value(T& value) const;
    // Words 0 to n - 1 into out, unrolled: a statement takes a snapshot.
    template <std::size_t... I>
    void load_words(unsigned char* out, std::index_sequence<I...>) const
    {
        (load_word(out + I * sizeof(Word), I), ...);
    }
    void load_word(unsigned char* out, std::size_t i) const
    {
        const Word w = words_[i].load(std::memory_order_acquire);
        std::memcpy(out, &w, sizeof(Word));
    }
    // A consistent copy: lock-free unless a writer is at work.
    void copy(State& s);
    void store(const State& s);
    void begin_write();
    void end_write();
    bool due(const State& s) const;
    static void set_pullable(State& s, bool on);
    static std::int64_t due_second(const State& s);

    Pullable* owner_; // for pull
    std::atomic<Word> words_[word_count];
    // The steady second from which a pull may be due, from the cheap
    // clock; never for re-reading off. Lets a reader skip the precise clock.
    std::atomic<std::int64_t> due_from_;
    std::atomic<std::uint32_t> summary_;
    // The process id of the thread that claimed the pull; 0 for none. A
    // child made by fork while its parent pulled finds the parent's id:
    // that pull never ends in the child, so the child claims it anew.
    std::atomic<int> puller_;
    std::atomic<std::uint32_t> edits_; // edits opened so far

    Mutex mutex_;
    std::int32_t mode_; // 1 while a writer holds the lock
    std::atomic<std::uint32_t> begun_;
    std::atomic<std::uint32_t> done_;
};

template <class T, class Mutex>
Pullable<T, Mutex>::Pullable(const T& initial, bool pullable, const SimpleTime::Duration& period)
    : owner_(this), due_from_(0), summary_(0), puller_(0), edits_(0), mode_(0), begun_(0), done_(0)
{
    State s{initial, pullable, period, SimpleTime::steady_now() + -period};
    store(s);
}

template <class T, class Mutex>
void Pullable<T, Mutex>::load(State& s) const
{
    // Acquire loads: a word written by a writer brings along that writer's
    // begun count, which the reader checks after the copy.
    Word words[word_count];
    for (std::size_t i = 0; i < word_count; ++i) words[i] = words_[i].load(std::memory_order_acquire);
    std::memcpy(static_cast<void*>(&s), words, sizeof(State));
}

template <class T, class Mutex>
void Pullable<T, Mutex>::load_value(T& value) const
{
    // Whole words go straight to their place; a last part word, if any,
    // through a copy of its used bytes.
    constexpr std::size_t whole = sizeof(T) / sizeof(Word);
    constexpr std::size_t rest = sizeof(T) % sizeof(Word);
    unsigned char* out = reinterpret_cast<unsigned char*>(&value);
    load_words(out, std::make_index_sequence<whole>());
    if (rest) {
        const Word w = words_[whole].load(std::memory_order_acquire);
        std::memcpy(out + whole * sizeof(Word), &w, rest);
    }
}

template <class T, class Mutex>
void Pullable<T, Mutex>::store(const State& s)
{
    // Release stores: none becomes visible before the begun count that
    // announced this writer.
    Word words[word_count] = {};
    std::memcpy(words, static_cast<const void*>(&s), sizeof(State));
    for (std::size_t i = 0; i < word_count; ++i) words_[i].store(words[i], std::memory_order_release);
    due_from_.store(due_second(s), std::memory_order_release);
    summary_.store(summarise(s.value), std::memory_order_release);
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
    const bool wrote = mode_ == 1;
    if (wrote) done_.store(done_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    mode_ = 0;
    mutex_.unlock();
    if (wrote) changed();
}

template <class T, class Mutex>
std::int64_t Pullable<T, Mutex>::due_second(const State& s)
{
    if (!s.pullable) return LLONG_MAX;
    const double due_ms = s.last / SimpleTime::Millisecond +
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
    // The cheap clock may lag the precise one by up to a tick, so it can
    // show that the due second has come, never that it has not: only a
    // reading before the second ahead of the due one proves "not yet".
    if (SimpleTime::coarse_steady_seconds() < due_from_.load(std::memory_order_relaxed) - 1) return false;
    return !(SimpleTime::steady_now() + -s.last < s.period);
}

template <class T, class Mutex>
void Pullable<T, Mutex>::copy(State& s)
{
    const std::uint32_t done = done_.load(std::memory_order_acquire);
    load(s);
    if (begun_.load(std::memory_order_relaxed) != done) {
        // A writer is or was at work: wait for it, as a reader.
        mutex_.lock();
        mode_ = 0;
        load(s);
        mutex_.unlock();
    }
}

template <class T, class Mutex>
typename Pullable<T, Mutex>::State Pullable<T, Mutex>::snapshot()
{
    State s;
    copy(s);
    if (!due(s)) return s;
    // One thread pulls; the others go on with the state they have.
    const int process = Native::Os::process_id();
    int puller = 0;
    if (!puller_.compare_exchange_strong(puller, process, std::memory_order_acq_rel) &&
        (puller == process || !puller_.compare_exchange_strong(puller, process, std::memory_order_acq_rel)))
        return s;
    const std::uint32_t edits = edits_.load(std::memory_order_acquire);
    // Another thread may have pulled between the copy and the claim.
    copy(s);
    if (due(s)) {
        T value = s.value;
        try {
            (void)owner_->pull(value); // a failure leaves whatever the pull left; retried a period later
        } catch (...) {
        }
        begin_write();
        load(s);
        // An edit opened since the claim wins: the pull began from what the
        // edit replaced, and may have read a source the edit changed.
        if (edits_.load(std::memory_order_relaxed) == edits) {
            s.value = value;
            s.last = SimpleTime::steady_now();
            store(s);
        }
        end_write();
    }
    puller_.store(0, std::memory_order_release);
    return s;
}

template <class T, class Mutex>
void Pullable<T, Mutex>::snapshot_value(T& value)
{
    const std::uint32_t done = done_.load(std::memory_order_acquire);
    load_value(value);
    const std::int64_t due_from = due_from_.load(std::memory_order_acquire);
    // No writer overlapped the copy, and the cheap clock proves that no
    // pull is due (never due with re-reading off): the copy is the value.
    if (begun_.load(std::memory_order_relaxed) == done &&
        (due_from == LLONG_MAX || SimpleTime::coarse_steady_seconds() < due_from - 1))
        return;
    value = snapshot().value;
}

template <class T, class Mutex>
bool Pullable<T, Mutex>::read_summary(std::uint32_t& summary) const
{
    std::int64_t due_from = 0;
    return read_summary(summary, due_from);
}

template <class T, class Mutex>
bool Pullable<T, Mutex>::read_summary(std::uint32_t& summary, std::int64_t& due_from_out) const
{
    const std::uint32_t done = done_.load(std::memory_order_acquire);
    const std::uint32_t word = summary_.load(std::memory_order_acquire);
    const std::int64_t due_from = due_from_.load(std::memory_order_acquire);
    if (begun_.load(std::memory_order_relaxed) != done) return false;
    if (word == 0) return false;
    // Never due with re-reading off: no clock to read.
    if (due_from != LLONG_MAX && SimpleTime::coarse_steady_seconds() >= due_from - 1) return false;
    summary = word;
    due_from_out = due_from;
    return true;
}

template <class T, class Mutex>
void Pullable<T, Mutex>::resummarise()
{
    begin_write();
    State s;
    load(s);
    store(s);
    end_write();
}

template <class T, class Mutex>
void Pullable<T, Mutex>::set_pullable(State& s, bool on)
{
    const bool was = s.pullable;
    s.pullable = on;
    if (!was && on) s.last = SimpleTime::steady_now() + -s.period;
    if (was && !on) s.value = T();
}

template <class T, class Mutex>
Pullable<T, Mutex>::Edit::Edit(Pullable& holder) : holder_(holder)
{
    holder_.begin_write();
    holder_.edits_.fetch_add(1, std::memory_order_acq_rel);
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
