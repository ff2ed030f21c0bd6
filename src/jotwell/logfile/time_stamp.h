// TimeStamp: the time column of a record, "yyyy/mm/dd hh:mm:ss.mmm", made
// fast. The calendar part up to the seconds is worked out once per second
// and kept; a record only adds its milliseconds. For the years 0000 to
// 9999 the text is always the one UtcTime(t).print(os, UtcTime::Separator())
// gives, rounding included; a time before them shows as the first moment
// of year 0000, one after them as the last of year 9999, so that a stamp
// always has its 23 characters, which readers take apart by position.
//
// Not thread-safe: one per log file, used under the service's lock.
#pragma once

#include "simpletime/physical_time_ms.h"

#include <jotwell/simpletime.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Jotwell {

class TimeStamp {
public:
    // Enough for every time this class writes itself; the others it hands
    // back to UtcTime::print.
    static constexpr std::size_t max_size = 23;

    TimeStamp();

    // Writes t into out and returns the length, or returns 0 for a time
    // whose milliseconds round to a whole second, which the caller prints
    // with UtcTime::print instead.
    // Inline for a time within the kept second, where the division
    // format_anew does would find that second and the subtraction the same
    // milliseconds: neither is needed.
    std::size_t format(const SimpleTime::PhysicalTime& t, char* out)
    {
        const double since_epoch = SimpleTime::ms_since_epoch(t);
        if (!(since_epoch >= kept_from_ && since_epoch < kept_until_)) return format_anew(t, out);
        last_second_ = second_;
        std::memcpy(out, prefix_, sizeof prefix_);
        std::memcpy(out + sizeof prefix_, millis_text[static_cast<int>(since_epoch - kept_from_)], 3);
        return max_size;
    }
    // The whole seconds since the epoch of the last time given to format
    // (rounded down; 0 for one no integer holds), written or not, as it
    // is: not moved into the years a stamp shows.
    std::int64_t last_second() const { return last_second_; }

private:
    // "000" to "999".
    static const char (*const millis_text)[3];

    std::size_t format_anew(const SimpleTime::PhysicalTime& t, char* out);

    std::int64_t second_; // whose prefix is kept; INT64_MIN for none
    std::int64_t last_second_;
    // The milliseconds since the epoch of second_'s start, and of the end
    // of the part of it that format writes without dividing (empty while
    // there is no second_).
    double kept_from_;
    double kept_until_;
    char prefix_[20]; // "yyyy/mm/dd hh:mm:ss."
};

} // namespace Jotwell
