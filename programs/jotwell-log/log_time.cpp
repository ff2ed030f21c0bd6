// LogTime: parsing and converting the log's time forms.
#include "log_time.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace JotwellLog {

namespace {

// Reads exactly n characters at p as a decimal number, so "0615" with n 4 gives 615. It fails at
// the first non-digit and leaves value partly built. The caller must make sure n characters can be
// read.
bool digits(const char* p, int n, int& value)
{
    value = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// Checks the month, the day against that month's length, and only the upper bounds of the time
// fields. Callers supply the lower bounds: digits never yields negatives, and from_fields checks
// them itself. Under the Gregorian rule, 1900-02-29 fails because 1900 is divisible by 100 but not
// by 400, while 2000-02-29 passes.
bool in_range(std::int64_t year, int month, int day, int hour, int minute, int second)
{
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int days = month_days[month - 1] + (month == 2 && leap ? 1 : 0);
    // Second 60 is accepted for a leap second.
    return day >= 1 && day <= days && hour <= 23 && minute <= 59 && second <= 60;
}

// For 1970-01-02 00:00:01.500, days is 1, giving 86400000 + 1000 + 500 = 86401500. A leap second
// 60 lands on the same ms as second 0 of the next minute.
std::int64_t to_ms(std::int64_t year, int month, int day, int hour, int minute, int second, int milli)
{
    const std::int64_t days = LogTime::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return ((days * 24 + hour) * 60 + minute) * 60000 + std::int64_t(second) * 1000 + milli;
}

} // namespace

std::int64_t LogTime::days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // Howard Hinnant's algorithm: years start in March so the leap day is last.
    y -= m <= 2;
    // The era is a 400-year block of 146097 days, floored for negative years so that yoe stays in
    // 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day of a year that starts in March: March is 0 and the last day of February is 365.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. Tracing 1970-01-01: y becomes 1969,
    // era 4, yoe 369, doy 306, doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool LogTime::from_fields(std::int64_t year, int month, int day, int hour, int minute, int second, int milli,
                          std::int64_t& ms)
{
    // Up to year 99,999,999: far past any clock, well inside the result.
    if (year < 0 || year > 99999999 || milli < 0 || milli > 999 || hour < 0 || minute < 0 || second < 0 ||
        !in_range(year, month, day, hour, minute, second))
        return false;
    ms = to_ms(year, month, day, hour, minute, second, milli);
    return true;
}

bool LogTime::parse_stamp(const char* t, std::int64_t& ms)
{
    int year, month, day, hour, minute, second, milli;
    // The && chain stops at the first misplaced character, so fewer than 23 characters are read
    // only when the text is already wrong. Character 23 itself is never looked at.
    if (!(digits(t, 4, year) && t[4] == '/' && digits(t + 5, 2, month) && t[7] == '/' && digits(t + 8, 2, day) &&
          t[10] == ' ' && digits(t + 11, 2, hour) && t[13] == ':' && digits(t + 14, 2, minute) && t[16] == ':' &&
          digits(t + 17, 2, second) && t[19] == '.' && digits(t + 20, 3, milli)))
        return false;
    if (!in_range(year, month, day, hour, minute, second)) return false;
    ms = to_ms(year, month, day, hour, minute, second, milli);
    return true;
}

bool LogTime::parse_option(std::string_view text, std::int64_t& ms)
{
    const char* p = text.data();
    const char* end = p + text.size();
    const auto left = [&] { return static_cast<int>(end - p); };
    int year, month, day, hour = 0, minute = 0, second = 0, milli = 0;
    // At least 10 characters must be present before the fixed date positions are read.
    if (left() < 10 || !digits(p, 4, year)) return false;
    const char date_sep = p[4];
    // Both date separators must match, so "2009-06/15" is refused.
    if ((date_sep != '-' && date_sep != '/') || p[7] != date_sep || !digits(p + 5, 2, month) || !digits(p + 8, 2, day))
        return false;
    p += 10;
    if (left() > 0 && (*p == 'T' || *p == ' ')) {
        ++p;
        if (left() < 5 || !digits(p, 2, hour) || p[2] != ':' || !digits(p + 3, 2, minute)) return false;
        p += 5;
        if (left() >= 3 && *p == ':') {
            if (!digits(p + 1, 2, second)) return false;
            p += 3;
            if (left() >= 1 && *p == '.') {
                ++p;
                // One to three digits of fraction, as far as they go.
                int n = 0;
                while (n < left() && p[n] >= '0' && p[n] <= '9') ++n;
                // Accepts one to three fraction digits; four or more reject the whole text.
                if (n == 0 || n > 3) return false;
                digits(p, n, milli);
                // Scales the fraction to milliseconds: ".5" becomes 500 and ".48" becomes 480.
                for (int i = n; i < 3; ++i) milli *= 10;
                p += n;
            }
        }
    }
    std::int64_t offset_minutes = 0;
    if (left() == 1 && *p == 'Z') {
        ++p;
    } else if (left() == 6 && (*p == '+' || *p == '-') && p[3] == ':') {
        int oh, om;
        if (!digits(p + 1, 2, oh) || !digits(p + 4, 2, om) || oh > 23 || om > 59) return false;
        offset_minutes = (*p == '+' ? 1 : -1) * (oh * 60 + om);
        p += 6;
    }
    // Anything left unread, such as a seconds part without a time or trailing text, rejects the
    // text.
    if (left() != 0 || !in_range(year, month, day, hour, minute, second)) return false;
    // Subtracting the offset turns local time into UTC: 14:00 with "+02:00" is 120 minutes east,
    // giving 12:00 UTC.
    ms = to_ms(year, month, day, hour, minute, second, milli) - offset_minutes * 60000;
    return true;
}

bool LogTime::local_stamp(std::int64_t ms, char* out)
{
    // Floors toward minus infinity, so ms -1 gives whole -1 and a millisecond part of 999.
    const std::int64_t whole = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const std::time_t seconds = static_cast<std::time_t>(whole);
    // The program reads on one thread: the C library's shared result is
    // copied at once.
    const std::tm* shared = std::localtime(&seconds);
    if (!shared) return false;
    const std::tm t = *shared;
    const int year = t.tm_year + 1900;
    // Keeping the year at four digits makes the formatted text exactly 23 characters, all of which
    // are copied. No terminator is written into out.
    if (year < 0 || year > 9999) return false;
    char text[80];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.%03d", year, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, static_cast<int>(ms - whole * 1000));
    std::memcpy(out, text, 23);
    return true;
}

bool LogTime::local_offset(std::int64_t ms, int& minutes)
{
    const std::int64_t whole = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const std::time_t seconds = static_cast<std::time_t>(whole);
    const std::tm* shared = std::localtime(&seconds);
    if (!shared) return false;
    const std::tm t = *shared;
    // Reads the local wall clock as if it were UTC seconds. Its difference from the true seconds
    // is the offset: 7200 seconds ahead gives 120.
    const std::int64_t wall =
        days_from_civil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)) *
            86400 +
        t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    minutes = static_cast<int>((wall - whole) / 60);
    return true;
}

bool LogTime::from_local(std::int64_t wall_ms, std::int64_t& ms)
{
    const std::int64_t whole = wall_ms >= 0 ? wall_ms / 1000 : -((-wall_ms + 999) / 1000);
    // For wall_ms 86401500, whole is 86401, days is 1 and in_day is 1, which gives 1970-01-02
    // 00:00:01.
    std::int64_t days = whole >= 0 ? whole / 86400 : -((-whole + 86399) / 86400);
    const std::int64_t in_day = whole - days * 86400;
    // The civil date of days since 1970-01-01 (Howard Hinnant's algorithm).
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    std::tm t{};
    t.tm_year = static_cast<int>(y - 1900);
    t.tm_mon = static_cast<int>(m - 1);
    t.tm_mday = static_cast<int>(d);
    t.tm_hour = static_cast<int>(in_day / 3600);
    t.tm_min = static_cast<int>(in_day / 60 % 60);
    t.tm_sec = static_cast<int>(in_day % 60);
    // A value of -1 lets mktime decide whether daylight saving applies at that wall time.
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    if (seconds == static_cast<std::time_t>(-1)) return false;
    // Adds back the millisecond part of the wall time, which mktime does not carry.
    ms = static_cast<std::int64_t>(seconds) * 1000 + (wall_ms - whole * 1000);
    return true;
}

void LogTime::iso_from_stamp(const char* s, char* out)
{
    // Turns "2009/06/15 14:03:27.481" into "2009-06-15T14:03:27.481Z". out needs 24 characters,
    // and no terminator is written.
    std::memcpy(out, s, 23);
    out[4] = '-';
    out[7] = '-';
    out[10] = 'T';
    out[23] = 'Z';
}

} // namespace JotwellLog
