// Gathering records, and writing them in batches.
#include "jotwell/logfile/commit_queue.h"

#include "jotwell/logfile/log_ofstream.h"
#include "kitbase/native/os.h"

#include <algorithm>
#include <thread>

namespace Jotwell {

namespace Os = Kitbase::Native::Os;

namespace {

// A waiter's turns of the pause instruction before it sleeps: a few
// hundred nanoseconds, the end of a write under way. Spinning longer only
// takes the processor from the writer where threads outnumber processors,
// and a sleeper costs its writer one system call to wake.
constexpr int spin_rounds = 20;
// Batches a writer writes before its own statement returns.
constexpr int max_batches = 2;

} // namespace

CommitQueue::CommitQueue()
    : staged_(0), stage_lock_(nullptr), target_(nullptr), fill_(0), state_(0), writer_(0), sleepers_(0), wakes_(0),
      owed_(false), lost_(0)
{
}

void CommitQueue::stage(LogOfstream& target, const char* data, std::size_t size)
{
    if (target_ != &target) {
        if ((state_.load(std::memory_order_acquire) >> 1) != staged()) settle_all();
        target_ = &target;
    }
    // The writer turns fill_ only while the copying bit is clear, so the
    // batch chosen here stays the stager's until the bit is cleared.
    const unsigned fill = fill_.fetch_or(copying, std::memory_order_acquire);
    Batch& batch = batches_[fill & 1];
    try {
        batch.bytes.append(data, size);
        batch.ends.push_back(batch.bytes.size());
    } catch (...) {
        batch.bytes.resize(batch.ends.empty() ? 0 : batch.ends.back());
        fill_.fetch_and(~copying, std::memory_order_release);
        throw;
    }
    batch.target = &target;
    staged_.store(staged_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    fill_.fetch_and(~copying, std::memory_order_release);
}

void CommitQueue::settle_from(Ticket ticket)
{
    const std::uint32_t self = Os::thread_id();
    int spins = 0;
    for (;;) {
        const std::uint64_t state = state_.load(std::memory_order_acquire);
        if ((state >> 1) >= ticket) return;
        std::uint32_t writer = writer_.load(std::memory_order_acquire);
        if (writer == self) {
            // A statement made in the middle of this thread's own write (in
            // a signal handler): the record is written when the write under
            // way ends, before that statement returns.
            owed_.store(true, std::memory_order_release);
            return;
        }
        if (writer == 0) {
            // The claim is one store of this thread's id: a signal landing
            // on either side of it sees at once whether its thread writes.
            if (writer_.compare_exchange_strong(writer, self, std::memory_order_acquire, std::memory_order_relaxed)) {
                write_staged();
                // Records staged on this thread while it wrote are its to
                // write too.
                if (owed_.exchange(false, std::memory_order_acq_rel)) ticket = std::max(ticket, staged());
            }
            continue;
        }
        if (spins < spin_rounds) {
            ++spins;
            Os::cpu_relax();
            continue;
        }
        sleep_while(state);
    }
}

void CommitQueue::write_staged()
{
    // Only the writer changes the state.
    Ticket settled = state_.load(std::memory_order_relaxed) >> 1;
    state_.store((settled << 1) | writing, std::memory_order_release);
    for (int batches = 1;; ++batches) {
        settled = write_next(settled);
        // Records staged meanwhile go out from here too, while the
        // system's structures for the file are still in this processor's
        // cache; only a few batches, so that the writer's own statement
        // returns.
        if (batches < max_batches && staged() > settled) {
            publish((settled << 1) | writing);
            continue;
        }
        // From here on the stream may be closed and gone.
        let_go(settled << 1);
        return;
    }
}

CommitQueue::Ticket CommitQueue::write_next(Ticket settled)
{
    // Turns the stager to the other batch, which the last writer left
    // empty; waits out a copy under way (a few bytes, unless the stager's
    // thread was preempted in it).
    unsigned fill = fill_.load(std::memory_order_relaxed);
    for (unsigned round = 1;; ++round) {
        if (!(fill & copying) &&
            fill_.compare_exchange_weak(fill, fill ^ 1u, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
        if (round % 256 == 0)
            std::this_thread::yield();
        else
            Os::cpu_relax();
        fill = fill_.load(std::memory_order_relaxed);
    }
    Batch& batch = batches_[fill & 1];
    const Ticket last = settled + batch.ends.size();
    const std::uint64_t lost = batch.ends.empty() ? 0 : write_batch(batch);
    batch.bytes.clear();
    batch.ends.clear();
    batch.target = nullptr;
    if (lost) lost_.fetch_add(lost, std::memory_order_release);
    return last;
}

std::uint64_t CommitQueue::write_batch(Batch& batch)
{
    LogOfstream& target = *batch.target;
    if (target.write_out(batch.bytes.data(), batch.bytes.size())) return 0;
    if (batch.ends.size() == 1) return 1;
    // Nothing of the batch is in the file: each record goes on its own,
    // and only those that fail again are lost.
    std::uint64_t lost = 0;
    std::size_t begin = 0;
    for (const std::size_t end : batch.ends) {
        if (!target.write_out(batch.bytes.data() + begin, end - begin)) ++lost;
        begin = end;
    }
    return lost;
}

// Sequentially consistent with the sleepers' count, so that either the
// writer sees a sleeper or the sleeper sees the new state before it
// sleeps. The sleeper reads the wake count before it looks at the state,
// and the writer moves the count on after storing the state and before
// waking, so a sleeper that saw the old state sleeps only while the count
// is unchanged: no wake falls between the look and the sleep.
void CommitQueue::publish(std::uint64_t state)
{
    state_.store(state, std::memory_order_seq_cst);
    wake_sleepers();
}

// The state first, then the writer's word: until the word is clear, a
// signal handler on the writing thread still finds its thread the writer
// (and leaves its record to it) rather than claim a write whose state is
// not yet told.
void CommitQueue::let_go(std::uint64_t state)
{
    state_.store(state, std::memory_order_seq_cst);
    writer_.store(0, std::memory_order_seq_cst);
    wake_sleepers();
}

void CommitQueue::wake_sleepers()
{
    if (sleepers_.load(std::memory_order_seq_cst) != 0) {
        wakes_.fetch_add(1, std::memory_order_seq_cst);
        Os::wake_all_on(wakes_);
    }
}

void CommitQueue::sleep_while(std::uint64_t seen)
{
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        const std::uint32_t wakes = wakes_.load(std::memory_order_seq_cst);
        if (state_.load(std::memory_order_seq_cst) != seen || writer_.load(std::memory_order_seq_cst) == 0) break;
        Os::wait_on(wakes_, wakes);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void CommitQueue::hold_for_fork()
{
    settle_all();
    // Nothing more is staged (the statement lock is held): a writer now
    // has nothing to write and lets go soon.
    const std::uint32_t self = Os::thread_id();
    for (;;) {
        std::uint32_t writer = 0;
        if (writer_.compare_exchange_strong(writer, self, std::memory_order_acquire, std::memory_order_relaxed)) break;
        sleep_while(state_.load(std::memory_order_seq_cst));
    }
    state_.store(state_.load(std::memory_order_relaxed) | writing, std::memory_order_release);
}

void CommitQueue::release_after_fork() { let_go(state_.load(std::memory_order_relaxed) & ~writing); }

void CommitQueue::renew_after_fork()
{
    // Nothing was staged at the fork, and the writer was this thread.
    sleepers_.store(0, std::memory_order_relaxed);
    state_.store(state_.load(std::memory_order_relaxed) & ~writing, std::memory_order_relaxed);
    writer_.store(0, std::memory_order_relaxed);
}

} // namespace Jotwell
