/*
 * Tests for the SimpleTime library: Duration constants, arithmetic, remainder and printed form;
 * conversions between UtcTime and PhysicalTime; the clock; and duration_text. Most checks compare
 * what a value prints through operator<< with expected text, using the local str helper. Refused
 * operations are checked both for the exception they throw and for leaving the operand unchanged.
 * The last test checks that duration_text writes the same characters as a default-formatted stream
 * for fixed edge values and many random values.
 */
#include <jotwell/simpletime.h>

#include "simpletime/duration_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

using namespace SimpleTime;

namespace {

// Returns the text that operator<< writes for v into a default-formatted ostringstream, so printed
// forms can be compared as plain strings.
template <class T>
std::string str(const T& v)
{
    std::ostringstream ss;
    ss << v;
    return ss.str();
}

} // namespace

TEST(Duration, ConstantsRatiosAndIdentity)
{
    EXPECT_EQ(Second / Millisecond, 1000.0);
    EXPECT_EQ(Day / Hour, 24.0);
    EXPECT_EQ(Hour / Minute, 60.0);
    EXPECT_EQ(Minute / Second, 60.0);
    EXPECT_TRUE(Duration() == Zero);
    // Equal addresses show that the class members and the namespace constants are the same
    // objects.
    EXPECT_EQ(&Duration::Second, &SimpleTime::Second);
    EXPECT_EQ(&Duration::Zero, &SimpleTime::Zero);
    EXPECT_EQ(&Duration::Day, &SimpleTime::Day);
}

TEST(Duration, Arithmetic)
{
    Duration d = 5 * Second;
    d += Millisecond * 250.0;
    // Worked through: 5000 + 250 = 5250 ms, minus 1000 gives 4250, doubled 8500, divided by four
    // 2125.
    EXPECT_EQ(d / Millisecond, 5250.0);
    d -= Second;
    EXPECT_EQ(d / Millisecond, 4250.0);
    d *= 2;
    EXPECT_EQ(d / Millisecond, 8500.0);
    d /= 4.0;
    EXPECT_EQ(d / Millisecond, 2125.0);
    EXPECT_EQ((-d) / Millisecond, -2125.0);
    EXPECT_EQ((Minute * 0.5) / Second, 30.0);
    EXPECT_TRUE(Second < Minute);
    EXPECT_TRUE(Minute >= Minute);
    EXPECT_FALSE(Second >= Minute);
    EXPECT_TRUE(Second + Second == 2 * Second);
    // A NaN factor divides like any other.
    Duration n = Second;
    n /= std::nan("");
    EXPECT_TRUE(std::isnan(n / Second));
}

TEST(Duration, ChopKeepsTheSignOfTheDividend)
{
    // The remainder takes the sign of the dividend, so -2500 ms chopped by a second gives -500 ms
    // rather than 500.
    Duration d = 2500 * Millisecond;
    d %= Second;
    EXPECT_EQ(d / Millisecond, 500.0);

    Duration neg = -2500 * Millisecond;
    // On a non-const value chop works in place and returns the same object, while on a const value
    // it returns the remainder and leaves the value as it was.
    EXPECT_EQ(&neg.chop(Second), &neg);
    EXPECT_EQ(neg / Millisecond, -500.0);

    const Duration c = 2500 * Millisecond;
    EXPECT_EQ(c.chop(Second) / Millisecond, 500.0);
    EXPECT_EQ(c / Millisecond, 2500.0);

    // Quotients beyond 32 bits still leave a finite value.
    Duration huge = Day * 1e9;
    // A day is 86,400,000 ms, so this quotient is about 8.64e16.
    huge %= Millisecond;
    EXPECT_TRUE(std::isfinite(huge / Millisecond));
}

TEST(Duration, ZeroDivisorsThrow)
{
    Duration d = Second;
    EXPECT_THROW(d.chop(Zero), DivideByZero);
    EXPECT_THROW(d %= Zero, DivideByZero);
    EXPECT_THROW(static_cast<const Duration&>(d).chop(Zero), DivideByZero);
    EXPECT_THROW(d /= 0.0, DivideByZero);
    EXPECT_THROW((void)(Second / Zero), DivideByZero);
    // Each throwing operation above has left d at one second.
    EXPECT_EQ(d / Second, 1.0); // untouched by the refused operations
}

TEST(Duration, PrintedForm)
{
    // Under a minute only seconds are printed; longer values join fields with ':' and put "::"
    // after the days, and seconds get six significant digits, so 59.9999999 s prints as "1:60"
    // without carrying into the minutes.
    const struct {
        Duration value;
        const char* text;
    } cases[] = {
        {Zero, "0"},
        {1.5 * Second, "1.5"},
        {-0.25 * Second, "-0.25"},
        {Minute + Second, "1:1"},
        {Hour, "1:0:0"},
        {Day + Hour + Minute + 1.5 * Second, "1::1:1:1.5"},
        {12.3456789 * Second, "12.3457"},
        {Minute + 59.9999999 * Second, "1:60"},
        {-(Hour + 2 * Second), "-1:0:2"},
        {3 * Day, "3::0:0:0"},
        {Millisecond, "0.001"},
    };
    for (const auto& c : cases) EXPECT_EQ(str(c.value), c.text);

    std::ostringstream fixed;
    // A precision set on the stream is honoured, so 1.5 s prints as "1.50" here.
    fixed.setf(std::ios::fixed);
    fixed.precision(2);
    fixed << 1.5 * Second;
    EXPECT_EQ(fixed.str(), "1.50");
}

TEST(UtcTime, ConversionsBothWays)
{
    EXPECT_EQ(str(UtcTime()), "1970/01/01 00:00:00.000");
    EXPECT_TRUE(UtcTime().physicalTime() == PhysicalTime());

    PhysicalTime p;
    // 1500.9 ms gives second 1 and millisecond 500, the fraction of a millisecond being dropped.
    p += 1500.9 * Millisecond;
    UtcTime u(p);
    EXPECT_EQ(u.second, 1);
    EXPECT_EQ(u.millisecond, 500);

    UtcTime t(2005, 3, 7, 9, 5, 2, 42);
    EXPECT_EQ(str(t), "2005/03/07 09:05:02.042");
    const PhysicalTime tp = t.physicalTime();
    EXPECT_EQ((tp - PhysicalTime()) / Millisecond, 1110186302042.0);
    const UtcTime back(tp);
    EXPECT_EQ(str(back), "2005/03/07 09:05:02.042");

    // Round trip truncates to the whole millisecond.
    PhysicalTime q = tp;
    q += 0.7 * Millisecond;
    EXPECT_TRUE(UtcTime(q).physicalTime() == tp);

    // Fields out of range carry over.
    EXPECT_EQ(str(UtcTime(UtcTime(2005, 1, 32).physicalTime())), "2005/02/01 00:00:00.000");
    EXPECT_EQ(str(UtcTime(UtcTime(2004, 2, 29, 24, 0, 0).physicalTime())), "2004/03/01 00:00:00.000");
}

TEST(UtcTime, TimesBeforeTheEpochAreRefused)
{
    // Building such a UtcTime succeeds; only its conversion to PhysicalTime throws.
    EXPECT_THROW(UtcTime(1969, 12, 31, 23, 59, 59).physicalTime(), IncorrectUtcTime);
    EXPECT_THROW(UtcTime(1900, 1, 1).physicalTime(), IncorrectUtcTime);
    EXPECT_NO_THROW(UtcTime(1970, 1, 1, 0, 0, 0).physicalTime());
}

TEST(UtcTime, PrintWidthsSeparatorsAndFill)
{
    UtcTime::Separator underscores;
    underscores.date = underscores.dateTime = underscores.time = underscores.fraction = '_';
    std::ostringstream ss;
    // The '*' fill does not reach the printed fields, and afterwards the stream's fill reads ' '.
    ss.fill('*');
    UtcTime(2005, 3, 7, 9, 5, 2, 42).print(ss, underscores);
    EXPECT_EQ(ss.str(), "2005_03_07_09_05_02_042");
    EXPECT_EQ(ss.fill(), ' ');

    // Years wider than four digits print in full, and shorter ones are zero-padded to four.
    EXPECT_EQ(str(UtcTime(12345, 1, 1)), "12345/01/01 00:00:00.000");
    EXPECT_EQ(str(UtcTime(7, 1, 1)), "0007/01/01 00:00:00.000");
}

TEST(PhysicalTime, PrintedFormAndComparisons)
{
    EXPECT_EQ(str(PhysicalTime()), "1970/01/01 00:00:00.000");
    PhysicalTime before;
    before -= 1500 * Millisecond;
    // A time before the epoch prints as a signed count of seconds, not as a calendar date.
    EXPECT_EQ(str(before), "-1.5");
    EXPECT_TRUE(before < PhysicalTime());
    EXPECT_TRUE((PhysicalTime() - before) == 1500 * Millisecond);
    EXPECT_TRUE((before - Second) < before);
}

TEST(Clock, NowIsCurrentAndMovesForward)
{
    const PhysicalTime a = SimpleTime::clock().now();
    const UtcTime u(a);
    // Passes only while the host clock shows 2024 or later.
    EXPECT_GE(u.year, 2024);
    const PhysicalTime b = SimpleTime::clock().now();
    EXPECT_FALSE(b < a);
}

TEST(DurationText, WritesWhatADefaultStreamWrites)
{
    using namespace SimpleTime;
    std::vector<Duration> values = {Zero,
                                    1.5 * Second,
                                    -0.25 * Second,
                                    Minute + Second,
                                    Hour,
                                    Day + Hour + Minute + 1.5 * Second,
                                    12.3456789 * Second,
                                    Minute + 59.9999999 * Second,
                                    0.000012 * Second,
                                    0.0001 * Second,
                                    45 * Day,
                                    Millisecond * 0.4,
                                    -(3 * Hour + 0.5 * Millisecond)};
    // The fixed seed makes every run test the same values; the first loop spans 0 to 200,000,000
    // ms, the second 0 to 2,000 ms.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> ms(0.0, 200000000.0);
    for (int i = 0; i < 20000; ++i) values.push_back(Millisecond * ms(random));
    for (int i = 0; i < 20000; ++i) values.push_back(Millisecond * (ms(random) / 100000.0));
    // Below a second, around every rounding to whole microseconds and the
    // change to an exponent below 0.0001, of either sign.
    for (int i = -3000; i <= 3000; ++i) values.push_back(Millisecond * (i * 0.00025));
    // 0.9999995 s is where six significant digits round up to a whole second.
    for (double s : {0.9999994, 0.9999995, 0.9999996, 0.000099, 0.0000995, 0.0001005, 59.9999999})
        values.push_back(Second * s);
    for (const Duration& d : values) {
        std::ostringstream os;
        os << d;
        char text[64];
        // Only the n characters that duration_text reports are compared, so the buffer needs no
        // terminator.
        const std::size_t n = duration_text(d, text, sizeof text);
        ASSERT_EQ(os.str(), std::string(text, n));
    }
}
