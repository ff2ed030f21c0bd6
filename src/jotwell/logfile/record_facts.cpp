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

void RecordFactsMaker::IdText::renew(std::int64_t value)
{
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

} // namespace Jotwell
