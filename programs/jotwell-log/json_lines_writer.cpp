// JsonLinesWriter: keys in the order the log formats list the fields.
#include "json_lines_writer.h"

#include "log_time.h"

namespace JotwellLog {

void JsonLinesWriter::record(const Record& r)
{
    std::string& t = out_.text();
    char iso[24];
    LogTime::iso_from_stamp(r.time_text.data(), iso);
    t += "{\"time\":\"";
    t.append(iso, sizeof iso);
    t += '"';
    if (!r.service.empty()) {
        t += ",\"service\":";
        if (r.service != service_ || service_json_.empty()) {
            const std::size_t from = t.size();
            json_.quoted(r.service);
            service_ = r.service;
            service_json_.assign(t, from, std::string::npos);
        } else {
            t += service_json_;
        }
    }
    if (r.has_rank) {
        t += ",\"rank\":";
        out_.number(r.rank);
    } else if (r.rank_digits >= 0) {
        // Only its last two digits are in the log.
        t += ",\"rank\":";
        out_.number(r.rank_digits);
        t += ",\"rank_modulo\":100";
    }
    t += ",\"level\":\"";
    t += level_name(r.level);
    t += '"';
    if (const char* severity = severity_name(r.severity)) {
        t += ",\"severity\":\"";
        t += severity;
        t += '"';
    }
    if (r.exception) t += ",\"exception\":true";
    t += ",\"pid\":";
    out_.number(r.pid);
    t += ",\"tid\":";
    out_.number(r.tid);
    if (r.scope != Scope::plain) t += r.scope == Scope::open ? ",\"scope\":\"open\"" : ",\"scope\":\"close\"";
    for (int c = 0; c < counter_count; ++c) {
        if (!r.has_counter[c]) continue;
        t += ",\"";
        t += counter_key(c);
        t += "\":";
        out_.number(r.counters[c]);
    }
    for (int n = 0; n < name_count; ++n) {
        if (r.names[n].empty()) continue;
        t += ",\"";
        t += name_key(n);
        t += "\":";
        json_.quoted(r.names[n]);
    }
    if (r.has_source) {
        t += ",\"file\":";
        json_.quoted(r.file);
        t += ",\"line\":";
        out_.number(r.line);
    }
    if (r.nested_lost) t += ",\"nested_lost\":true";
    t += ",\"message\":";
    json_.quoted(r.message);
    t += "}\n";
    out_.maybe_flush();
}

} // namespace JotwellLog
