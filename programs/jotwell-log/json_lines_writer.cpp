// JsonLinesWriter: keys in the order the log formats list the fields,
// then the span fields, then the message. A line is made in a buffer with
// room for the longest it can be, and appended to the output at once.
#include "json_lines_writer.h"

#include "log_time.h"

#include <array>
#include <charconv>
#include <cstring>

namespace JotwellLog {

namespace {

// Writes at a place known to have room.
struct Cursor {
    char* p;

    template <std::size_t N>
    void put(const char (&text)[N])
    {
        std::memcpy(p, text, N - 1);
        p += N - 1;
    }
    void put(const char* text)
    {
        const std::size_t n = std::strlen(text);
        std::memcpy(p, text, n);
        p += n;
    }
    void put(std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    }
    template <class T>
    void number(T v)
    {
        p = std::to_chars(p, p + 32, v).ptr;
    }
    // ,"name":
    void key(const char* name)
    {
        put(",\"");
        put(name);
        put("\":");
    }
    void text(const char* name, std::string_view value)
    {
        key(name);
        p = JsonEscaper::quote(p, value);
    }
};

// ,"key": of each counter and name, made once.
struct Keys {
    std::array<std::string, counter_count> counters;
    std::array<std::string, name_count> names;
    Keys()
    {
        for (int k = 0; k < counter_count; ++k) counters[k] = std::string(",\"") + counter_key(k) + "\":";
        for (int n = 0; n < name_count; ++n) names[n] = std::string(",\"") + name_key(n) + "\":";
    }
};

const Keys keys;

} // namespace

void JsonLinesWriter::record(const Record& r)
{
    // The longest line: the keys, numbers and fixed words take less than
    // 1 kB; each text at most its escaped room.
    std::size_t room = 1024 + JsonEscaper::room(r.message.size()) + JsonEscaper::room(r.file.size()) +
                       JsonEscaper::room(r.scope_name.size()) + JsonEscaper::room(r.service.size());
    for (const std::string& n : r.names) room += JsonEscaper::room(n.size());
    if (line_.size() < room) line_.resize(room);
    Cursor c{line_.data()};

    c.put("{\"time\":\"");
    LogTime::iso_from_stamp(r.time_text.data(), c.p);
    c.p += 24;
    c.put("\",\"epoch_ms\":");
    c.number(r.time_ms);
    if (all_ || r.seq) {
        c.key("seq");
        c.number(r.seq);
    }
    if (all_ || !r.service.empty()) {
        c.put(",\"service\":");
        c.p = JsonEscaper::quote(c.p, r.service.empty() ? std::string_view("-") : std::string_view(r.service));
    }
    // One meaning per key: rank is the whole record number (0 with
    // all_fields where the log does not show it; numbers start at 1), and
    // rank_mod100 its last two digits, which a text log may show alone
    // (-1 with all_fields where the log shows neither).
    if (all_ || r.has_rank) {
        c.key("rank");
        c.number(r.has_rank ? r.rank : 0u);
    }
    if (all_ || r.has_rank || r.rank_digits >= 0) {
        c.key("rank_mod100");
        c.number(r.has_rank ? static_cast<int>(r.rank % 100) : r.rank_digits);
    }
    c.put(",\"level\":\"");
    c.put(level_name(r.level));
    *c.p++ = '"';
    if (const char* severity = severity_name(r.severity))
        c.text("severity", severity);
    else if (all_)
        c.text("severity", "");
    if (all_ || r.exception) {
        c.key("exception");
        c.put(r.exception ? "true" : "false");
    }
    c.put(",\"pid\":");
    c.number(r.pid);
    c.put(",\"tid\":");
    c.number(r.tid);
    if (all_ || r.scope != Scope::plain)
        c.text("scope", r.scope == Scope::open ? "open" : r.scope == Scope::close ? "close" : "");
    for (int k = 0; k < counter_count; ++k) {
        if (!all_ && !r.has_counter[k]) continue;
        c.put(keys.counters[k]);
        c.number(r.has_counter[k] ? r.counters[k] : 0);
    }
    for (int n = 0; n < name_count; ++n) {
        if (all_ || r.names[n].size()) {
            c.put(keys.names[n]);
            c.p = JsonEscaper::quote(c.p, r.names[n]);
        }
    }
    if (all_ || r.has_source) {
        c.text("file", r.file);
        c.key("line");
        c.number(r.has_source ? r.line : 0);
    }
    if (all_ || r.nested_lost) {
        c.key("nested_lost");
        c.put(r.nested_lost ? "true" : "false");
    }
    if (all_ || r.span_id) {
        c.key("span_id");
        c.number(r.span_id);
    }
    if (all_ || (r.span_id && r.scope != Scope::plain)) {
        c.key("parent_span_id");
        c.number(r.parent_span_id);
        c.text("scope_name", r.scope_name);
        const char* kind = scope_kind_name(r.scope_kind);
        if (all_ || *kind) c.text("scope_kind", kind);
    }
    if (all_ || r.has_elapsed) {
        // The shortest text that reads back as the same double.
        c.key("elapsed_s");
        c.number(r.has_elapsed ? r.elapsed_s : 0.0);
    }
    c.put(",\"message\":");
    c.p = JsonEscaper::quote(c.p, r.message);
    c.put("}\n");
    out_.text().append(line_.data(), static_cast<std::size_t>(c.p - line_.data()));
    out_.maybe_flush();
}

} // namespace JotwellLog
