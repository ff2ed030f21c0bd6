// JsonLinesWriter: keys in the order the log formats list the fields,
// then the span fields, then the message.
#include "json_lines_writer.h"

#include "log_time.h"

#include <charconv>

namespace JotwellLog {

void JsonLinesWriter::key(const char* name)
{
    std::string& t = out_.text();
    t += ",\"";
    t += name;
    t += "\":";
}

void JsonLinesWriter::text(const char* name, std::string_view value)
{
    key(name);
    json_.quoted(value);
}

void JsonLinesWriter::seconds(double s)
{
    // The shortest text that reads back as the same double.
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, s);
    out_.text().append(digits, r.ptr);
}

void JsonLinesWriter::record(const Record& r)
{
    std::string& t = out_.text();
    char iso[24];
    LogTime::iso_from_stamp(r.time_text.data(), iso);
    t += "{\"time\":\"";
    t.append(iso, sizeof iso);
    t += '"';
    key("epoch_ms");
    out_.number(r.time_ms);
    if (all_ || r.seq) {
        key("seq");
        out_.number(r.seq);
    }
    if (all_ || !r.service.empty()) {
        const std::string_view service = r.service.empty() ? std::string_view("-") : std::string_view(r.service);
        t += ",\"service\":";
        if (service != service_ || service_json_.empty()) {
            const std::size_t from = t.size();
            json_.quoted(service);
            service_.assign(service.data(), service.size());
            service_json_.assign(t, from, std::string::npos);
        } else {
            t += service_json_;
        }
    }
    // One meaning per key: rank is the whole record number (0 with
    // all_fields where the log does not show it; numbers start at 1), and
    // rank_mod100 its last two digits, which a text log may show alone
    // (-1 with all_fields where the log shows neither).
    if (all_ || r.has_rank) {
        key("rank");
        out_.number(r.has_rank ? r.rank : 0u);
    }
    if (all_ || r.has_rank || r.rank_digits >= 0) {
        key("rank_mod100");
        out_.number(r.has_rank ? static_cast<int>(r.rank % 100) : r.rank_digits);
    }
    t += ",\"level\":\"";
    t += level_name(r.level);
    t += '"';
    if (const char* severity = severity_name(r.severity))
        text("severity", severity);
    else if (all_)
        text("severity", "");
    if (all_ || r.exception) {
        key("exception");
        t += r.exception ? "true" : "false";
    }
    t += ",\"pid\":";
    out_.number(r.pid);
    t += ",\"tid\":";
    out_.number(r.tid);
    if (all_ || r.scope != Scope::plain)
        text("scope", r.scope == Scope::open ? "open" : r.scope == Scope::close ? "close" : "");
    for (int c = 0; c < counter_count; ++c) {
        if (!all_ && !r.has_counter[c]) continue;
        key(counter_key(c));
        out_.number(r.has_counter[c] ? r.counters[c] : 0);
    }
    for (int n = 0; n < name_count; ++n) {
        if (all_ || !r.names[n].empty()) text(name_key(n), r.names[n]);
    }
    if (all_ || r.has_source) {
        text("file", r.file);
        key("line");
        out_.number(r.has_source ? r.line : 0);
    }
    if (all_ || r.nested_lost) {
        key("nested_lost");
        t += r.nested_lost ? "true" : "false";
    }
    if (all_ || r.span_id) {
        key("span_id");
        out_.number(r.span_id);
    }
    if (all_ || (r.span_id && r.scope != Scope::plain)) {
        key("parent_span_id");
        out_.number(r.parent_span_id);
        text("scope_name", r.scope_name);
        const char* kind = scope_kind_name(r.scope_kind);
        if (all_ || *kind) text("scope_kind", kind);
    }
    if (all_ || r.has_elapsed) {
        key("elapsed_s");
        seconds(r.has_elapsed ? r.elapsed_s : 0.0);
    }
    t += ",\"message\":";
    json_.quoted(r.message);
    t += "}\n";
    out_.maybe_flush();
}

} // namespace JotwellLog
