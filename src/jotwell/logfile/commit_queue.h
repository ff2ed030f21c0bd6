// CommitQueue: group commit for a trace service's records. A statement
// lays its record out under the statement lock and stages its bytes here,
// in rank order; after letting the statement lock go it waits until its
// record is settled. One waiting thread at a time writes all that has
// gathered, in one write, while the others wait for it; so threads that
// state at once share the system calls, and each statement still returns
// only when its record is in the file (or counted lost).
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
// with or without it. The statement lock is never taken while the queue's
// monitor is held.
#pragma once

#include "kitbase/mt/monitor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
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
    Ticket staged() const { return staged_; }
    // Returns once every record up to ticket is written or counted lost.
    // The calling thread may write a batch itself.
    void settle(Ticket ticket);
    void settle_all() { settle(staged_); }

    // Records staged here that could not be written.
    std::uint64_t lost() const { return lost_.load(std::memory_order_acquire); }

    // Around a fork: every record staged goes out first, then the monitor
    // is held across the fork and let go in the parent, made new in the
    // child.
    void hold_for_fork();
    void release_after_fork();
    void renew_after_fork();

private:
    static constexpr int spin_rounds = 64;

    // The writer's part, outside the monitor: the records lost.
    std::uint64_t write_batch(LogOfstream& target);

    Kitbase::MT::Monitor monitor_;
    // Under monitor_: the records gathered, and where each ends.
    std::string pending_;
    std::vector<std::size_t> pending_ends_;
    LogOfstream* target_;
    Ticket staged_; // also read under the statement lock alone
    Ticket taken_;  // the last ticket handed to a writer
    // Changed under monitor_, read without it by a waiter that has not
    // gone to sleep yet.
    std::atomic<Ticket> settled_; // every ticket up to here is written or lost
    std::atomic<bool> writing_;   // a thread is writing batch_
    // The batch being written; only the writing thread touches these.
    std::string batch_;
    std::vector<std::size_t> batch_ends_;
    std::atomic<std::uint64_t> lost_;
};

} // namespace Jotwell
