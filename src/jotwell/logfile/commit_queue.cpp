// Gathering records, and writing them in batches.
#include "jotwell/logfile/commit_queue.h"

#include "jotwell/logfile/log_ofstream.h"

namespace Jotwell {

CommitQueue::CommitQueue() : target_(nullptr), staged_(0), taken_(0), settled_(0), writing_(false), lost_(0) {}

void CommitQueue::stage(LogOfstream& target, const char* data, std::size_t size)
{
    monitor_.lock();
    if (target_ != &target && settled_.load(std::memory_order_relaxed) != staged_) {
        monitor_.unlock();
        settle_all();
        monitor_.lock();
    }
    target_ = &target;
    pending_.append(data, size);
    pending_ends_.push_back(pending_.size());
    ++staged_;
    monitor_.unlock();
}

void CommitQueue::settle(Ticket ticket)
{
    // A write takes about as long as laying a record out: a waiter gives
    // its processor away a few times before it pays for sleeping and being
    // woken.
    for (int round = 0; round < spin_rounds; ++round) {
        if (settled_.load(std::memory_order_acquire) >= ticket) return;
        if (!writing_.load(std::memory_order_relaxed)) break;
        std::this_thread::yield();
    }
    monitor_.lock();
    while (settled_.load(std::memory_order_relaxed) < ticket) {
        if (writing_.load(std::memory_order_relaxed)) {
            monitor_.wait();
            continue;
        }
        // Not writing: every ticket after settled_ is pending.
        batch_.swap(pending_);
        batch_ends_.swap(pending_ends_);
        pending_.clear();
        pending_ends_.clear();
        taken_ += batch_ends_.size();
        const Ticket last = taken_;
        LogOfstream* target = target_;
        writing_.store(true, std::memory_order_relaxed);
        monitor_.unlock();
        const std::uint64_t lost = write_batch(*target);
        monitor_.lock();
        if (lost) lost_.fetch_add(lost, std::memory_order_release);
        settled_.store(last, std::memory_order_release);
        writing_.store(false, std::memory_order_relaxed);
        monitor_.wake_all();
    }
    monitor_.unlock();
}

std::uint64_t CommitQueue::write_batch(LogOfstream& target)
{
    if (target.write_out(batch_.data(), batch_.size())) return 0;
    if (batch_ends_.size() == 1) return 1;
    // Nothing of the batch is in the file: each record goes on its own,
    // and only those that fail again are lost.
    std::uint64_t lost = 0;
    std::size_t begin = 0;
    for (const std::size_t end : batch_ends_) {
        if (!target.write_out(batch_.data() + begin, end - begin)) ++lost;
        begin = end;
    }
    return lost;
}

void CommitQueue::hold_for_fork()
{
    settle_all();
    monitor_.lock();
}

void CommitQueue::release_after_fork() { monitor_.unlock(); }

void CommitQueue::renew_after_fork()
{
    // Nothing was pending at the fork, and no writer was at work.
    monitor_.renew_after_fork(true);
    writing_.store(false, std::memory_order_relaxed);
}

} // namespace Jotwell
