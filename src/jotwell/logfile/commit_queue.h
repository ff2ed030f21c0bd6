// CommitQueue: group commit for a trace service's records. A statement
// lays its record out under the statement lock and stages its bytes here,
// in rank order; after letting the statement lock go it waits until its
// record is settled. One waiting thread at a time writes all that has
// gathered, in one write, while the others wait for it; so threads that
// state at once share the system calls, and each statement still returns
// only when its record is in the file (or counted lost). A thread that
// finds nobody writing writes at once, its own record and whatever came
// before it: batches form only while a write is under way. A thread that
// finds the queue quiet (nothing staged, nobody writing, nobody else
// after the statement lock) does not stage at all: its stream writes the
// record before the statement lock goes, as without a queue.
//
// The cheap road is the one thread's: staging takes no lock (it happens
// under the statement lock, so there is one stager at a time), and
// writing takes none while nobody waits. Staging fills one of two
// buffers; the writer turns the stager to the other one and writes the
// first. A waiter spins with the processor's pause for the end of a
// write under way, then sleeps until the writer lets go.
//
// A batch that cannot be written is written again record by record, so
// that only the records that cannot be written are lost; they keep their
// ranks and are counted in lost(). What a failed write left behind is cut
// off as for a single record (Os::write_file).
//
// Every staged record is written before its stream closes or goes away:
// the stream settles the queue first (LogOfstream does). The queue belongs
// to the service and outlives its log files and streams.
//
// Thread safety: stage(), staged(), settle_all() and the fork functions
// under the service's statement lock; settle() and lost() from any thread,
// with or without it. The statement lock is never taken while a batch is
// being written.
#pragma once

#include "kitbase/mt/owner_lock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Jotwell {

class LogOfstream;

class CommitQueue {
public:
    using Ticket = std::uint64_t;

    CommitQueue();
    // Every staged record must be settled already (a stream settles the
    // queue before it goes).
    ~CommitQueue() = default;
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    // Copies one record of size > 0 bytes for target's file. A record for
    // another stream than the staged ones first settles those.
    void stage(LogOfstream& target, const char* data, std::size_t size);
    // The ticket of the last record staged; 0 before any.
    Ticket staged() const { return staged_.load(std::memory_order_relaxed); }
    // The lock records are staged under (the statement lock), or null; it
    // tells quiet() whether another thread waits to state. lock must
    // outlive the queue.
    void set_stage_lock(const Kitbase::MT::OwnerLock* lock) { stage_lock_ = lock; }
    // Under the stage lock: nothing is staged or being written, and no
    // other thread holds the stage lock or waits for it. A record may then
    // be written at once under the stage lock, in its place, with no one
    // to wait for it meanwhile. Never without a stage lock.
    bool quiet() const
    {
        return stage_lock_ && state_.load(std::memory_order_acquire) == staged() << 1 &&
               !stage_lock_->wanted_while_held();
    }
    // Returns once every record up to ticket is written or counted lost.
    // The calling thread may write a batch itself. Called on a thread in
    // the middle of its own write (from a signal handler), it returns at
    // once, and the statement that was writing writes those records too
    // before it returns.
    // The quiet path (everything up to ticket settled) is one load here.
    void settle(Ticket ticket)
    {
        if ((state_.load(std::memory_order_acquire) >> 1) < ticket) settle_from(ticket);
    }
    void settle_all() { settle(staged()); }

    // True on the thread that is writing a batch: only a signal handler
    // that interrupted the write states there. One load while nobody
    // writes.
    bool writing_here() const
    {
        const std::uint32_t writer = writer_.load(std::memory_order_relaxed);
        return writer != 0 && writer == Kitbase::Native::Os::thread_id();
    }
    // Counts a record that was never staged as lost (any thread, signal
    // handlers included).
    void count_lost() { lost_.fetch_add(1, std::memory_order_acq_rel); }

    // Records staged here that could not be written.
    std::uint64_t lost() const { return lost_.load(std::memory_order_acquire); }

    // Around a fork: every record staged goes out first, then the forking
    // thread holds the writer's part across the fork; the parent lets it
    // go, the child makes it new.
    void hold_for_fork();
    void release_after_fork();
    void renew_after_fork();

private:
    // Records gathered for one write, and where each ends.
    struct Batch {
        std::string bytes;
        std::vector<std::size_t> ends;
        LogOfstream* target = nullptr;
    };

    // state_: the tickets settled, times two, plus this bit while a thread
    // is writing (it alone then takes batches and moves the count on).
    static constexpr std::uint64_t writing = 1;
    // fill_: which batch the stager fills, plus this bit while it copies.
    static constexpr unsigned copying = 2;

    // The writer's part, once claimed: writes what is staged, then lets go.
    void write_staged();
    // settle() past its first look.
    void settle_from(Ticket ticket);
    // Takes what is staged and writes it: the tickets settled after it.
    Ticket write_next(Ticket settled);
    // Written by the writer: the records lost.
    std::uint64_t write_batch(Batch& batch);
    // Stores the new state and wakes whoever sleeps on the old one.
    void publish(std::uint64_t state);
    // Stores the writer's last state, then lets the writer's part go and
    // wakes whoever sleeps.
    void let_go(std::uint64_t state);
    void wake_sleepers();
    // Sleeps until state_ is no longer seen, or nobody writes.
    void sleep_while(std::uint64_t seen);

    std::atomic<Ticket> staged_; // changed by the stager; read by writers gathering a batch
    const Kitbase::MT::OwnerLock* stage_lock_;
    LogOfstream* target_; // the stager's: the stream of the records not yet settled
    Batch batches_[2];    // one filled by the stager, the other the writer's
    std::atomic<unsigned> fill_;
    std::atomic<std::uint64_t> state_;
    // The writing thread's id, 0 while nobody writes: the writer's part is
    // claimed by storing it, so a thread (or a signal handler on it) tells
    // whether it is the writer from this one word. The writing bit of
    // state_ is set and cleared by the writer alone, while it holds this.
    std::atomic<std::uint32_t> writer_;
    std::atomic<std::uint32_t> sleepers_; // threads in sleep_while
    std::atomic<std::uint32_t> wakes_;    // moved on by each wake; the word sleepers sleep on
    std::atomic<bool> owed_;              // records staged on the writing thread during its write
    std::atomic<std::uint64_t> lost_;
};

} // namespace Jotwell
