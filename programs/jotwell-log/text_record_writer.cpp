// TextRecordWriter: the normalised line.
#include "text_record_writer.h"

#include "log_time.h"

namespace JotwellLog {

void TextRecordWriter::record(const Record& r)
{
    std::string& t = out_.text();
    const char* color = !colors_ || r.severity == 0 ? nullptr
                        : r.severity == 1           ? "\x1b[33m"
                        : r.severity == 2           ? "\x1b[31m"
                        : r.severity == 3           ? "\x1b[1;31m"
                                                    : "\x1b[35m";
    if (color) t += color;
    char local[23];
    int offset = 0;
    if (local_time_ && LogTime::local_stamp(r.time_ms, local) && LogTime::local_offset(r.time_ms, offset)) {
        // The zone's offset after it, so that the times say which they are.
        t.append(local, 23);
        const int a = offset < 0 ? -offset : offset;
        const char zone[] = {offset < 0 ? '-' : '+',  char('0' + a / 600),    char('0' + a / 60 % 10), ':',
                             char('0' + a % 60 / 10), char('0' + a % 60 % 10)};
        t.append(zone, sizeof zone);
    } else {
        t.append(r.time_text.data(), 23);
    }
    t += '|';
    append_shown(t, r.service, field_);
    t += '|';
    if (r.has_rank) {
        out_.number(r.rank);
    } else if (r.rank_digits >= 0) {
        // As the log shows it: three digits, the record number modulo 100.
        const char digits[] = {'0', char('0' + r.rank_digits / 10), char('0' + r.rank_digits % 10)};
        t.append(digits, 3);
    }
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
    if (color) t += "\x1b[0m";
    t += '\n';
    out_.maybe_flush();
}

} // namespace JotwellLog
