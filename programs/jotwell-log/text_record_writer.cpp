// TextRecordWriter: the normalised line.
#include "text_record_writer.h"

#include <cstring>

namespace JotwellLog {

void TextRecordWriter::escaped(const std::string& s)
{
    std::string& t = out_.text();
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find_first_of("\n\r", from);
        if (at == std::string::npos) break;
        t.append(s, from, at - from);
        t += s[at] == '\n' ? "\\n" : "\\r";
        from = at + 1;
    }
    t.append(s, from, std::string::npos);
}

void TextRecordWriter::record(const Record& r)
{
    std::string& t = out_.text();
    t.append(r.time_text.data(), r.time_text.size());
    t += '|';
    if (r.has_rank) out_.number(r.rank);
    t += '|';
    t += level_glyph(r.level);
    t += '|';
    t += severity_letter(r.severity);
    t += '|';
    t += r.exception ? 'X' : ' ';
    t += '|';
    out_.number(r.pid);
    t += '|';
    out_.number(r.tid);
    t += '|';
    t += r.scope == Scope::open ? '{' : r.scope == Scope::close ? '}' : ' ';
    t += '|';
    for (int c = 0; c < counter_count; ++c) {
        if (r.has_counter[c]) out_.number(r.counters[c]);
        t += '|';
    }
    for (int n = 0; n < name_count; ++n) {
        escaped(r.names[n]);
        t += '|';
    }
    if (r.has_source) {
        escaped(r.file);
        t += ':';
        out_.number(r.line);
    }
    t += '|';
    if (r.nested_lost) t += "lost";
    t += '|';
    escaped(r.message);
    t += '\n';
    out_.maybe_flush();
}

} // namespace JotwellLog
