// The growing byte buffer a record is built in.
#include "jotwell/logfile/record_buffer.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <new>

namespace Jotwell {

namespace {

// Room every buffer starts with once used: a usual record fits.
constexpr std::size_t first_room = 1024;

} // namespace

// Two digits at a time: a record has half a dozen numbers.
char* decimal_digits(std::uint64_t value, char* end)
{
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (value >= 100) {
        const std::size_t pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--end = pairs[pair + 1];
        *--end = pairs[pair];
    }
    if (value >= 10) {
        const std::size_t pair = static_cast<std::size_t>(value) * 2;
        *--end = pairs[pair + 1];
        *--end = pairs[pair];
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

RecordBuffer::RecordBuffer() : capacity_(0), failed_(false) { setp(nullptr, nullptr); }

RecordBuffer::~RecordBuffer() {}

void RecordBuffer::give_back()
{
    storage_.reset();
    capacity_ = 0;
    setp(nullptr, nullptr);
}

bool RecordBuffer::grow(std::size_t extra) noexcept
{
    const std::size_t used = size();
    if (capacity_ - used >= extra) return true;
    std::size_t wanted = capacity_ ? capacity_ * 2 : first_room;
    if (wanted < used + extra) wanted = used + extra;
    char* bigger = new (std::nothrow) char[wanted];
    if (!bigger) {
        failed_ = true;
        return false;
    }
    if (used) std::memcpy(bigger, storage_.get(), used);
    storage_.reset(bigger);
    capacity_ = wanted;
    setp(bigger, bigger + wanted);
    advance(used);
    return true;
}

// pbump takes an int; a record may be larger.
void RecordBuffer::advance(std::size_t size)
{
    const std::size_t step = static_cast<std::size_t>(std::numeric_limits<int>::max());
    for (; size > step; size -= step) pbump(static_cast<int>(step));
    pbump(static_cast<int>(size));
}

void RecordBuffer::append_large(const char* text, std::size_t size)
{
    if (static_cast<std::size_t>(epptr() - pptr()) < size && !grow(size)) {
        // As much as fits: a truncated record tells more than none.
        size = static_cast<std::size_t>(epptr() - pptr());
    }
    if (size == 0) return;
    std::memcpy(pptr(), text, size);
    advance(size);
}

void RecordBuffer::append_repeated(char c, std::size_t count)
{
    if (static_cast<std::size_t>(epptr() - pptr()) < count && !grow(count))
        count = static_cast<std::size_t>(epptr() - pptr());
    if (count == 0) return;
    std::memset(pptr(), c, count);
    advance(count);
}

void RecordBuffer::append_digits(const char* digits, std::size_t size, bool negative, int width, char fill)
{
    const std::size_t shown = size + (negative ? 1 : 0);
    // As an ostream pads a number: fill before the sign.
    if (width > 0 && static_cast<std::size_t>(width) > shown)
        append_repeated(fill, static_cast<std::size_t>(width) - shown);
    if (negative) append('-');
    append(digits, size);
}

void RecordBuffer::append_number(std::uint64_t value, int width, char fill)
{
    char text[24];
    char* const end = text + sizeof text;
    const char* start = decimal_digits(value, end);
    append_digits(start, static_cast<std::size_t>(end - start), false, width, fill);
}

void RecordBuffer::append_signed(std::int64_t value, int width, char fill)
{
    char text[24];
    char* const end = text + sizeof text;
    const bool negative = value < 0;
    // Negated in unsigned arithmetic, which holds the most negative value.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const char* start = decimal_digits(magnitude, end);
    append_digits(start, static_cast<std::size_t>(end - start), negative, width, fill);
}

RecordBuffer::int_type RecordBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (pptr() == epptr() && !grow(1)) return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// The program's text comes this way, mostly in one piece of a few dozen
// bytes. With SSE2 such a piece is copied sixteen bytes at a time, and its
// line feeds are looked for in the same registers, so that the text layout
// need not look at the bytes again; no call is made on that road. A piece
// that ends in a CR ends the watch: a CR matters only at the message's end,
// which is looked at then.
std::streamsize RecordBuffer::xsputn(const char* s, std::streamsize n)
{
#if defined(__SSE2__)
    const std::size_t size = static_cast<std::size_t>(n);
    if (n >= 16 && size <= small_size && static_cast<std::size_t>(epptr() - pptr()) >= size) {
        char* const to = pptr();
        const __m128i lf = _mm_set1_epi8('\n');
        // The first and the last sixteen bytes, which may overlap, then
        // those between.
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 16), last);
        __m128i seen = _mm_or_si128(_mm_cmpeq_epi8(first, lf), _mm_cmpeq_epi8(last, lf));
        for (std::size_t i = 16; i < size - 16; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), block);
            seen = _mm_or_si128(seen, _mm_cmpeq_epi8(block, lf));
        }
        const std::size_t at = static_cast<std::size_t>(to - pbase());
        const bool plain = _mm_movemask_epi8(seen) == 0 && s[size - 1] != '\r';
        plain_to_ = at == plain_to_ && plain ? at + size : unwatched;
        pbump(static_cast<int>(size));
        return n;
    }
#endif
    return put_unwatched(s, n);
}

// Any other piece: copied, then looked at while it is watched.
std::streamsize RecordBuffer::put_unwatched(const char* s, std::streamsize n)
{
    if (n <= 0) return 0;
    const std::size_t at = size();
    append(s, static_cast<std::size_t>(n));
    const std::size_t written = size() - at;
    if (at == plain_to_ && written == static_cast<std::size_t>(n) && s[n - 1] != '\r' && !std::memchr(s, '\n', written))
        plain_to_ = at + written;
    else
        plain_to_ = unwatched;
    return static_cast<std::streamsize>(written);
}

} // namespace Jotwell
