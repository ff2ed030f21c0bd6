// RecordFacts: what one record is made of (its statement, rank, process
// and thread, exception state, time, and the thread context's counters as
// the record shows them), worked out once per record before a format lays
// it out. A format only chooses how the facts look; a new format is one
// new layout, not another copy of this work.
//
// RecordFactsMaker fills them and moves the thread context's counters
// for scope records: an Open record counts its step before it is laid
// out, a Close record after. It keeps what repeats from record to record
// (the digits of the process and thread ids, the time's calendar part).
//
// Not thread-safe: one per log file, used under its service's lock.
#pragma once

#include "jotwell/logfile/record_buffer.h"
#include "jotwell/logfile/time_stamp.h"
#include "kitbase/native/os.h"

#include <jotwell/context.h>
#include <jotwell/kitbase/native.h>

#include <jotwell/logger.h>
#include <jotwell/simpletime.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>

namespace Jotwell {

struct RecordFacts {
    // The statement; its context (data()) holds the counters to show.
    const Logger* statement;
    std::uint32_t rank;
    bool in_exception; // the thread is unwinding an exception
    std::int64_t pid;
    std::int64_t tid;
    // The ids in decimal; valid until the next record.
    const char* pid_text;
    std::size_t pid_size;
    const char* tid_text;
    std::size_t tid_size;
    SimpleTime::PhysicalTime now;
    // now's whole seconds since the epoch: what checks made once a second
    // go by.
    std::int64_t second;
    char stamp[TimeStamp::max_size];
    std::size_t stamp_size; // 0: a time TimeStamp leaves to UtcTime::print

    // The time column: the kept stamp, or UtcTime's own text through s,
    // whose buffer is b. The usual stamp is copied as a block of known
    // size, without a library call.
    void put_time(RecordBuffer& b, std::ostream& s) const
    {
        if (stamp_size == TimeStamp::max_size)
            b.append(stamp, TimeStamp::max_size);
        else
            put_other_time(b, s);
    }
    void put_other_time(RecordBuffer& b, std::ostream& s) const;
};

class RecordFactsMaker {
public:
    RecordFactsMaker();

    // Reads the clock once for the record: its time, second and stamp.
    // First, so that the log file's own checks go by the record's time.
    void take_time(RecordFacts& facts)
    {
        facts.now = SimpleTime::clock().now();
        facts.stamp_size = time_stamp_.format(facts.now, facts.stamp);
        facts.second = time_stamp_.last_second();
    }
    // Fills the rest of facts for statement's record of this rank, after
    // take_time; an Open record's step is counted in its context.
    // Inline, as take_time and end: every record comes here.
    void begin(RecordFacts& facts, const Logger& statement, std::uint32_t rank)
    {
        facts.statement = &statement;
        facts.rank = rank;
        facts.in_exception = std::uncaught_exceptions() > 0;
        facts.pid = Kitbase::Native::Os::process_id();
        facts.tid = Kitbase::Native::current_thread_id();
        pid_.set(facts.pid);
        tid_.set(facts.tid);
        facts.pid_text = pid_.text;
        facts.pid_size = pid_.size;
        facts.tid_text = tid_.text;
        facts.tid_size = tid_.size;
        Context::Data* d = statement.data();
        if (d && statement.tag() == Logger::Open) {
            ++d->minor_tick;
            ++d->minor_depth;
        }
    }
    // After the record's layout: a Close record's step is counted.
    static void end(const RecordFacts& facts)
    {
        Context::Data* d = facts.statement->data();
        if (d && facts.statement->tag() == Logger::Close) {
            --d->minor_depth;
            ++d->minor_tick;
        }
    }

private:
    // An id's digits, made again only when the id changes.
    struct IdText {
        std::int64_t id = -1;
        std::size_t size = 0;
        char text[24] = {};
        void set(std::int64_t value)
        {
            if (value != id) renew(value);
        }
        void renew(std::int64_t value);
    };

    TimeStamp time_stamp_;
    IdText pid_;
    IdText tid_;
};

} // namespace Jotwell
