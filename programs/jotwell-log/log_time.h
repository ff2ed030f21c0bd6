// LogTime: the time forms the logs and the command line use, all UTC:
// the log's own "yyyy/mm/dd hh:mm:ss.mmm" and ISO 8601; and the log's form
// in local time, for reading.
#pragma once

#include <cstdint>
#include <string_view>

namespace JotwellLog {

class LogTime {
public:
    // Milliseconds since 1970-01-01 UTC for the 23 characters of a log time
    // stamp; false when they are not one (digits in place, fields in range).
    static bool parse_stamp(const char* text, std::int64_t& ms);

    // A command-line time: the log's form or ISO 8601 (yyyy-mm-ddThh:mm:ss.mmmZ,
    // with 'T' or a blank, an offset instead of Z, and the time, seconds or
    // milliseconds left out). Left-out parts are zero; without Z or an
    // offset the time is UTC. False for anything else.
    static bool parse_option(std::string_view text, std::int64_t& ms);

    // Writes the ISO 8601 form (2009-06-15T14:03:27.481Z, 24 characters) of
    // a log time stamp into out.
    static void iso_from_stamp(const char* stamp, char* out);

    // The log's stamp form (23 characters, into out) of ms since 1970 UTC
    // in the local time zone, as the C library's rules for it (TZ) give
    // it. False, out untouched, when the local time is not known or falls
    // outside the years 0000 to 9999.
    static bool local_stamp(std::int64_t ms, char* out);
    // The local time zone's offset from UTC at ms, in minutes (east
    // positive); false when the local time is not known.
    static bool local_offset(std::int64_t ms, int& minutes);
    // ms since 1970 UTC of a wall-clock time in the local time zone, given
    // as the ms it would be in UTC (a wall time the zone skips or repeats
    // resolves as the C library's mktime does); false when not known.
    static bool from_local(std::int64_t wall_ms, std::int64_t& ms);

    // Milliseconds since 1970-01-01 UTC of a date and time given by its
    // fields (any year from 0, for the years a log file's name may carry);
    // false when a field is out of range.
    static bool from_fields(std::int64_t year, int month, int day, int hour, int minute, int second, int milli,
                            std::int64_t& ms);

    // Days since 1970-01-01 of a proleptic Gregorian date.
    static std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);
};

} // namespace JotwellLog
