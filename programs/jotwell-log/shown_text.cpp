// append_shown: one pass over the bytes, copying runs that need nothing.
#include "shown_text.h"

#include "json_escaper.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace JotwellLog {

namespace {

const char hex[] = "0123456789abcdef";

char* hex_escape(char* to, unsigned char c)
{
    to[0] = '\\';
    to[1] = 'x';
    to[2] = hex[c >> 4];
    to[3] = hex[c & 0xF];
    return to + 4;
}

// From i, the first byte that may need more than a copy under any rules:
// a control, DEL, a byte of 0x80 or above, or '|'. Sixteen at a time with
// SSE2.
std::size_t next_candidate(std::string_view s, std::size_t i)
{
#if defined(__SSE2__)
    // As signed bytes, 0x80 and above are below 0x20 too.
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), bar = _mm_set1_epi8('|');
    while (i + 16 <= s.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i special =
            _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, bar)));
        if (const int mask = _mm_movemask_epi8(special))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x7F || c == '|') break;
        ++i;
    }
    return i;
}

} // namespace

char* put_shown(char* to, std::string_view s, ShowRules rules)
{
    std::size_t from = 0;
    const auto flush = [&](std::size_t upto) {
        std::memcpy(to, s.data() + from, upto - from);
        to += upto - from;
    };
    for (std::size_t i = next_candidate(s, 0); i < s.size(); i = next_candidate(s, i)) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n' || c == '\r') {
            flush(i);
            *to++ = '\\';
            *to++ = c == '\n' ? 'n' : 'r';
            from = ++i;
        } else if (c == '|' && rules.bars) {
            flush(i);
            to = hex_escape(to, c);
            from = ++i;
        } else if (!rules.controls || (c >= 0x20 && c < 0x7F) || c == '\t') {
            ++i;
        } else if (c < 0x80) {
            flush(i);
            to = hex_escape(to, c);
            from = ++i;
        } else if (const std::size_t n =
                       JsonEscaper::sequence_length(reinterpret_cast<const unsigned char*>(s.data()) + i,
                                                    reinterpret_cast<const unsigned char*>(s.data()) + s.size())) {
            if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
                flush(i);
                to = hex_escape(to, c);
                to = hex_escape(to, static_cast<unsigned char>(s[i + 1]));
                from = i + 2;
            }
            i += n;
        } else {
            // A byte that is no UTF-8: a terminal in an 8-bit code page
            // takes 0x80 to 0x9F as controls.
            if (c < 0xA0) {
                flush(i);
                to = hex_escape(to, c);
                from = i + 1;
            }
            ++i;
        }
    }
    flush(s.size());
    return to;
}

void append_shown(std::string& into, std::string_view s, ShowRules rules)
{
    const std::size_t at = into.size();
    into.resize(at + shown_room(s.size()));
    char* const end = put_shown(&into[at], s, rules);
    into.resize(static_cast<std::size_t>(end - into.data()));
}

std::string shown(std::string_view s)
{
    std::string into;
    ShowRules rules;
    rules.controls = true;
    append_shown(into, s, rules);
    return into;
}

} // namespace JotwellLog
