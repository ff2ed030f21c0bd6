// Durations, physical times, UTC calendar times and the process clock.
#include <jotwell/simpletime.h>

#include "kitbase/native/os.h"
#include "simpletime/duration_text.h"
#include "simpletime/steady_clock.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iomanip>

namespace SimpleTime {

// The constants' storage. The references below are bound to it by static
// initialisation; SimpleTimeInitExit::init() stores the values.
namespace {
Duration constant_storage[6];
int live_instances = 0;
} // namespace

// This unit's own start object, constructed before anything here is used.
namespace {
SimpleTimeInitExit own_instance;
} // namespace

const Duration& Duration::Zero = constant_storage[0];
const Duration& Duration::Millisecond = constant_storage[1];
const Duration& Duration::Second = constant_storage[2];
const Duration& Duration::Minute = constant_storage[3];
const Duration& Duration::Hour = constant_storage[4];
const Duration& Duration::Day = constant_storage[5];

const Duration& Zero = constant_storage[0];
const Duration& Millisecond = constant_storage[1];
const Duration& Second = constant_storage[2];
const Duration& Minute = constant_storage[3];
const Duration& Hour = constant_storage[4];
const Duration& Day = constant_storage[5];

std::ostream& Exception::print(std::ostream& os) const { return os << "unknown SimpleTime::Exception"; }
std::ostream& IncorrectUtcTime::print(std::ostream& os) const { return os << "incorrect SimpleTime::UtcTime"; }
std::ostream& DivideByZero::print(std::ostream& os) const { return os << "cannot DivideByZero a SimpleTime::Duration"; }

Duration& Duration::operator+=(const Duration& d)
{
    ms_ += d.ms_;
    return *this;
}
Duration& Duration::operator-=(const Duration& d)
{
    ms_ -= d.ms_;
    return *this;
}
Duration& Duration::operator*=(double factor)
{
    ms_ *= factor;
    return *this;
}
Duration& Duration::operator*=(int factor)
{
    ms_ *= static_cast<double>(factor);
    return *this;
}

Duration& Duration::operator/=(double factor)
{
    if (factor == 0.0) throw DivideByZero();
    ms_ /= factor;
    return *this;
}

namespace {

// The whole quotient, truncated toward zero into 32 bits. A quotient that
// does not fit is clamped, so the remainder stays finite.
std::int32_t whole_quotient(double q)
{
    if (!(q == q)) return 0;
    if (q >= 2147483647.0) return INT32_MAX;
    if (q <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(q);
}

} // namespace

Duration& Duration::operator%=(const Duration& d)
{
    const double q = *this / d;
    const std::int32_t n = whole_quotient(q);
    ms_ -= static_cast<double>(n) * d.ms_;
    return *this;
}

Duration& Duration::chop(const Duration& d) { return *this %= d; }

Duration Duration::chop(const Duration& d) const
{
    Duration r(*this);
    r %= d;
    return r;
}

bool operator==(const Duration& a, const Duration& b) { return a.ms_ == b.ms_; }
bool operator<(const Duration& a, const Duration& b) { return a.ms_ < b.ms_; }

double operator/(const Duration& a, const Duration& b)
{
    if (b.ms_ == 0.0) throw DivideByZero();
    return a.ms_ / b.ms_;
}

namespace {

// A duration's printed form in pieces: the sign, whole days, hours and
// minutes (each shown only from its size up), and the seconds rounded to
// whole microseconds.
struct DurationParts {
    bool negative;
    bool show_days, show_hours, show_minutes;
    std::int32_t days, hours, minutes;
    double seconds;
};

DurationParts parts_of(const Duration& v)
{
    DurationParts p{};
    p.negative = v < Zero;
    const Duration a = v < Duration::Zero ? -v : v;

    Duration rest = a;
    p.days = whole_quotient(rest / Day);
    rest -= Day * static_cast<double>(p.days);
    p.hours = whole_quotient(rest / Hour);
    rest -= Hour * static_cast<double>(p.hours);
    p.minutes = whole_quotient(rest / Minute);
    rest -= Minute * static_cast<double>(p.minutes);
    const double seconds = rest / Second;

    p.show_days = a >= Day;
    p.show_hours = a >= Hour;
    p.show_minutes = a >= Minute;
    const std::int64_t micro = static_cast<std::int64_t>(seconds * 1000000.0 + 0.5);
    p.seconds = static_cast<double>(micro) * 0.000001;
    return p;
}

} // namespace

std::ostream& operator<<(std::ostream& os, const Duration& v)
{
    const DurationParts p = parts_of(v);
    if (p.negative) os << '-';
    if (p.show_days) os << p.days << "::";
    if (p.show_hours) os << p.hours << ':';
    if (p.show_minutes) os << p.minutes << ':';
    return os << p.seconds;
}

namespace {

// The printed form of a duration shorter than a second, as parts_of and
// %g make it, without their general machinery: the durations most
// written (a scope's elapsed time) are that short. Returns 0 for any other.
std::size_t short_duration_text(const Duration& v, char* out, std::size_t size)
{
    if (size < 16) return 0;
    const bool negative = v < Zero;
    const Duration a = negative ? -v : v;
    if (!(a < Minute)) return 0; // NaN included
    // What parts_of makes of it: no days, hours or minutes to take off.
    const std::int64_t micro = static_cast<std::int64_t>(a / Second * 1000000.0 + 0.5);
    if (micro >= 1000000) return 0;
    char* at = out;
    if (negative) *at++ = '-';
    if (micro == 0) {
        *at++ = '0';
    } else if (micro < 100) {
        // Below 0.0001, %g writes an exponent: d[.d]e-0x.
        const bool two = micro >= 10;
        *at++ = static_cast<char>('0' + (two ? micro / 10 : micro));
        if (two && micro % 10) {
            *at++ = '.';
            *at++ = static_cast<char>('0' + micro % 10);
        }
        const char* exponent = two ? "e-05" : "e-06";
        for (int i = 0; i < 4; ++i) *at++ = exponent[i];
    } else {
        // Six decimals hold every significant digit; trailing zeros go.
        *at++ = '0';
        *at++ = '.';
        char digits[6];
        std::int64_t rest = micro;
        for (int i = 5; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        int shown = 6;
        while (digits[shown - 1] == '0') --shown;
        for (int i = 0; i < shown; ++i) *at++ = digits[i];
    }
    return static_cast<std::size_t>(at - out);
}

} // namespace

std::size_t duration_text(const Duration& v, char* out, std::size_t size)
{
    if (const std::size_t n = short_duration_text(v, out, size)) return n;
    const DurationParts p = parts_of(v);
    char* at = out;
    char* const end = out + size;
    if (p.negative && at < end) *at++ = '-';
    const struct {
        bool shown;
        std::int32_t value;
        const char* after;
    } wholes[] = {{p.show_days, p.days, "::"}, {p.show_hours, p.hours, ":"}, {p.show_minutes, p.minutes, ":"}};
    for (const auto& w : wholes) {
        if (!w.shown) continue;
        at = std::to_chars(at, end, w.value).ptr;
        for (const char* c = w.after; *c && at < end; ++c) *at++ = *c;
    }
    // What a stream in its default state writes for a double: printf's %g
    // with six significant digits.
    at = std::to_chars(at, end, p.seconds, std::chars_format::general, 6).ptr;
    return static_cast<std::size_t>(at - out);
}

PhysicalTime& PhysicalTime::operator+=(const Duration& d)
{
    ms_ += d.ms_;
    return *this;
}
PhysicalTime& PhysicalTime::operator-=(const Duration& d)
{
    ms_ -= d.ms_;
    return *this;
}

Duration operator-(const PhysicalTime& a, const PhysicalTime& b) { return Duration(a.ms_ - b.ms_); }
bool operator==(const PhysicalTime& a, const PhysicalTime& b) { return a.ms_ == b.ms_; }
bool operator<(const PhysicalTime& a, const PhysicalTime& b) { return a.ms_ < b.ms_; }

std::ostream& operator<<(std::ostream& os, const PhysicalTime& p)
{
    const Duration d = p - PhysicalTime();
    if (d < Duration::Zero) return os << d;
    return os << UtcTime(p);
}

UtcTime::UtcTime(int year_, int month_, int day_, int hour_, int minute_, int second_, int millisecond_)
    : year(year_), month(month_), day(day_), hour(hour_), minute(minute_), second(second_), millisecond(millisecond_)
{
}

namespace {

// The proleptic Gregorian date of a day counted from 1970-01-01 (Howard
// Hinnant's civil_from_days): the same for every day, before the epoch
// too, on every host.
void civil_from_days(std::int64_t days, std::int64_t& y, int& m, int& d)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Seconds whose year fits the int fields, with room to spare.
constexpr double calendar_seconds = 3.0e16;

} // namespace

UtcTime::UtcTime(const PhysicalTime& p) : year(1970), month(1), day(1), hour(0), minute(0), second(0), millisecond(0)
{
    Duration d = p - PhysicalTime();
    const double s = d / Second;
    if (!(s > -calendar_seconds && s < calendar_seconds)) return;
    // Whole seconds rounded down, so that a time before the epoch has its
    // millisecond from 0 to 999 as any other (1969/12/31 23:59:59.500 half
    // a second before it).
    double whole = std::floor(s);
    d -= Second * whole;
    millisecond = whole_quotient(d / Millisecond);
    if (millisecond >= 1000) {
        // A rest that rounded up to a whole second.
        millisecond -= 1000;
        whole += 1.0;
    }
    const std::int64_t seconds = static_cast<std::int64_t>(whole);
    const std::int64_t in_day = ((seconds % 86400) + 86400) % 86400;
    std::int64_t y = 1970;
    civil_from_days((seconds - in_day) / 86400, y, month, day);
    year = static_cast<int>(y);
    hour = static_cast<int>(in_day / 3600);
    minute = static_cast<int>(in_day / 60 % 60);
    second = static_cast<int>(in_day % 60);
}

PhysicalTime UtcTime::physicalTime() const
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = 0;
    std::int64_t seconds = 0;
    if (!Kitbase::Native::Os::utc_seconds(tm, seconds)) throw IncorrectUtcTime();
    PhysicalTime p;
    p += Millisecond * (static_cast<double>(seconds) * 1000.0 + static_cast<double>(millisecond));
    return p;
}

std::ostream& UtcTime::print(std::ostream& os, const Separator& sep) const
{
    // Digits alone, whatever the stream's locale (a program's may group
    // them). The fill is left a blank, as it always was.
    char text[64];
    const int n =
        std::snprintf(text, sizeof text, "%04d%c%02d%c%02d%c%02d%c%02d%c%02d%c%03d", year, sep.date, month, sep.date,
                      day, sep.dateTime, hour, sep.time, minute, sep.time, second, sep.fraction, millisecond);
    if (n > 0) os.write(text, std::min<std::streamsize>(n, static_cast<std::streamsize>(sizeof text - 1)));
    os.fill(' ');
    return os;
}

Clock::~Clock() {}

void SimpleTimeInitExit::init()
{
    constant_storage[0] = Duration(0.0);
    constant_storage[1] = Duration(1.0);
    constant_storage[2] = Duration(1000.0);
    constant_storage[3] = Duration(60000.0);
    constant_storage[4] = Duration(3600000.0);
    constant_storage[5] = Duration(86400000.0);
    start_process_clock();
}

void SimpleTimeInitExit::exit() { stop_process_clock(); }

SimpleTimeInitExit::SimpleTimeInitExit()
{
    if (live_instances++ == 0) init();
}

SimpleTimeInitExit::~SimpleTimeInitExit()
{
    if (--live_instances == 0) exit();
}

} // namespace SimpleTime
