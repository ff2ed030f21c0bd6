// TextRecordWriter: the normalised line.
#include "text_record_writer.h"

namespace JotwellLog {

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
        append_shown(t, r.names[n], field_);
        t += '|';
    }
    if (r.has_source) {
        append_shown(t, r.file, field_);
        t += ':';
        out_.number(r.line);
    }
    t += '|';
    if (r.nested_lost) t += "lost";
    t += '|';
    append_shown(t, r.message, message_);
    t += '\n';
    out_.maybe_flush();
}

} // namespace JotwellLog
