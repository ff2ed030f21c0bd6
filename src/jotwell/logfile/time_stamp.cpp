// The time column with its calendar part kept per second.
#include "jotwell/logfile/time_stamp.h"

#include "simpletime/physical_time_ms.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Jotwell {

namespace {

// 0000-01-01 00:00:00 UTC and 10000-01-01 00:00:00 UTC, in milliseconds
// since the epoch: the years a stamp's four digits hold.
constexpr double year_0_ms = -62167219200000.0;
constexpr double year_10000_ms = 253402300800000.0;

// What a time before or after those years shows: the nearest one there
// is, so that every stamp is one a reader takes.
constexpr char earliest[] = "0000/01/01 00:00:00.000";
constexpr char latest[] = "9999/12/31 23:59:59.999";
static_assert(sizeof earliest - 1 == TimeStamp::max_size && sizeof latest - 1 == TimeStamp::max_size,
              "the bounds are stamps");

void two_digits(char* out, int value)
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

bool in(int value, int low, int high) { return value >= low && value <= high; }

// "000" to "999": a record's milliseconds are one copy, not three divisions.
struct Millis {
    char text[1000][3];
    constexpr Millis() : text()
    {
        for (int i = 0; i < 1000; ++i) {
            text[i][0] = static_cast<char>('0' + i / 100);
            text[i][1] = static_cast<char>('0' + i / 10 % 10);
            text[i][2] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr Millis millis;

} // namespace

const char (*const TimeStamp::millis_text)[3] = millis.text;

TimeStamp::TimeStamp() : second_(INT64_MIN), last_second_(0), kept_from_(0.0), kept_until_(0.0), prefix_() {}

std::size_t TimeStamp::format_anew(const SimpleTime::PhysicalTime& t, char* out)
{
    // The same floating-point operations as UtcTime's breakdown does on its
    // Durations, whose unit is the millisecond: seconds = ms / 1000 rounded
    // down, then ms - 1000 * whole seconds. The product is exact (a whole
    // number below 2^53), so the result is the same whether or not the
    // compiler fuses it with the subtraction.
    const double since_epoch = SimpleTime::ms_since_epoch(t);
    const double seconds = since_epoch / 1000.0;
    last_second_ = seconds > -9.0e18 && seconds < 9.0e18 ? static_cast<std::int64_t>(std::floor(seconds)) : 0;
    if (!(since_epoch >= year_0_ms) || !(since_epoch < year_10000_ms)) {
        std::memcpy(out, since_epoch >= year_10000_ms ? latest : earliest, max_size);
        return max_size;
    }
    const std::int64_t second = last_second_;
    const double milliseconds = since_epoch - 1000.0 * static_cast<double>(second);
    // A quotient rounded just below or above a whole second gives -0.x or
    // 1000; UtcTime prints those its own way.
    if (!(milliseconds >= 0.0 && milliseconds < 1000.0)) return 0;
    const int ms = static_cast<int>(milliseconds);

    if (second != second_) {
        const SimpleTime::UtcTime u(t);
        if (!in(u.year, 0, 9999) || !in(u.month, 1, 12) || !in(u.day, 1, 31) || !in(u.hour, 0, 23) ||
            !in(u.minute, 0, 59) || !in(u.second, 0, 60))
            return 0;
        two_digits(prefix_, u.year / 100);
        two_digits(prefix_ + 2, u.year % 100);
        prefix_[4] = '/';
        two_digits(prefix_ + 5, u.month);
        prefix_[7] = '/';
        two_digits(prefix_ + 8, u.day);
        prefix_[10] = ' ';
        two_digits(prefix_ + 11, u.hour);
        prefix_[13] = ':';
        two_digits(prefix_ + 14, u.minute);
        prefix_[16] = ':';
        two_digits(prefix_ + 17, u.second);
        prefix_[19] = '.';
        second_ = second;
        // The second's start, a whole number of milliseconds below 2^53,
        // is exact; up to a millisecond before its end no quotient can
        // round up to the next second.
        kept_from_ = 1000.0 * static_cast<double>(second);
        kept_until_ = kept_from_ + 999.0;
    }
    std::memcpy(out, prefix_, sizeof prefix_);
    std::memcpy(out + sizeof prefix_, millis.text[ms], 3);
    return max_size;
}

} // namespace Jotwell
