// JsonEscaper: runs of bytes that need nothing are found sixteen at a time
// (with SSE2) and copied at once; the rest one by one.
#include "json_escaper.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace JotwellLog {

std::size_t JsonEscaper::sequence_length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = *p;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < n || p[1] < lo || p[1] > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return n;
}

namespace {

// Copied as it is: printable ASCII but the quote and the backslash.
inline bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Where the run of plain bytes from p ends.
const unsigned char* plain_run(const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__)
    // As signed bytes, 0x80 and above are below 0x20 too.
    const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (const int mask = _mm_movemask_epi8(special)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && plain(*p)) ++p;
    return p;
}

} // namespace

char* JsonEscaper::quote(char* to, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* const end = p + s.size();
    *to++ = '"';
    for (;;) {
        const unsigned char* run = plain_run(p, end);
        std::memcpy(to, p, static_cast<std::size_t>(run - p));
        to += run - p;
        p = run;
        if (p == end) break;
        const unsigned char c = *p;
        if (c >= 0x80) {
            if (const std::size_t n = sequence_length(p, end)) {
                std::memcpy(to, p, n);
                to += n;
                p += n;
            } else {
                // Not UTF-8: the ISO 8859-1 character of its value.
                *to++ = static_cast<char>(0xC0 | (c >> 6));
                *to++ = static_cast<char>(0x80 | (c & 0x3F));
                ++p;
            }
            continue;
        }
        *to++ = '\\';
        switch (c) {
        case '"': *to++ = '"'; break;
        case '\\': *to++ = '\\'; break;
        case '\b': *to++ = 'b'; break;
        case '\t': *to++ = 't'; break;
        case '\n': *to++ = 'n'; break;
        case '\f': *to++ = 'f'; break;
        case '\r': *to++ = 'r'; break;
        default:
            std::memcpy(to, "u00", 3);
            to[3] = hex[c >> 4];
            to[4] = hex[c & 0xF];
            to += 5;
        }
        ++p;
    }
    *to++ = '"';
    return to;
}

void JsonEscaper::quoted(std::string_view s)
{
    const std::size_t at = into_.size();
    into_.resize(at + room(s.size()));
    char* const end = quote(&into_[at], s);
    into_.resize(static_cast<std::size_t>(end - into_.data()));
}

bool JsonEscaper::valid_utf8(std::string_view s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* end = p + s.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t n = sequence_length(p, end);
        if (!n) return false;
        p += n;
    }
    return true;
}

} // namespace JotwellLog
