// Portable::format_text against the C library's formatting, byte for byte
// and in its result, in roomy buffers and in buffers that cut the text.
#include "format_cases.h"
#include "kitbase/native/os.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <random>

using format_cases::difference_in_sizes;

// The sanitizers' printf interceptor stops the program on formats its own
// parser does not know (such as %5%), which these formats are made to
// hold; seen by a runtime in a shared library too.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "check_printf=0"; }
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() { return "check_printf=0"; }

#define EXPECT_SAME(...) EXPECT_EQ(difference_in_sizes(__VA_ARGS__), "")

TEST(FormatText, IntConversionsFlagsWidthsAndPrecisions)
{
    const char* const formats[] = {
        "%d",     "%i",     "%u",    "%x",      "%X",     "%o",      "%5d",
        "%-5d|",  "%05d",   "%+d",   "% d",     "%+ d",   "% +5d",   "%.3d",
        "%.0d",   "%5.0d|", "%.d",   "%-+8.3d", "%08.3d", "%-08d|",  "%#x",
        "%#X",    "%#o",    "%#.0o", "%#.0x",   "%#5o",   "%#08x",   "%-#8o|",
        "%#.4o",  "%+u",    "% x",   "%hhd",    "%hhu",   "%hhx",    "%hd",
        "%hu",    "%hX",    "%c",    "%5c",     "%-3c|",  "%%%d%%",  "msg number %06d some payload text here",
        "%d%d%d", "%0d",    "%-0d|", "%1d",     "%0-5d|", "%00006i", "%12u",
        "%-12u|", "%08X",   "%-9x|", "%99d",    "%099d",  "%-99d|",  "%100d",
        "%0100d", "%09c",   "[%c]",  "%-#8x|",  "%#5X",   "%0#6x",   "%#-09X|"};
    const int values[] = {0, 1, -1, 7, 42, -128, 255, 256, -32769, 65535, 1000000, INT_MAX, INT_MIN};
    for (const char* format : formats)
        for (int value : values) EXPECT_SAME(format, value, value / 3, ~value);
}

TEST(FormatText, WideLengths)
{
    const long long values[] = {0, 1, -1, 255, INT_MIN, UINT_MAX, 1LL << 40, LLONG_MAX, LLONG_MIN};
    for (long long v : values) {
        const auto u = static_cast<unsigned long long>(v);
        EXPECT_SAME("%lld|%llu|%llx|%llX|%#llo", v, u, u, u, u);
        EXPECT_SAME("%+22lld|%-22llu|%#.20llx", v, u, u);
        EXPECT_SAME("%021lld|%-#20llx|%#018llX|%0#3lx", v, u, u, static_cast<unsigned long>(u));
        EXPECT_SAME("%ld|%lu|%lx|%#lo", static_cast<long>(v), static_cast<unsigned long>(u),
                    static_cast<unsigned long>(u), static_cast<unsigned long>(u));
        EXPECT_SAME("%jd|%ju|%jx", static_cast<std::intmax_t>(v), static_cast<std::uintmax_t>(u),
                    static_cast<std::uintmax_t>(u));
        EXPECT_SAME("%zu|%zx|%zd", static_cast<std::size_t>(u), static_cast<std::size_t>(u),
                    static_cast<std::ptrdiff_t>(v));
        EXPECT_SAME("%td|%tx|%tu", static_cast<std::ptrdiff_t>(v), static_cast<std::ptrdiff_t>(v),
                    static_cast<std::ptrdiff_t>(v));
    }
}

TEST(FormatText, StarWidthsAndPrecisions)
{
    // A negative width is the - flag, a negative precision none.
    const int stars[] = {-12, -1, 0, 3, 9, 40};
    for (int width : stars)
        for (int precision : stars) {
            EXPECT_SAME("[%*d]", width, 42);
            EXPECT_SAME("[%.*d]", precision, -42);
            EXPECT_SAME("[%-*.*x]", width, precision, 0xbeefU);
            EXPECT_SAME("[%0*.*d]", width, precision, 0);
            EXPECT_SAME("[%*.*s]", width, precision, "payload");
            EXPECT_SAME("[%*c]", width, 'q');
        }
}

TEST(FormatText, Texts)
{
    const char* const formats[] = {"%s",    "[%10s]", "[%-10s]", "%.2s",   "%.0s|", "[%10.3s]",
                                   "%.40s", "%s%s",   "[%1s]",   "[%-0s]", "%99s",  "[%-99s]"};
    const char* const texts[] = {"", "a", "hello world", "\xc3\xa9t\xc3\xa9", "100%"};
    for (const char* format : formats)
        for (const char* text : texts) EXPECT_SAME(format, text, text);
    // Longer than the buffers, so that it is cut.
    const std::string long_text(3000, 'L');
    EXPECT_SAME("%s", long_text.c_str());
    EXPECT_SAME("%-5000s|", long_text.c_str());
    // Not terminated within its precision.
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_SAME("%.3s|", unterminated);
}

TEST(FormatText, WhatTheCLibraryFormats)
{
    // Handed whole to the C library, after arguments were read or before.
    const wchar_t wide[] = L"wide";
    int here = 0;
    EXPECT_SAME("%s", static_cast<const char*>(nullptr));
    EXPECT_SAME("[%.3s] [%10s] [%-8.6s]", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr),
                static_cast<const char*>(nullptr));
    EXPECT_SAME("%d and %f", 3, 2.25);
    EXPECT_SAME("%5.2e %g %a", 1e10, 0.1, 1.0);
    EXPECT_SAME("%s %p %d", "x", static_cast<void*>(&here), 9);
    EXPECT_SAME("%ls|%lc", wide, static_cast<std::wint_t>('A'));
    EXPECT_SAME("%2$s %1$d", 7, "seven");
    EXPECT_SAME("%#d %#u", 5, 6U);
    EXPECT_SAME("[%05s] [%0c] [%#s] [%#c]", "ab", 'c', "d", 'e');
    EXPECT_SAME("%.3c", 'x');
    EXPECT_SAME("%5%|%-3%|");
    EXPECT_SAME("%d %", 5);
    EXPECT_SAME("%d %-", 5);
    EXPECT_SAME("%hhhd|%llld", 1, 2LL);
    EXPECT_SAME("%zs %jc", "s", 'c');
    EXPECT_SAME("%'d %I64d %q %Lf", 1234567, 1LL, 3, 2.5L);
    // A width no int holds.
    EXPECT_SAME("%2147483648d", 1);

    int ours = -1, theirs = -1;
    char buf[32];
    EXPECT_EQ(format_cases::call(Kitbase::Portable::format_text, buf, sizeof buf, "%d%n|", 12345, &ours), 6);
    EXPECT_EQ(format_cases::call(Kitbase::Portable::vsnprintf, buf, sizeof buf, "%d%n|", 12345, &theirs), 6);
    EXPECT_EQ(ours, theirs);
}

TEST(FormatText, RandomFormatsAndArguments)
{
    // There format_text hands every format on, and random ones may hold
    // lengths that C library misreads, so that it reads past its arguments.
    if (!Kitbase::Native::Os::format_follows_iso_c()) GTEST_SKIP() << "the C library formats every format here";
    struct Random {
        std::mt19937_64 engine{20261213};
        unsigned pick(unsigned n) { return static_cast<unsigned>(engine() % n); }
        std::uint64_t bits() { return engine(); }
    } random;
    int failures = 0;
    for (int k = 0; k < 6000 && failures < 10; ++k) {
        const format_cases::Case c = format_cases::make_case(random);
        const std::string d = difference_in_sizes(c);
        if (!d.empty()) {
            ADD_FAILURE() << "case " << k << ": " << d;
            ++failures;
        }
    }
}
