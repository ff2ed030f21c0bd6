// TextRecordWriter: the normalised line, made in a buffer with room for
// the longest it can be and appended to the output at once.
#include "text_record_writer.h"

#include "log_time.h"

#include <charconv>
#include <cstring>

namespace JotwellLog {

namespace {

// Writes at a place known to have room.
struct Cursor {
    char* p;

    void put(char c) { *p++ = c; }
    void put(const char* text, std::size_t n)
    {
        std::memcpy(p, text, n);
        p += n;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    template <class T>
    void number(T v)
    {
        p = std::to_chars(p, p + 32, v).ptr;
    }
    void shown(std::string_view s, ShowRules rules) { p = put_shown(p, s, rules); }
};

} // namespace

void TextRecordWriter::record(const Record& r)
{
    // The numbers, separators, colours and fixed words take less than 1 kB.
    std::size_t room = 1024 + shown_room(r.service.size()) + shown_room(r.file.size()) + shown_room(r.message.size());
    for (const std::string& n : r.names) room += shown_room(n.size());
    if (line_.size() < room) line_.resize(room);
    Cursor t{line_.data()};

    const char* color = !colors_ || r.severity == 0 ? nullptr
                        : r.severity == 1           ? "\x1b[33m"
                        : r.severity == 2           ? "\x1b[31m"
                        : r.severity == 3           ? "\x1b[1;31m"
                                                    : "\x1b[35m";
    if (color) t.put(color);
    char local[23];
    int offset = 0;
    if (local_time_ && LogTime::local_stamp(r.time_ms, local) && LogTime::local_offset(r.time_ms, offset)) {
        // The zone's offset after it, so that the times say which they are.
        t.put(local, 23);
        const int a = offset < 0 ? -offset : offset;
        const char zone[] = {offset < 0 ? '-' : '+',  char('0' + a / 600),    char('0' + a / 60 % 10), ':',
                             char('0' + a % 60 / 10), char('0' + a % 60 % 10)};
        t.put(zone, sizeof zone);
    } else {
        t.put(r.time_text.data(), 23);
    }
    t.put('|');
    t.shown(r.service, field_);
    t.put('|');
    if (r.has_rank) {
        t.number(r.rank);
    } else if (r.rank_digits >= 0) {
        // As the log shows it: three digits, the record number modulo 100.
        const char digits[] = {'0', char('0' + r.rank_digits / 10), char('0' + r.rank_digits % 10)};
        t.put(digits, 3);
    }
    t.put('|');
    t.put(level_glyph(r.level), 2);
    t.put('|');
    t.put(severity_letter(r.severity));
    t.put('|');
    t.put(r.exception ? 'X' : ' ');
    t.put('|');
    t.number(r.pid);
    t.put('|');
    t.number(r.tid);
    t.put('|');
    t.put(r.scope == Scope::open ? '{' : r.scope == Scope::close ? '}' : ' ');
    t.put('|');
    for (int c = 0; c < counter_count; ++c) {
        if (r.has_counter[c]) t.number(r.counters[c]);
        t.put('|');
    }
    for (int n = 0; n < name_count; ++n) {
        t.shown(r.names[n], field_);
        t.put('|');
    }
    if (r.has_source) {
        t.shown(r.file, field_);
        t.put(':');
        t.number(r.line);
    }
    t.put('|');
    if (r.nested_lost) t.put("lost", 4);
    t.put('|');
    t.shown(r.message, message_);
    if (color) t.put("\x1b[0m");
    t.put('\n');
    out_.text().append(line_.data(), static_cast<std::size_t>(t.p - line_.data()));
    out_.maybe_flush();
}

} // namespace JotwellLog
