// A PhysicalTime's milliseconds since the epoch, read inline: the record
// path reads every record's time and cannot afford the exported operators
// (each an out-of-line call through the import table) for one double.
// Not exported; the public PhysicalTime keeps its interface and layout.
#pragma once

#include <jotwell/simpletime.h>

#include <cstring>
#include <type_traits>

namespace SimpleTime {

// The same value as (t - PhysicalTime()) / Millisecond, without the calls.
inline double ms_since_epoch(const PhysicalTime& t)
{
    // PhysicalTime holds nothing but its milliseconds as a double.
    static_assert(sizeof(PhysicalTime) == sizeof(double), "PhysicalTime is one double");
    static_assert(std::is_trivially_copyable<PhysicalTime>::value, "PhysicalTime copies as bytes");
    double ms;
    std::memcpy(&ms, &t, sizeof ms);
    return ms;
}

} // namespace SimpleTime
