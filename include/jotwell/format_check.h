// A printf format checked against the types of its arguments while the
// program is compiled: what a statement's template (printf.h) asks of
// clang, which checks the format of a variadic function's call but not of
// a template's. Not for programs to use.
//
// It tells only clear mismatches: a conversion whose argument is of
// another kind (a number for %s, a text for %d, an integer for %f), an
// integer whose size is not the length modifier's, too few or too many
// arguments. Signedness is not looked at. A format it does not follow
// (positional arguments, an unknown conversion, Microsoft's I lengths) is
// taken as matching: the compiler's own look at the format reports what
// is wrong in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Jotwell {
namespace Detail {

struct FormatArgument {
    enum Kind { integer, floating, long_double, text, wide_text, integer_pointer, pointer, null_pointer, other };
    Kind kind;
    std::size_t size; // of an integer, after the enumeration's underlying type
};

template <class T>
constexpr FormatArgument format_argument()
{
    using U = std::decay_t<T>;
    if constexpr (std::is_enum<U>::value) {
        return {FormatArgument::integer, sizeof(std::underlying_type_t<U>)};
    } else if constexpr (std::is_integral<U>::value) {
        return {FormatArgument::integer, sizeof(U)};
    } else if constexpr (std::is_same<U, long double>::value) {
        return {FormatArgument::long_double, sizeof(U)};
    } else if constexpr (std::is_floating_point<U>::value) {
        return {FormatArgument::floating, sizeof(U)};
    } else if constexpr (std::is_null_pointer<U>::value) {
        return {FormatArgument::null_pointer, sizeof(U)};
    } else if constexpr (std::is_pointer<U>::value) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (std::is_same<Pointee, char>::value || std::is_same<Pointee, signed char>::value ||
                      std::is_same<Pointee, unsigned char>::value)
            return {FormatArgument::text, sizeof(U)};
        else if constexpr (std::is_same<Pointee, wchar_t>::value)
            return {FormatArgument::wide_text, sizeof(U)};
        else if constexpr (std::is_integral<Pointee>::value)
            return {FormatArgument::integer_pointer, sizeof(U)};
        else
            return {FormatArgument::pointer, sizeof(U)};
    } else {
        return {FormatArgument::other, sizeof(U)};
    }
}

constexpr bool format_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the format takes other arguments than the count given: see the
// banner. format must not be null.
constexpr bool format_mismatch(const char* format, const FormatArgument* arguments, std::size_t count)
{
    enum Length { plain, half, half_half, long_, long_long, long_double_, max, size, difference };
    std::size_t next = 0;
    // The next argument, when it is an int for a '*' width or precision.
    const auto star = [&]() {
        if (next == count) return false;
        const FormatArgument a = arguments[next++];
        return a.kind == FormatArgument::integer && a.size <= sizeof(int);
    };
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        for (const char* q = p; format_digit(*q) || *q == '$'; ++q)
            if (*q == '$') return false; // positional
        for (;; ++p) {
            if (*p == 'I') return false; // a digits flag, or a Microsoft length
            if (*p != '-' && *p != '+' && *p != ' ' && *p != '#' && *p != '0' && *p != '\'') break;
        }
        if (*p == '*') {
            if (!star()) return true;
            ++p;
        }
        while (format_digit(*p)) ++p;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                if (!star()) return true;
                ++p;
            }
            while (format_digit(*p)) ++p;
        }
        Length length = plain;
        switch (*p) {
        case 'h':
            length = p[1] == 'h' ? half_half : half;
            p += length == half_half ? 2 : 1;
            break;
        case 'l':
            length = p[1] == 'l' ? long_long : long_;
            p += length == long_long ? 2 : 1;
            break;
        case 'q':
        case 'L':
        case 'j':
        case 'z':
        case 'Z':
        case 't':
            length = *p == 'q' ? long_long : *p == 'L' ? long_double_ : *p == 'j' ? max : *p == 't' ? difference : size;
            ++p;
            break;
        default: break;
        }
        const char conversion = *p;
        if (conversion == '\0') return false;
        if (conversion == 'm') continue; // glibc's text of errno: no argument
        if (next == count) return true;
        const FormatArgument a = arguments[next++];
        switch (conversion) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            if (a.kind != FormatArgument::integer) return true;
            switch (length) {
            case plain:
            case half:
            case half_half:
                if (a.size > sizeof(int)) return true;
                break;
            case long_:
                if (a.size != sizeof(long)) return true;
                break;
            case long_long:
            case long_double_:
                if (a.size != sizeof(long long)) return true;
                break;
            case max:
                if (a.size != sizeof(std::intmax_t)) return true;
                break;
            case size:
                if (a.size != sizeof(std::size_t)) return true;
                break;
            case difference:
                if (a.size != sizeof(std::ptrdiff_t)) return true;
                break;
            }
            break;
        }
        case 'c':
        case 'C':
            if (a.kind != FormatArgument::integer) return true;
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == long_double_) {
                if (a.kind != FormatArgument::long_double) return true;
            } else if (length == plain || length == long_) {
                if (a.kind != FormatArgument::floating) return true;
            } else {
                return false;
            }
            break;
        case 's':
        case 'S':
            if (a.kind == FormatArgument::null_pointer) break;
            if (a.kind != (length == long_ || conversion == 'S' ? FormatArgument::wide_text : FormatArgument::text))
                return true;
            break;
        case 'p':
            if (a.kind != FormatArgument::text && a.kind != FormatArgument::wide_text &&
                a.kind != FormatArgument::integer_pointer && a.kind != FormatArgument::pointer &&
                a.kind != FormatArgument::null_pointer)
                return true;
            break;
        case 'n':
            if (a.kind != FormatArgument::integer_pointer) return true;
            break;
        default: return false;
        }
    }
    return next != count;
}

template <class... Args>
constexpr bool format_mismatch(const char* format)
{
    // One more than the arguments, so that none makes an array too.
    const FormatArgument arguments[] = {format_argument<Args>()..., {FormatArgument::other, 0}};
    return format_mismatch(format, arguments, sizeof...(Args));
}

} // namespace Detail
} // namespace Jotwell
