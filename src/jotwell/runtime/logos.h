// Logos: one trace service. It owns its names, its configuration record,
// its activity filter, its log file and the statement lock that lets one
// record at a time be written. The process has a default Logos; every
// device owns one more.
//
// Thread safety: any thread may state statements and call the
// administration functions on a Logos. Three locks, always taken in this
// order when more than one is held: the statement lock (re-entrant, held
// for the whole of an active statement's layout, and by the name
// functions), then the configuration's lock; the filter mutex is only ever
// held alone. The commit queue has no lock of its own: a statement waits
// for its record's write after letting the statement lock go, so that the
// next thread lays its record out meanwhile.
//
// Every live Logos is on record, so that a fork of the process can take
// all their locks first (the child then finds none held by a thread it
// does not have) and the library's stop can end all of them. The child
// writes to log files of its own: the first record after the fork leaves
// the parent's file to the parent.
#pragma once

#include "jotwell/env/echo.h"
#include "jotwell/logfile/commit_queue.h"
#include "jotwell/logfile/log_file.h"
#include "jotwell/runtime/activity_rule.h"
#include "jotwell/runtime/editable_config.h"
#include "jotwell/runtime/logos_info.h"

#include <jotwell/admin.h>
#include <jotwell/config.h>
#include <jotwell/kitbase/native.h>
#include <jotwell/logger.h>

#include "kitbase/mt/owner_lock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace Jotwell {

class Logos {
public:
    // Empty names are resolved from the environment and the defaults.
    Logos(const std::string& name, const std::string& logext, const std::string& logdir, const std::string& configfile,
          bool pullable, const SimpleTime::Duration& period);
    // The log file is closed (unless stop() closed it).
    ~Logos();
    Logos(const Logos&) = delete;
    Logos& operator=(const Logos&) = delete;

    // Copies the configuration's snapshot into config (re-reading the file
    // first when due) and, unless tag is Close, asks the filter. This Logos
    // when the statement is active, else null. Takes no statement lock.
    // Inline: every statement that its summary does not settle comes here.
    Logos* active_logos(const Importance& importance, Logger::Tag tag, Config& config, Context::Data* data)
    {
        JOTWELL_ECHO(1371, "active_logos");
        if (stopped_.load(std::memory_order_acquire)) {
            JOTWELL_ECHO(1394, "active_logos, returning nil");
            return nullptr;
        }
        config_.snapshot_value(config);
        if (tag != Logger::Close && !ask_filter(importance, tag, config, data)) {
            JOTWELL_ECHO(1394, "active_logos, returning nil");
            return nullptr;
        }
        JOTWELL_ECHO(1389, "active_logos, returning logos=" << static_cast<const void*>(this));
        return this;
    }

    // True when a plain statement of this importance is certainly
    // inactive, decided from the configuration's summary without copying
    // the record: no filter of the program's installed, no writer at work,
    // no re-reading due. False means "take the ordinary road", not
    // "active".
    bool refused_by_summary(const Importance& importance) const
    {
        if (has_filter_.load(std::memory_order_relaxed)) return false;
        bool admitted = true;
        return config_.decide_by_summary(importance, admitted) && !admitted;
    }

    // For the statements' off gate: the floor of this service's rule
    // (ActivityRule::floor) and the second of the steady clock from which
    // its re-reading may be due (see SimpleTime::coarse_steady_seconds).
    // False when that cannot be told cheaply (a filter of the program's, a
    // writer at work, a re-reading due or nearly so).
    bool gate_floor(std::int32_t& floor, std::int64_t& due_from) const
    {
        if (has_filter_.load(std::memory_order_acquire)) return false;
        std::uint32_t word = 0;
        if (!config_.read_summary(word, due_from)) return false;
        floor = ActivityRule::of_summary(word).floor();
        return true;
    }

    // The statement lock, with its depth on the owner thread. Inline: every
    // record takes it.
    void lock()
    {
        statement_lock_.lock();
        if (++depth_ > max_depth_) max_depth_ = depth_;
    }
    // A statement's take of the lock. False, with the statement counted
    // lost, when it cannot be taken without waiting on a thread that may
    // be waiting for this one: a signal handler that interrupted this
    // thread's write of other threads' records, while another thread holds
    // the lock (perhaps to wait for that write).
    bool lock_for_record()
    {
        if (commit_queue_.writing_here()) return lock_in_write();
        lock();
        return true;
    }
    void unlock()
    {
        if (--depth_ == 0) max_depth_ = 0;
        statement_lock_.unlock();
    }

    // Under the statement lock. Null when this thread already has a record
    // of this Logos open (the nested statement is dropped); otherwise
    // numbers the record and begins it in the log file.
    std::ostream* begin_record(const Logger& statement)
    {
        if (depth_ > 1 || stopped_.load(std::memory_order_relaxed)) return nullptr;
        if (output_inherited_) leave_inherited_output();
        return log_file_->begin_message(statement, ++rank_);
    }
    // Under the statement lock, while the record begun for a statement is
    // open: the time that record shows.
    const SimpleTime::PhysicalTime& record_time() const { return log_file_->record_time(); }
    // Under the statement lock, while the record begun for a statement is
    // open: writes a scope's text (an Open or Close record's) into out,
    // the stream begin_record gave.
    void put_scope_text(std::ostream& out, const std::string& text) const
    {
        log_file_->put_scope_text(out, text.data(), text.size());
    }
    // Under the statement lock: ends the record begun for statement, with
    // the nested-trace notice when a nested statement was dropped. Gives
    // what settle_record() waits for once the statement lock is let go.
    CommitQueue::Ticket end_record(const Logger& statement)
    {
        // A record begun before a fork, ended in the child: the parent ends it.
        if (output_inherited_) {
            leave_inherited_output();
            return 0;
        }
        if (!log_file_) return 0;
        const bool lost = max_depth_ > 1;
        log_file_->nested_trace_lost = lost;
        log_file_->end_message(statement, rank_);
        if (!lost && max_depth_ > 1) log_file_->follow_with_nested_notice();
        return commit_queue_.staged();
    }
    // Returns once the record ended with ticket (and every record before
    // it) is in the file or counted lost. Any thread, with or without the
    // statement lock.
    void settle_record(CommitQueue::Ticket ticket) { commit_queue_.settle(ticket); }

    // Under the statement lock. Sets the names given and, if any was,
    // replaces the log file by a new one of the (new) extension.
    void update_names(const std::optional<std::string>& logext, const std::optional<std::string>& logdir,
                      const std::optional<std::string>& configfile);

    // Under the statement lock: records numbered but not written whole, in
    // all the log files this Logos has had.
    std::uint64_t lost_records() const { return log_file_ ? log_file_->lost_records() : 0; }

    // Installs the program's filter (null restores the default); the
    // previous one is deleted.
    void install_filter(std::unique_ptr<const Admin::IsActive> filter);

    // Read under the statement lock only.
    const LogosInfo& info() const { return info_; }
    EditableConfig& config() { return config_; }

    // Ends every live service for good, at the library's stop: each waits
    // for its records in flight and closes its log file. Statements that
    // reach one later (another thread may still hold its address) find it
    // stopped and write nothing; the objects stay valid until their owners
    // delete them, and a default service nobody deletes stays valid for the
    // rest of the process.
    static void stop_all();
    // The services on record now (for tests).
    static std::size_t live_count();

private:
    friend struct LogosRegistry;

    void stop();
    // lock_for_record() on the writing thread.
    bool lock_in_write();
    // The queue the log files stage their records in.
    CommitQueue* files_queue();
    // In a child process made by fork: the first record of the child (or
    // the end of one the parent began) lets go of the parent's file.
    void leave_inherited_output();

    // The program's filter if it installed one, else the default rule,
    // decided inline.
    bool ask_filter(const Importance& importance, Logger::Tag tag, const Config& config, Context::Data* data)
    {
        if (has_filter_.load(std::memory_order_acquire)) return ask_installed_filter(importance, tag, config, data);
        return ActivityRule::of(config).admits(importance);
    }
    bool ask_installed_filter(const Importance& importance, Logger::Tag tag, const Config& config, Context::Data* data);

    std::uint32_t rank_; // changed under the statement lock
    LogosInfo info_;
    Kitbase::Native::Mutex filter_mutex_;
    std::unique_ptr<const Admin::IsActive> filter_; // under filter_mutex_
    std::atomic<bool> has_filter_;                  // filter_ is set; read without the mutex
    Kitbase::MT::OwnerLock statement_lock_;
    std::uint32_t depth_;               // holders on the owner thread
    std::uint32_t max_depth_;           // largest depth since depth was 0
    CommitQueue commit_queue_;          // outlives every log file
    std::unique_ptr<LogFile> log_file_; // null once stopped
    EditableConfig config_;
    std::atomic<bool> stopped_; // set under the statement lock
    bool output_inherited_;     // under the statement lock
};

} // namespace Jotwell
