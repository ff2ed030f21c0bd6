// Printf formats and their arguments drawn from a source of choices, and
// the comparison of Portable::format_text with the C library's formatting
// (Portable::vsnprintf) on them. Shared by the differential test, which
// draws from a seeded generator, and the fuzz target, which draws from its
// input bytes.
//
// Every call passes the same arguments in the same order (Args); a format
// is made by walking them and choosing, for each, a conversion that reads
// its type, or a * that reads an int. Formats therefore never read an
// argument as a type it is not, whatever their flags and lengths.
#pragma once

#include "kitbase/portable/format_text.h"

#include <jotwell/kitbase/portable.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace format_cases {

struct Args {
    int i[4] = {};
    long long w[3] = {};
    std::string s[2];
    bool null_s[2] = {};
    double d = 0;
};

struct Case {
    std::string format;
    Args args;
};

enum Slot { int_slot, wide_slot, text_slot, double_slot };
// The order Args' values are passed in.
// The double last, so that most formats are the formatter's own.
constexpr Slot shape[] = {int_slot,  wide_slot, text_slot, int_slot,  int_slot,
                          wide_slot, text_slot, int_slot,  wide_slot, double_slot};

// Length modifiers that read an argument of the given size, "" included
// for int.
inline std::vector<const char*> lengths_of(std::size_t size)
{
    std::vector<const char*> out;
    if (size == sizeof(int)) out.insert(out.end(), {"", "", "", "hh", "h"});
    if (size == sizeof(long)) out.push_back("l");
    if (size == sizeof(long long)) out.push_back("ll");
    if (size == sizeof(std::intmax_t)) out.push_back("j");
    if (size == sizeof(std::size_t)) out.push_back("z");
    if (size == sizeof(std::ptrdiff_t)) out.push_back("t");
    return out;
}

// Source: unsigned pick(unsigned n) in [0, n), and std::uint64_t bits().
template <class Source>
long long integer(Source& source)
{
    static const long long edges[] = {0,         1,         -1,        9,        10,       99,      127,      128,
                                      255,       -128,      32767,     -32768,   65535,    INT_MAX, INT_MIN,  UINT_MAX,
                                      LLONG_MAX, LLONG_MIN, 123456789, 0x7f00ff, 01234567, -42,     1LL << 40};
    switch (source.pick(3)) {
    case 0: return edges[source.pick(sizeof edges / sizeof edges[0])];
    case 1: return static_cast<long long>(source.pick(2000)) - 1000;
    default: return static_cast<long long>(source.bits());
    }
}

template <class Source>
std::string text(Source& source)
{
    static const char letters[] = "abc XYZ019%\t\xc3\xa9\xff-+";
    std::string out;
    unsigned n = source.pick(8) == 0 ? 1000 + source.pick(1200) : source.pick(14);
    for (unsigned k = 0; k < n; ++k) out += letters[source.pick(sizeof letters - 1)];
    return out;
}

template <class Source>
void literal(Source& source, std::string& format)
{
    static const char* const pieces[] = {"a", "msg ", "%%", " ", "\n", "\xc3\xa9", "x=", "%%%%"};
    for (unsigned n = source.pick(4); n > 0; --n) format += pieces[source.pick(sizeof pieces / sizeof pieces[0])];
}

// Flags; those C leaves undefined for the conversion (undefined) only now
// and then, so that most formats are formatted by format_text itself.
template <class Source>
std::string flags(Source& source, const char* undefined = "")
{
    static const char all[] = "-+ #0";
    const bool any = source.pick(10) == 0;
    std::string out;
    for (unsigned n = source.pick(4) == 0 ? 1 + source.pick(4) : 0; n > 0; --n) {
        const char flag = all[source.pick(5)];
        if (any || !std::strchr(undefined, flag)) out += flag;
    }
    return out;
}

template <class Source>
std::string width(Source& source)
{
    switch (source.pick(6)) {
    case 0: return std::to_string(source.pick(30));
    case 1: return std::to_string(source.pick(3000));
    default: return "";
    }
}

template <class Source>
std::string precision(Source& source)
{
    switch (source.pick(8)) {
    case 0: return ".";
    case 1: return "." + std::to_string(source.pick(25));
    case 2: return ".0";
    case 3: return "." + std::to_string(source.pick(2000));
    default: return "";
    }
}

template <class Source>
const char* pick_of(Source& source, const std::vector<const char*>& choices)
{
    return choices[source.pick(static_cast<unsigned>(choices.size()))];
}

// A value for a * width or precision: mostly small, either sign.
template <class Source>
int star_value(Source& source)
{
    if (source.pick(10) == 0) return static_cast<int>(source.pick(3000)) - 1500;
    return static_cast<int>(source.pick(41)) - 20;
}

// What the C library alone formats, or what is odd: a format that holds
// one is handed whole to it. Those that read arguments read the two passed
// after Args' (an int, then a text), so they end only formats that read all
// of Args.
template <class Source>
const char* odd(Source& source, bool all_read)
{
    static const char* const tails[] = {"%5%", "%q", "%", "%-", "%9", "%.", "%Lq", "%I", "%-3%"};
    static const char* const reading[] = {"%'d", "%0c", "%.3c", "%C", "%d%#s", "%d%hs", "%+c%5.2s"};
    if (all_read && source.pick(2) == 0) return reading[source.pick(sizeof reading / sizeof reading[0])];
    return tails[source.pick(sizeof tails / sizeof tails[0])];
}

template <class Source>
Case make_case(Source& source)
{
    Case c;
    std::string& f = c.format;
    unsigned ints = 0, wides = 0, texts = 0;
    const unsigned slots = 1 + source.pick(sizeof shape / sizeof shape[0]);
    std::string pending_star;    // a conversion begun by a * that read an int
    bool star_precision = false; // its precision's * reads the next int
    for (unsigned k = 0; k < slots; ++k) {
        if (pending_star.empty()) literal(source, f);
        switch (shape[k]) {
        case int_slot: {
            int& value = c.args.i[ints++];
            if (star_precision) {
                value = star_value(source);
                star_precision = false;
                continue;
            }
            // An int may be the * of the conversion that reads the next
            // argument, or of its width and precision both when the next
            // argument is an int too.
            if (pending_star.empty() && k + 1 < slots && source.pick(4) == 0) {
                value = star_value(source);
                if (k + 2 < slots && shape[k + 1] == int_slot && source.pick(3) == 0) {
                    pending_star = "%" + flags(source) + "*.*";
                    star_precision = true;
                } else if (source.pick(2) == 0) {
                    pending_star = "%" + flags(source) + "*" + precision(source);
                } else {
                    pending_star = "%" + flags(source) + width(source) + ".*";
                }
                continue;
            }
            value = static_cast<int>(integer(source));
            static const char* const conversions[] = {"d", "i", "u", "x", "X", "o", "c", "d", "u"};
            const char* conversion = conversions[source.pick(sizeof conversions / sizeof conversions[0])];
            const bool is_c = *conversion == 'c';
            const std::string start = !pending_star.empty()
                                          ? pending_star
                                          : "%" +
                                                flags(source, is_c                              ? "#0"
                                                              : std::strchr("diu", *conversion) ? "#"
                                                                                                : "") +
                                                width(source) + (is_c && source.pick(10) != 0 ? "" : precision(source));
            const char* length =
                *conversion == 'c' ? (source.pick(40) == 0 ? "l" : "") : pick_of(source, lengths_of(sizeof(int)));
            if (*conversion == 'c' && *length == 'l') value &= 0x7f; // a wide character the C locale knows
            f += start + length + conversion;
            pending_star.clear();
            break;
        }
        case wide_slot: {
            c.args.w[wides++] = integer(source);
            static const char* const conversions[] = {"d", "i", "u", "x", "X", "o"};
            const char* conversion = conversions[source.pick(sizeof conversions / sizeof conversions[0])];
            const std::string start = !pending_star.empty()
                                          ? pending_star
                                          : "%" + flags(source, std::strchr("diu", *conversion) ? "#" : "") +
                                                width(source) + precision(source);
            f += start + pick_of(source, lengths_of(sizeof(long long))) + conversion;
            pending_star.clear();
            break;
        }
        case text_slot: {
            const unsigned n = texts++;
            c.args.s[n] = text(source);
            c.args.null_s[n] = source.pick(60) == 0;
            const std::string start =
                pending_star.empty() ? "%" + flags(source, "#0") + width(source) + precision(source) : pending_star;
            f += start + (source.pick(40) == 0 ? "p" : "s");
            pending_star.clear();
            break;
        }
        case double_slot: {
            c.args.d = static_cast<double>(integer(source)) / 7.0;
            static const char* const conversions[] = {"f", "e", "g", "a", "G"};
            const std::string start =
                pending_star.empty() ? "%" + flags(source) + width(source) + precision(source) : pending_star;
            f += start + conversions[source.pick(sizeof conversions / sizeof conversions[0])];
            pending_star.clear();
            break;
        }
        }
    }
    literal(source, f);
    if (source.pick(20) == 0) f += odd(source, slots == sizeof shape / sizeof shape[0]);
    return c;
}

inline int call(int (*fn)(char*, unsigned, const char*, va_list), char* buf, unsigned size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = fn(buf, size, format, args);
    va_end(args);
    return n;
}

inline int call_kept(char* buf, unsigned size, std::size_t& kept, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = Kitbase::Portable::format_text_kept(buf, size, format, args, kept);
    va_end(args);
    return n;
}

// format_text against the C library's formatting into a buffer of size
// bytes: the same result and the same bytes up to the terminating NUL;
// and format_text_kept's the same, with the length up to the text's first
// NUL. Empty when they agree, else what differs.
template <class... A>
std::string difference(unsigned size, const char* format, A... args)
{
    std::vector<char> ours(size + 1, '\x5a'), theirs(size + 1, '\x5a'), kept_text(size + 1, '\x5a');
    const int n_ours = call(Kitbase::Portable::format_text, ours.data(), size, format, args...);
    const int n_theirs = call(Kitbase::Portable::vsnprintf, theirs.data(), size, format, args...);
    std::size_t kept = 0;
    const int n_kept = call_kept(kept_text.data(), size, kept, format, args...);
    const std::size_t compared = n_theirs >= 0 ? static_cast<std::size_t>(n_theirs) + 1 : size;
    const std::size_t theirs_kept = size > 0 ? std::strlen(theirs.data()) : 0;
    if (n_kept != n_theirs || std::memcmp(kept_text.data(), theirs.data(), compared) != 0 || kept != theirs_kept)
        return "format \"" + std::string(format) + "\" into " + std::to_string(size) + " bytes: format_text_kept " +
               std::to_string(n_kept) + " keeping " + std::to_string(kept) + ", the C library's " +
               std::to_string(n_theirs) + " with " + std::to_string(theirs_kept) + " before a NUL";
    if (n_ours == n_theirs && std::memcmp(ours.data(), theirs.data(), compared) == 0) return "";
    auto shown = [&](const std::vector<char>& text) { return std::string(text.data(), compared < 80 ? compared : 80); };
    return "format \"" + std::string(format) + "\" into " + std::to_string(size) + " bytes: ours " +
           std::to_string(n_ours) + " \"" + shown(ours) + "\", the C library's " + std::to_string(n_theirs) + " \"" +
           shown(theirs) + "\"";
}

// The same in the buffer sizes that matter: roomy, cut just at the text's
// length and around it, and small.
template <class... A>
std::string difference_in_sizes(const char* format, A... args)
{
    std::vector<char> probe(8192);
    const int full =
        call(Kitbase::Portable::vsnprintf, probe.data(), static_cast<unsigned>(probe.size()), format, args...);
    std::vector<unsigned> sizes = {8192, 1, 2, 7};
    if (full > 0) {
        const auto n = static_cast<unsigned>(full);
        sizes.insert(sizes.end(), {n, n + 1, n / 2 + 1});
    }
    for (unsigned size : sizes) {
        std::string d = difference(size, format, args...);
        if (!d.empty()) return d;
    }
    return "";
}

inline std::string difference_in_sizes(const Case& c)
{
    const Args& a = c.args;
    const char* s0 = a.null_s[0] ? nullptr : a.s[0].c_str();
    const char* s1 = a.null_s[1] ? nullptr : a.s[1].c_str();
    return difference_in_sizes(c.format.c_str(), a.i[0], a.w[0], s0, a.i[1], a.i[2], a.w[1], s1, a.i[3], a.w[2], a.d,
                               'T', "tail");
}

} // namespace format_cases
