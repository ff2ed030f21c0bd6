// The cached time column against UtcTime::print, which it must equal
// byte for byte.
#include "jotwell/logfile/time_stamp.h"

#include <jotwell/simpletime.h>

#include <gtest/gtest.h>

#include <sstream>

using Jotwell::TimeStamp;
using SimpleTime::Duration;
using SimpleTime::PhysicalTime;

namespace {

PhysicalTime at_ms(double ms)
{
    PhysicalTime t;
    t += Duration::Millisecond * ms;
    return t;
}

std::string printed(const PhysicalTime& t)
{
    std::ostringstream os;
    SimpleTime::UtcTime(t).print(os, SimpleTime::UtcTime::Separator());
    return os.str();
}

} // namespace

TEST(TimeStamp, EqualsUtcTimePrint)
{
    // 2009-06-15 14:03:27 UTC, in milliseconds.
    const double base = 1245074607000.0;
    const double cases[] = {
        base + 481,
        base + 481.9999, // truncated, never rounded up
        base + 999.999999,
        base + 1000,        // the next second
        base + 1000 - 1e-7, // a hair before it
        base - 1,           // back in time: an earlier second
        base + 481,
        0, // the epoch
        0.5,
        951782400000.0 - 1,        // 2000-02-28 23:59:59.999
        951782400000.0 + 86400000, // 2000-03-01, after the leap day
        253402300799999.0,         // 9999-12-31 23:59:59.999
        -1,                        // before the epoch: 1969/12/31 23:59:59.999
        -1500.25,
        -1e-7,
        -62167219200000.0, // 0000-01-01 00:00:00.000
        253402300799500.0, // the kept second again, after times it does not keep
    };
    TimeStamp stamp;
    for (const double ms : cases) {
        const PhysicalTime t = at_ms(ms);
        char out[TimeStamp::max_size];
        const std::size_t n = stamp.format(t, out);
        ASSERT_EQ(TimeStamp::max_size, n) << printed(t);
        EXPECT_EQ(printed(t), std::string(out, n)) << std::fixed << ms;
        // The second the text shows, also when it comes from the kept one.
        EXPECT_EQ(printed(t).substr(0, 19),
                  printed(at_ms(1000.0 * static_cast<double>(stamp.last_second()))).substr(0, 19))
            << std::fixed << ms;
    }
}

// A clock before the year 0000 or after 9999 (set wrong, or counting from
// another epoch) still gives a stamp of 23 characters that a reader takes:
// the nearest moment the four digits of a year hold.
TEST(TimeStamp, OutsideFourDigitYearsShowsTheNearestMoment)
{
    const struct {
        double ms;
        const char* shown;
    } cases[] = {
        {253402300800000.0, "9999/12/31 23:59:59.999"}, // 10000-01-01
        {1e300, "9999/12/31 23:59:59.999"},
        {-62167219200001.0, "0000/01/01 00:00:00.000"}, // a millisecond before year 0
        {-1e300, "0000/01/01 00:00:00.000"},
    };
    TimeStamp stamp;
    for (const auto& k : cases) {
        char out[TimeStamp::max_size];
        const std::size_t n = stamp.format(at_ms(k.ms), out);
        EXPECT_EQ(k.shown, std::string(out, n)) << k.ms;
    }
}

TEST(TimeStamp, FollowsTheClockAcrossSeconds)
{
    TimeStamp stamp;
    PhysicalTime t = at_ms(1245074607000.0);
    // A millisecond and a bit at a time, across many seconds, minutes,
    // hours and a day.
    for (int i = 0; i < 200000; ++i) {
        t += Duration::Millisecond * 433.37;
        char out[TimeStamp::max_size];
        const std::size_t n = stamp.format(t, out);
        ASSERT_EQ(printed(t), std::string(out, n)) << i;
    }
}
