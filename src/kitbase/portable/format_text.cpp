// format_text: the common printf conversions formatted here, the rest by
// the C library.
//
// The C library's vsnprintf is a large share of what a formatted record
// costs: it takes locks, reads the locale and walks a general machine for
// every conversion. Trace statements mostly use a handful of integer and
// text conversions, which are formatted here. Whatever this file does not
// know, or knows the C library may do its own way (what C leaves
// undefined, a null text), is handed whole to the C library, so that the
// text is always the one the C library would give. Where the C library
// does not follow ISO C for the common conversions either (msvcrt), it
// formats everything.
#include <jotwell/kitbase/portable.h>

#include "kitbase/native/os.h"
#include "kitbase/portable/format_text.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kitbase {
namespace Portable {

namespace {

// Writes into the caller's buffer up to its last character but one and
// counts everything, like vsnprintf. Positions are pointers and what does
// not fit is counted apart, so that text that fits costs a compare and a
// copy.
class Sink {
public:
    Sink(char* buf, unsigned size) : buf_(buf), pos_(buf), end_(buf + size - 1) {}

    // put for a literal run, of any length: the usual few characters in
    // overlapping fixed-size moves, longer ones in 16-character moves up
    // to 64, beyond that by the library. Nothing outside the run is read
    // or written.
    void put_run(const char* text, std::size_t n)
    {
        if (n - 1 >= 64 || n > static_cast<std::size_t>(end_ - pos_)) {
            put(text, n);
            return;
        }
        if (n > 16) {
            for (std::size_t k = 0; k + 16 < n; k += 16) std::memcpy(pos_ + k, text + k, 16);
            std::memcpy(pos_ + n - 16, text + n - 16, 16);
            pos_ += n;
            return;
        }
        put_short(text, n);
    }
    void put(const char* text, std::size_t n)
    {
        // Nothing to put is common (a format that starts or ends with a
        // directive, no padding): no library call.
        if (n == 0) return;
        if (n <= static_cast<std::size_t>(end_ - pos_)) {
            std::memcpy(pos_, text, n);
            pos_ += n;
        } else {
            put_cut(text, n);
        }
    }
    void fill(char c, std::uint64_t n)
    {
        if (n == 0) return;
        if (n <= static_cast<std::uint64_t>(end_ - pos_)) {
            std::memset(pos_, c, static_cast<std::size_t>(n));
            pos_ += n;
        } else {
            const auto left = static_cast<std::size_t>(end_ - pos_);
            std::memset(pos_, c, left);
            pos_ = end_;
            lost_ += n - left;
        }
    }
    // put for a field of 1 to 16 characters, the usual number: moved in
    // two overlapping fixed-size copies, which cost less than a library
    // call. Nothing past the field is touched: when the format turns out
    // to be the C library's, the buffer must hold only what it writes.
    void put_short(const char* text, std::size_t n)
    {
        if (n - 1 >= 16 || n > static_cast<std::size_t>(end_ - pos_)) {
            put(text, n);
            return;
        }
        if (n >= 8) {
            std::memcpy(pos_, text, 8);
            std::memcpy(pos_ + n - 8, text + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(pos_, text, 4);
            std::memcpy(pos_ + n - 4, text + n - 4, 4);
        } else {
            pos_[0] = text[0];
            pos_[n / 2] = text[n / 2];
            pos_[n - 1] = text[n - 1];
        }
        pos_ += n;
    }
    // Notes that a NUL went into the text (a %c of 0): then the text kept
    // ends before the text written.
    void put_nul() { nul_ = true; }
    std::uint64_t written() const { return static_cast<std::uint64_t>(pos_ - buf_) + lost_; }
    // Terminates the text; the vsnprintf wrapper's result. kept, when
    // given, is the length up to the text's first NUL.
    int finish(std::size_t* kept)
    {
        *pos_ = '\0';
        if (kept) *kept = nul_ ? std::strlen(buf_) : static_cast<std::size_t>(pos_ - buf_);
        // The text fits only when it leaves room for the terminating NUL.
        return lost_ == 0 ? static_cast<int>(pos_ - buf_) : -1;
    }

private:
    void put_cut(const char* text, std::size_t n)
    {
        const auto left = static_cast<std::size_t>(end_ - pos_);
        std::memcpy(pos_, text, left);
        pos_ = end_;
        lost_ += n - left;
    }

    char* buf_;
    char* pos_;
    char* end_;
    std::uint64_t lost_ = 0;
    bool nul_ = false;
};

enum Length { none, hh, h, l, ll, z, j, t };

struct Directive {
    bool minus = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    std::uint64_t width = 0;
    std::uint64_t precision = 0;
    bool has_precision = false;
    Length length = none;
};

// Reads a run of digits into value; false when it exceeds INT_MAX, which
// the C library reports as an error of its own.
bool read_number(const char*& p, std::uint64_t& value)
{
    value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > INT_MAX) return false;
        ++p;
    }
    return true;
}

std::uintmax_t unsigned_argument(Length length, va_list& args)
{
    switch (length) {
    case hh: return static_cast<unsigned char>(va_arg(args, unsigned));
    case h: return static_cast<unsigned short>(va_arg(args, unsigned));
    case l: return va_arg(args, unsigned long);
    case ll: return va_arg(args, unsigned long long);
    case z: return va_arg(args, std::size_t);
    case j: return va_arg(args, std::uintmax_t);
    case t: return va_arg(args, std::make_unsigned<std::ptrdiff_t>::type);
    case none: break;
    }
    return va_arg(args, unsigned);
}

std::intmax_t signed_argument(Length length, va_list& args)
{
    switch (length) {
    case hh: return static_cast<signed char>(va_arg(args, int));
    case h: return static_cast<short>(va_arg(args, int));
    case l: return va_arg(args, long);
    case ll: return va_arg(args, long long);
    case z: return va_arg(args, std::make_signed<std::size_t>::type);
    case j: return va_arg(args, std::intmax_t);
    case t: return va_arg(args, std::ptrdiff_t);
    case none: break;
    }
    return va_arg(args, int);
}

// Decimal digits of value, written backwards so that they end at end;
// returns where they start. Two digits a division.
char* decimal(char* end, std::uint32_t value)
{
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324"
        "25262728293031323334353637383940414243444546474849"
        "50515253545556575859606162636465666768697071727374"
        "75767778798081828384858687888990919293949596979899";
    char* p = end;
    while (value >= 100) {
        const std::uint32_t pair = value % 100 * 2;
        value /= 100;
        *--p = pairs[pair + 1];
        *--p = pairs[pair];
    }
    if (value >= 10) {
        *--p = pairs[value * 2 + 1];
        *--p = pairs[value * 2];
    } else {
        *--p = static_cast<char>('0' + value);
    }
    return p;
}

// Digits of value in base (8, 10 or 16), written backwards so that they end
// at end; returns where they start.
char* digits(char* end, std::uintmax_t value, unsigned base, const char* alphabet)
{
    char* p = end;
    if (base == 10) {
        // Most numbers fit 32 bits, whose division is cheaper.
        while (value > UINT32_MAX) {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        return decimal(p, static_cast<std::uint32_t>(value));
    }
    const unsigned shift = base == 8 ? 3 : 4;
    do {
        *--p = alphabet[value & (base - 1)];
        value >>= shift;
    } while (value != 0);
    return p;
}

void put_integer(Sink& out, const Directive& directive, char conversion, va_list& args)
{
    char sign = 0;
    std::uintmax_t value;
    if (conversion == 'd' || conversion == 'i') {
        const std::intmax_t v = signed_argument(directive.length, args);
        // The magnitude in unsigned arithmetic, right for the least value too.
        value = v < 0 ? 0 - static_cast<std::uintmax_t>(v) : static_cast<std::uintmax_t>(v);
        if (v < 0)
            sign = '-';
        else if (directive.plus)
            sign = '+';
        else if (directive.space)
            sign = ' ';
    } else {
        value = unsigned_argument(directive.length, args);
    }

    char text[sizeof(std::uintmax_t) * 3 + 1];
    char* const end = text + sizeof text;
    char* start = end;
    // A zero precision prints nothing for a zero value.
    if (value != 0 || !directive.has_precision || directive.precision != 0) {
        switch (conversion) {
        case 'o': start = digits(end, value, 8, "01234567"); break;
        case 'x': start = digits(end, value, 16, "0123456789abcdef"); break;
        case 'X': start = digits(end, value, 16, "0123456789ABCDEF"); break;
        default: start = digits(end, value, 10, nullptr); break;
        }
    }
    const auto count = static_cast<std::size_t>(end - start);

    std::uint64_t precision = directive.has_precision ? directive.precision : 1;
    const char* prefix = "";
    std::size_t prefix_size = 0;
    if (directive.alt) {
        if (conversion == 'o') {
            // The precision grows as far as the first digit needs to be 0.
            if (count == 0 || *start != '0') precision = precision > count + 1 ? precision : count + 1;
        } else if (value != 0) {
            prefix = conversion == 'x' ? "0x" : "0X";
            prefix_size = 2;
        }
    }
    if (sign) {
        prefix = &sign;
        prefix_size = 1;
    }
    const std::uint64_t zeros = precision > count ? precision - count : 0;
    const std::uint64_t size = prefix_size + zeros + count;
    const std::uint64_t pad = directive.width > size ? directive.width - size : 0;

    if (directive.minus) {
        out.put(prefix, prefix_size);
        out.fill('0', zeros);
        out.put(start, count);
        out.fill(' ', pad);
    } else if (directive.zero && !directive.has_precision) {
        out.put(prefix, prefix_size);
        out.fill('0', zeros + pad);
        out.put(start, count);
    } else {
        out.fill(' ', pad);
        out.put(prefix, prefix_size);
        out.fill('0', zeros);
        out.put(start, count);
    }
}

void put_text(Sink& out, const Directive& directive, const char* text, std::size_t count)
{
    const std::uint64_t pad = directive.width > count ? directive.width - count : 0;
    if (!directive.minus) out.fill(' ', pad);
    out.put(text, count);
    if (directive.minus) out.fill(' ', pad);
}

// Puts n characters c before from, which has 16 characters of room
// before it: a width's few characters in one fixed-size move, which costs
// less than a library call (compilers make a loop of small moves one).
void pad_before(char* from, std::size_t n, char c)
{
    if (n <= 16)
        std::memcpy(from - 16, c == '0' ? "0000000000000000" : "                ", 16);
    else
        std::memset(from - n, c, n);
}

// The directives most statements use, formatted without the general
// parse: the flags -, 0 and # (for x X), a width below 100, no precision,
// the lengths l ll z or none, and d i u x X s (s without a length). p is
// just past the '%'; when done, it is moved past the directive. When the
// directive is not one of these, nothing is read or written.
enum class Common { done, other, c_library };
Common put_common(Sink& out, const char*& p, va_list& args)
{
    const char* q = p;
    bool minus = false;
    bool zero = false;
    bool alt = false;
    // The flags sort at or below '0', the width's first digit and the
    // conversions above it.
    if (*q <= '0') {
        for (;; ++q) {
            if (*q == '-')
                minus = true;
            else if (*q == '0')
                zero = true;
            else if (*q == '#')
                alt = true;
            else
                break;
        }
    }
    unsigned width = 0;
    if (*q >= '1' && *q <= '9') {
        width = static_cast<unsigned>(*q++ - '0');
        if (*q >= '0' && *q <= '9') width = width * 10 + static_cast<unsigned>(*q++ - '0');
    }

    if (*q == 's') {
        // 0 and # are undefined for s.
        if (zero || alt) return Common::other;
        const char* text = va_arg(args, const char*);
        // C libraries print a null text each their own way.
        if (!text) return Common::c_library;
        const std::size_t count = std::strlen(text);
        const std::size_t pad = width > count ? width - count : 0;
        if (pad != 0 && !minus) out.fill(' ', pad);
        out.put(text, count);
        if (pad != 0 && minus) out.fill(' ', pad);
        p = q + 1;
        return Common::done;
    }

    Length length = none;
    if (*q == 'l') {
        ++q;
        length = *q == 'l' ? ll : l;
        if (length == ll) ++q;
    } else if (*q == 'z') {
        ++q;
        length = z;
    }
    const char conversion = *q;
    // The widest field: 99 characters.
    char field[99];
    char* const end = field + 99;
    char* start;
    // A sign, or the 0x of #.
    char prefix[2];
    std::size_t prefix_size = 0;
    switch (conversion) {
    case 'd':
    case 'i': {
        // # is undefined for these.
        if (alt) return Common::other;
        // The magnitude in unsigned arithmetic, right for the least value
        // too; in 32 bits where the argument has no more.
        bool negative;
        if (length == none) {
            const int v = va_arg(args, int);
            negative = v < 0;
            start = decimal(end, negative ? 0U - static_cast<unsigned>(v) : static_cast<unsigned>(v));
        } else {
            const std::intmax_t v = signed_argument(length, args);
            negative = v < 0;
            start = digits(end, negative ? 0 - static_cast<std::uintmax_t>(v) : static_cast<std::uintmax_t>(v), 10,
                           nullptr);
        }
        if (negative) {
            prefix[0] = '-';
            prefix_size = 1;
        }
        break;
    }
    case 'u': {
        if (alt) return Common::other;
        start = length == none ? decimal(end, va_arg(args, unsigned))
                               : digits(end, unsigned_argument(length, args), 10, nullptr);
        break;
    }
    case 'x':
    case 'X': {
        const char* const alphabet = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        std::uintmax_t v = length == none ? va_arg(args, unsigned) : unsigned_argument(length, args);
        if (alt && v != 0) {
            prefix[0] = '0';
            prefix[1] = conversion;
            prefix_size = 2;
        }
        start = end;
        do {
            *--start = alphabet[v & 15];
            v >>= 4;
        } while (v != 0);
        break;
    }
    default: return Common::other;
    }
    // The field is built right-aligned in place; - pads it on the right.
    // Digits and prefix take at most 22 characters, which leaves
    // pad_before its room.
    std::size_t size = static_cast<std::size_t>(end - start) + prefix_size;
    if (!minus && zero && size < width) {
        pad_before(start, width - size, '0');
        start -= width - size;
        size = width;
    }
    for (std::size_t k = prefix_size; k > 0; --k) *--start = prefix[k - 1];
    if (!minus && size < width) {
        pad_before(start, width - size, ' ');
        start -= width - size;
        size = width;
    }
    out.put_short(start, size);
    if (size < width) out.fill(' ', width - size);
    p = q + 1;
    return Common::done;
}

#if defined(__GNUC__) && defined(__SSE2__)
// The length of the literal text at p: up to its first '%' or NUL, sixteen
// characters a step. Reads whole aligned blocks, which never reach into
// another page, and so may read the bytes around the text's ends that share
// a block with it: they change nothing in the result, but the sanitizers
// would take them for reads out of bounds (or racing), so they are told to
// leave this function alone.
__attribute__((no_sanitize("address", "thread"))) std::size_t literal_length(const char* p)
{
    const __m128i percents = _mm_set1_epi8('%');
    const __m128i nuls = _mm_setzero_si128();
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    const unsigned before = static_cast<unsigned>(address & 15);
    const char* block = p - before;
    __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    // The bytes before p are shifted out of the first block's mask.
    auto found =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, percents), _mm_cmpeq_epi8(b, nuls)))) >>
        before;
    if (found != 0) return static_cast<std::size_t>(__builtin_ctz(found));
    for (;;) {
        block += 16;
        b = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, percents), _mm_cmpeq_epi8(b, nuls))));
        if (found != 0) return static_cast<std::size_t>(block - p) + static_cast<std::size_t>(__builtin_ctz(found));
    }
}
#else
// The same by the library: its search for '%' and, past the last, the
// text's length.
std::size_t literal_length(const char* p)
{
    const char* percent = std::strchr(p, '%');
    return percent ? static_cast<std::size_t>(percent - p) : std::strlen(p);
}
#endif

// A directive past the short road: the general parse. p is just past the
// '%'; returns where the directive ends, or null when it is left to the C
// library. Kept out of line, and given a sink of its own by its caller,
// so that the caller's sink and position stay in registers.
__attribute__((noinline)) const char* put_general(Sink& out, const char* p, va_list& args)
{
    Directive directive;
    for (;; ++p) {
        if (*p == '-')
            directive.minus = true;
        else if (*p == '+')
            directive.plus = true;
        else if (*p == ' ')
            directive.space = true;
        else if (*p == '#')
            directive.alt = true;
        else if (*p == '0')
            directive.zero = true;
        else
            break;
    }
    if (*p == '*') {
        ++p;
        const int width = va_arg(args, int);
        // A negative width is the - flag and its magnitude.
        if (width == INT_MIN) return nullptr;
        if (width < 0) directive.minus = true;
        directive.width = static_cast<std::uint64_t>(width < 0 ? -width : width);
    } else if (!read_number(p, directive.width)) {
        return nullptr;
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            const int precision = va_arg(args, int);
            // A negative precision is taken as if it were not given.
            directive.has_precision = precision >= 0;
            directive.precision = directive.has_precision ? static_cast<std::uint64_t>(precision) : 0;
        } else {
            directive.has_precision = true;
            if (!read_number(p, directive.precision)) return nullptr;
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        directive.length = *p == 'h' ? hh : h;
        if (directive.length == hh) ++p;
        break;
    case 'l':
        ++p;
        directive.length = *p == 'l' ? ll : l;
        if (directive.length == ll) ++p;
        break;
    case 'z': directive.length = z, ++p; break;
    case 'j': directive.length = j, ++p; break;
    case 't': directive.length = t, ++p; break;
    default: break;
    }

    const char conversion = *p++;
    switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
        // # is undefined for these.
        if (directive.alt) return nullptr;
        put_integer(out, directive, conversion, args);
        break;
    case 'x':
    case 'X':
    case 'o': put_integer(out, directive, conversion, args); break;
    case 'c': {
        // 0, # and a precision are undefined for c, l is wide text.
        if (directive.zero || directive.alt || directive.has_precision || directive.length != none) return nullptr;
        const char c = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
        put_text(out, directive, &c, 1);
        if (c == '\0') out.put_nul();
        break;
    }
    case 's': {
        // 0 and # are undefined for s, l is wide text.
        if (directive.zero || directive.alt || directive.length != none) return nullptr;
        const char* text = va_arg(args, const char*);
        // C libraries print a null text each their own way.
        if (!text) return nullptr;
        std::size_t count;
        if (directive.has_precision) {
            const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(directive.precision));
            count = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                        : static_cast<std::size_t>(directive.precision);
        } else {
            count = std::strlen(text);
        }
        put_text(out, directive, text, count);
        break;
    }
    default: return nullptr;
    }
    // Longer than an int can count: the C library's error to report.
    return out.written() <= INT_MAX ? p : nullptr;
}

// Formats into out; false when the format holds something left to the C
// library (then out's text and args are of no further use).
bool format_own(Sink& out, const char* format, va_list& args)
{
    const char* p = format;
    for (;;) {
        const std::size_t run = literal_length(p);
        out.put_run(p, run);
        p += run;
        if (*p == '\0') return out.written() <= INT_MAX;
        ++p;
        if (*p == '%') {
            out.put(p, 1);
            ++p;
            continue;
        }

        const Common common = put_common(out, p, args);
        if (common == Common::done) continue;
        if (common == Common::c_library) return false;
        Sink general = out;
        p = put_general(general, p, args);
        out = general;
        if (!p) return false;
    }
}

} // namespace

namespace {

// format_text, and when kept is given, the text's length up to its first NUL.
int format_into(char* buf, unsigned size, const char* format, va_list args, std::size_t* kept)
{
    if (kept) *kept = 0;
    if (size == 0 || buf == nullptr) return -1;
    if (Native::Os::format_follows_iso_c()) {
        // A copy to read the arguments from, so that args is still whole
        // for the C library when the format turns out to need it.
        va_list own;
        va_copy(own, args);
        Sink out(buf, size);
        const bool done = format_own(out, format, own);
        va_end(own);
        if (done) return out.finish(kept);
    }
    const int n = Native::Os::format(buf, size, format, args);
    if (kept) *kept = std::strlen(buf);
    return n;
}

} // namespace

int format_text_kept(char* buf, unsigned size, const char* format, va_list args, std::size_t& kept)
{
    return format_into(buf, size, format, args, &kept);
}

int format_text(char* buf, unsigned size, const char* format, va_list args)
{
    return format_into(buf, size, format, args, nullptr);
}

} // namespace Portable
} // namespace Kitbase
