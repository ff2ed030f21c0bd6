// LogFile: a trace service's only view of its output. The service hands
// each active statement to it as one record, begin_message then
// end_message with the same record number.
//
// Not thread-safe: the service calls it only under its statement lock.
#pragma once

#include "jotwell/logfile/device_info.h"
#include "jotwell/logfile/record_facts.h"

#include <jotwell/logger.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace Jotwell {

class CommitQueue;

class LogFile {
public:
    LogFile()
        : logger(nullptr), rank(0), nested_trace_lost(false), facts_(), lost_(0), loss_unreported_(false), noted_(0),
          commit_queue_(nullptr)
    {
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Starts the record and returns the stream for the message text. The
    // stream is the log file's own: it starts each record with a fresh
    // formatting state, and flushing it writes nothing yet. Null when the
    // record cannot be started at all; a file that cannot be written still
    // gives a stream, whose text is lost. Never throws.
    std::ostream* begin_message(const Logger& logger, unsigned rank);
    // Ends the record begun with the same rank and hands all of it (for
    // XML with a document start or end that comes with it) to the system
    // in one write before returning, or, with a commit queue, stages it
    // there for a write that gathers the records of threads stating at
    // once (the caller then settles the queue). Never throws; a failed
    // write loses that record only.
    void end_message(const Logger& logger, unsigned rank);

    // The time the record being written shows; valid only between the two
    // calls above, after a begin_message that gave a stream.
    const SimpleTime::PhysicalTime& record_time() const { return facts_.now; }

    // Writes the text that names a scope (a workflow's name#id, an actor,
    // a call) into out, the stream begin_message gave, as the log's layout
    // shows it. Never throws.
    virtual void put_scope_text(std::ostream& out, const char* text, std::size_t size);

    // The statement whose record is being written; valid only between the
    // two calls above.
    const Logger* logger;
    std::uint32_t rank;
    // Set by the service before end_message when a nested statement of the
    // same thread was dropped while this record was open.
    bool nested_trace_lost;

    // Records begun here that did not reach the output whole, counted with
    // those of the log files this one took over from and those its commit
    // queue lost.
    std::uint64_t lost_records() const;
    // Carries other's count over to this log file, which replaces it (and
    // shares its commit queue).
    void take_losses(const LogFile& other)
    {
        lost_ = other.lost_;
        loss_unreported_ = other.loss_unreported_;
        noted_ = other.noted_;
    }

    // The service's commit queue, which must outlive this log file; null
    // (the default) writes each record in end_message.
    void set_commit_queue(CommitQueue* queue) { commit_queue_ = queue; }

    // In a child process made by fork: lets go of the output it shares
    // with the parent without writing anything more to it (a record begun
    // there is the parent's to end); the next record starts an output of
    // the child's own. Files of the parent are never deleted by the child.
    virtual void leave_inherited_output() {}

    // After end_message: the nested-trace notice for a statement of the
    // same thread dropped while the record was being handed out (a screen
    // record goes through the program's std::cout, whose code may state
    // statements). It follows the record. Never throws.
    virtual void follow_with_nested_notice() {}

protected:
    void count_lost(std::uint64_t records = 1)
    {
        lost_ += records;
        loss_unreported_ = true;
    }
    // ", lost=" and the count the first time it is asked after a loss, for
    // the echo line that asks; empty otherwise.
    std::string lost_note();
    CommitQueue* commit_queue() const { return commit_queue_; }

    // Opens what the record goes to; the record's time is taken already
    // (record_second()).
    virtual void do_header_file();
    // The whole seconds since the epoch of the record being begun, from
    // do_header_file on.
    std::int64_t record_second() const { return facts_.second; }
    // Reads the record's time again, for a do_header_file that opened a
    // new output: its first record is not older than the file's name.
    void take_record_time() { facts_maker_.take_time(facts_); }
    // Lays the record's start out from its facts, which are valid until
    // end_message; returns the stream for the message text.
    virtual std::ostream* do_header_message(const RecordFacts& facts) = 0;
    virtual void do_footer_message() = 0;
    virtual void do_footer_file();
    // The record's bounds in its output: where it starts, from
    // do_header_file on; whether bytes of it were dropped for want of
    // memory; dropping it whole.
    virtual void mark_record() {}
    virtual bool record_torn() { return false; }
    virtual void cut_record() {}

public:
    virtual ~LogFile();

private:
    RecordFactsMaker facts_maker_;
    RecordFacts facts_;
    std::uint64_t lost_;
    bool loss_unreported_;
    std::uint64_t noted_; // the count the last note told
    CommitQueue* commit_queue_;
};

class LogFileFactory {
public:
    virtual ~LogFileFactory() {}
    // A new log file of the factory's kind for info, which must outlive it.
    virtual std::unique_ptr<LogFile> create(DeviceInfo& info) const = 0;
};

template <class T>
class LogFileExtFactory : public LogFileFactory {
public:
    std::unique_ptr<LogFile> create(DeviceInfo& info) const override { return std::unique_ptr<LogFile>(new T(info)); }
};

} // namespace Jotwell
