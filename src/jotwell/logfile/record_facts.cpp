// The facts of a record, worked out once for every format.
#include "jotwell/logfile/record_facts.h"

#include "kitbase/native/os.h"

#include <jotwell/context.h>
#include <jotwell/kitbase/native.h>

#include <exception>
#include <ostream>

namespace Jotwell {

void RecordFacts::put_other_time(RecordBuffer& b, std::ostream& s) const
{
    if (stamp_size)
        b.append(stamp, stamp_size);
    else
        SimpleTime::UtcTime(now).print(s, SimpleTime::UtcTime::Separator());
}

void RecordFactsMaker::IdText::set(std::int64_t value)
{
    if (value == id) return;
    id = value;
    char* const end = text + sizeof text;
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* start = decimal_digits(magnitude, end);
    if (negative) *--start = '-';
    size = static_cast<std::size_t>(end - start);
    // Kept at the front, so that text is where the digits start.
    for (std::size_t i = 0; i < size; ++i) text[i] = start[i];
}

RecordFactsMaker::RecordFactsMaker() {}

void RecordFactsMaker::begin(RecordFacts& facts, const Logger& statement, std::uint32_t rank)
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

void RecordFactsMaker::end(const RecordFacts& facts)
{
    Context::Data* d = facts.statement->data();
    if (d && facts.statement->tag() == Logger::Close) {
        --d->minor_depth;
        ++d->minor_tick;
    }
}

} // namespace Jotwell
