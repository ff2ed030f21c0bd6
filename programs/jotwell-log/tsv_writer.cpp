// TsvWriter: a row is made in a buffer with room for the longest it can be
// and appended to the output at once; runs of bytes that need no escape
// are found sixteen at a time (with SSE2) and copied whole.
#include "tsv_writer.h"

#include "json_escaper.h"
#include "log_time.h"

#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace JotwellLog {

namespace {

inline bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '\\'; }

// Where the run of plain bytes from p ends.
const unsigned char* plain_run(const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__)
    // As signed bytes, 0x80 and above are below 0x20 too.
    const __m128i space = _mm_set1_epi8(0x20), backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, backslash));
        if (const int mask = _mm_movemask_epi8(special)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && plain(*p)) ++p;
    return p;
}

// Writes at a place known to have room.
struct Cursor {
    char* p;

    void put(std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    }
    template <class T>
    void number(T v)
    {
        p = std::to_chars(p, p + 32, v).ptr;
        *p++ = '\t';
    }
    void flag(bool v)
    {
        *p++ = v ? '1' : '0';
        *p++ = '\t';
    }
    void text(std::string_view v)
    {
        p = TsvWriter::escape(p, v);
        *p++ = '\t';
    }
};

} // namespace

char* TsvWriter::escape(char* to, std::string_view s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* const end = p + s.size();
    for (;;) {
        const unsigned char* run = plain_run(p, end);
        std::memcpy(to, p, static_cast<std::size_t>(run - p));
        to += run - p;
        p = run;
        if (p == end) return to;
        const unsigned char c = *p;
        if (c >= 0x80) {
            if (const std::size_t n = JsonEscaper::sequence_length(p, end)) {
                std::memcpy(to, p, n);
                to += n;
                p += n;
            } else {
                *to++ = static_cast<char>(0xC0 | (c >> 6));
                *to++ = static_cast<char>(0x80 | (c & 0x3F));
                ++p;
            }
            continue;
        }
        char e = 0;
        switch (c) {
        case '\\': e = '\\'; break;
        case '\t': e = 't'; break;
        case '\n': e = 'n'; break;
        case '\r': e = 'r'; break;
        case '\b': e = 'b'; break;
        case '\f': e = 'f'; break;
        case '\0': e = '0'; break;
        }
        if (e) {
            *to++ = '\\';
            *to++ = e;
        } else {
            *to++ = static_cast<char>(c);
        }
        ++p;
    }
}

void TsvWriter::record(const Record& r)
{
    // The numbers, tabs and fixed words take less than 1 kB.
    std::size_t room = 1024 + TsvWriter::room(r.message.size()) + TsvWriter::room(r.file.size()) +
                       TsvWriter::room(r.scope_name.size()) + TsvWriter::room(r.service.size());
    for (const std::string& n : r.names) room += TsvWriter::room(n.size());
    if (line_.size() < room) line_.resize(room);
    Cursor c{line_.data()};

    LogTime::iso_from_stamp(r.time_text.data(), c.p);
    c.p += 24;
    *c.p++ = '\t';
    c.number(r.time_ms);
    c.number(r.seq);
    c.text(r.service.empty() ? std::string_view("-") : std::string_view(r.service));
    // As in JSON Lines: the whole record number or 0, and its last two
    // digits, -1 where the log shows neither.
    c.number(r.has_rank ? r.rank : 0u);
    c.number(r.has_rank ? static_cast<int>(r.rank % 100) : r.rank_digits);
    c.text(level_name(r.level));
    const char* severity = severity_name(r.severity);
    c.text(severity ? severity : "");
    c.flag(r.exception);
    c.number(r.pid);
    c.number(r.tid);
    c.text(r.scope == Scope::open ? "open" : r.scope == Scope::close ? "close" : "");
    for (int k = 0; k < counter_count; ++k) c.number(r.has_counter[k] ? r.counters[k] : 0);
    for (int n = 0; n < name_count; ++n) c.text(r.names[n]);
    c.text(r.file);
    c.number(r.has_source ? r.line : 0);
    c.flag(r.nested_lost);
    c.number(r.span_id);
    c.number(r.parent_span_id);
    c.text(r.scope_name);
    c.text(scope_kind_name(r.scope_kind));
    c.number(r.has_elapsed ? r.elapsed_s : 0.0);
    c.p = escape(c.p, r.message);
    *c.p++ = '\n';
    out_.text().append(line_.data(), static_cast<std::size_t>(c.p - line_.data()));
    out_.maybe_flush();
}

} // namespace JotwellLog
