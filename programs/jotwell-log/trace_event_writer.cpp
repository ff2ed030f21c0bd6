// TraceEventWriter: events written as their records arrive, a scope's
// event when its Close arrives.
#include "trace_event_writer.h"

#include "log_time.h"

#include <algorithm>

namespace JotwellLog {

namespace {

const std::int32_t ns_per_ms = 1000000;
const std::size_t name_limit = 120;

std::string_view first_line(const std::string& message)
{
    return std::string_view(message).substr(0, message.find('\n'));
}

// A workflow scope's record reads "name#id" (and ": elapsed" on its Close);
// a call's or an actor's has no id.
std::string_view scope_name(const std::string& message)
{
    const std::string_view line = first_line(message);
    return line.substr(0, line.find('#'));
}

std::string_view scope_id(const Record& r)
{
    std::string_view line = first_line(r.message);
    const std::size_t hash = line.find('#');
    if (hash == std::string_view::npos) return std::string_view();
    line.remove_prefix(hash + 1);
    // A Close record goes on with ": " and the elapsed time.
    if (r.scope == Scope::close) line = line.substr(0, line.rfind(": "));
    return line;
}

void remember(std::vector<std::string>& services, const std::string& service)
{
    if (std::find(services.begin(), services.end(), service) == services.end()) services.push_back(service);
}

} // namespace

TraceEventWriter::TraceEventWriter(OutputBuffer& out) : out_(out), json_(out.text()) { out_.put("{\"traceEvents\":["); }

TraceEventWriter::Place TraceEventWriter::place(Thread& thread, const Record& r)
{
    if (!have_origin_) {
        have_origin_ = true;
        origin_ms_ = r.time_ms - ((r.time_ms % 86400000) + 86400000) % 86400000;
        char iso[24];
        LogTime::iso_from_stamp(r.time_text.data(), iso);
        origin_text_.assign(iso, 10);
        origin_text_ += "T00:00:00.000Z";
    }
    Place at;
    at.ms = r.time_ms - origin_ms_;
    if (thread.any && (at.ms < thread.last.ms || (at.ms == thread.last.ms && at.ns <= thread.last.ns))) {
        at = thread.last;
        if (++at.ns == ns_per_ms) {
            at.ns = 0;
            ++at.ms;
        }
    }
    thread.any = true;
    thread.last = at;
    return at;
}

TraceEventWriter::Thread::OfService& TraceEventWriter::Thread::of(std::uint32_t service)
{
    for (auto& [id, s] : of_service)
        if (id == service) return s;
    of_service.emplace_back(service, OfService());
    return of_service.back().second;
}

std::uint32_t TraceEventWriter::service_id(const std::string& service)
{
    if (!any_service_ || service != last_service_) {
        last_service_id_ = service_ids_.emplace(service, static_cast<std::uint32_t>(service_ids_.size())).first->second;
        last_service_ = service;
        any_service_ = true;
    }
    return last_service_id_;
}

void TraceEventWriter::record(const Record& r)
{
    remember(processes_[r.pid], r.service);
    Thread& thread = threads_[{r.pid, r.tid}];
    remember(thread.services, r.service);
    const Place at = place(thread, r);
    const std::uint32_t service = service_id(r.service);
    if (r.scope == Scope::open) {
        if (thread.open.size() == thread.depth) {
            thread.open.emplace_back();
            thread.open_at.emplace_back();
            thread.open_service.emplace_back();
        }
        thread.open[thread.depth] = r;
        thread.open_at[thread.depth] = at;
        thread.open_service[thread.depth] = service;
        thread.of(service).open.push_back(thread.depth++);
        return;
    }
    if (r.scope == Scope::close) {
        // The innermost scope of the record's own service; scopes of other
        // services opened inside it end here too.
        if (!thread.of(service).open.empty()) {
            const std::size_t match = thread.of(service).open.back();
            while (thread.depth > match + 1) {
                --thread.depth;
                Thread::OfService& inner = thread.of(thread.open_service[thread.depth]);
                inner.open.pop_back();
                ++inner.cut;
                scope_event(thread.open[thread.depth], thread.open_at[thread.depth], at, nullptr, End::cut);
            }
            thread.of(service).open.pop_back();
            --thread.depth;
            scope_event(thread.open[thread.depth], thread.open_at[thread.depth], at, &r, End::closed);
            out_.maybe_flush();
            return;
        }
        if (std::size_t& cut = thread.of(service).cut; cut > 0) {
            --cut; // drawn already, up to its parent's end
            return;
        }
    }
    begin_event("i", first_line(r.message), r, at);
    out_.put(",\"s\":\"t\"");
    args(r, nullptr, End::closed);
    out_.maybe_flush();
}

void TraceEventWriter::scope_event(const Record& open, Place from, Place to, const Record* close, End end)
{
    begin_event("X", scope_name(open.message), open, from);
    duration(from, to);
    args(open, close, end);
}

void TraceEventWriter::finish()
{
    for (auto& [key, thread] : threads_) {
        while (thread.depth > 0) {
            --thread.depth;
            scope_event(thread.open[thread.depth], thread.open_at[thread.depth], thread.last, nullptr, End::unclosed);
        }
    }
    const auto joined = [](const std::vector<std::string>& services) {
        std::string all;
        for (const std::string& s : services) {
            if (s.empty()) continue;
            all += all.empty() ? "" : ", ";
            all += s;
        }
        return all;
    };
    for (const auto& [pid, services] : processes_) {
        const std::string names = joined(services);
        if (names.empty()) continue; // records from a caller that named no service
        out_.put(first_event_ ? "\n" : ",\n");
        first_event_ = false;
        out_.put("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":");
        out_.number(pid);
        out_.put(",\"tid\":0,\"args\":{\"name\":");
        json_.quoted(names + " (" + std::to_string(pid) + ")");
        out_.put("}}");
    }
    for (const auto& [key, thread] : threads_) {
        out_.put(first_event_ ? "\n" : ",\n");
        first_event_ = false;
        out_.put("{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":");
        out_.number(key.first);
        out_.put(",\"tid\":");
        out_.number(key.second);
        out_.put(",\"args\":{\"name\":");
        const std::string names = joined(thread.services);
        json_.quoted("thread " + std::to_string(key.second) + (names.empty() ? "" : " (" + names + ")"));
        out_.put("}}");
    }
    out_.put("\n],\"displayTimeUnit\":\"ms\"");
    if (have_origin_) {
        out_.put(",\"otherData\":{\"origin\":\"");
        out_.put(origin_text_);
        out_.put("\"}");
    }
    out_.put("}\n");
    out_.flush();
}

void TraceEventWriter::begin_event(const char* phase, std::string_view text, const Record& r, Place at)
{
    out_.put(first_event_ ? "\n" : ",\n");
    first_event_ = false;
    out_.put("{\"name\":");
    name(text);
    out_.put(",\"cat\":\"");
    out_.put(r.scope == Scope::plain ? "record" : "scope");
    out_.put("\",\"ph\":\"");
    out_.put(phase);
    out_.put("\",\"ts\":");
    time(at);
    out_.put(",\"pid\":");
    out_.number(r.pid);
    out_.put(",\"tid\":");
    out_.number(r.tid);
}

void TraceEventWriter::args(const Record& r, const Record* close, End end)
{
    out_.put(",\"args\":{\"level\":\"");
    out_.put(level_name(r.level));
    out_.put("\"");
    if (!r.service.empty()) {
        out_.put(",\"service\":");
        json_.quoted(r.service);
    }
    if (r.scope != Scope::plain) {
        if (const std::string_view id = scope_id(r); !id.empty()) {
            out_.put(",\"id\":");
            json_.quoted(id);
        }
    }
    if (r.has_rank) {
        out_.put(",\"rank\":");
        out_.number(r.rank);
    } else if (r.rank_digits >= 0) {
        out_.put(",\"rank\":");
        out_.number(r.rank_digits);
        out_.put(",\"rank_modulo\":100");
    }
    if (const char* severity = severity_name(r.severity)) {
        out_.put(",\"severity\":\"");
        out_.put(severity);
        out_.put("\"");
    }
    for (int c = 0; c < counter_count; ++c) {
        if (!r.has_counter[c]) continue;
        out_.put(",\"");
        out_.put(counter_key(c));
        out_.put("\":");
        out_.number(r.counters[c]);
    }
    for (int n = 0; n < name_count; ++n) {
        if (r.names[n].empty()) continue;
        out_.put(",\"");
        out_.put(name_key(n));
        out_.put("\":");
        json_.quoted(r.names[n]);
    }
    if (r.has_source) {
        out_.put(",\"file\":");
        json_.quoted(r.file);
        out_.put(",\"line\":");
        out_.number(r.line);
    }
    if (r.nested_lost) out_.put(",\"nested_lost\":true");
    out_.put(",\"message\":");
    json_.quoted(r.message);
    if (close) {
        out_.put(",\"close\":");
        json_.quoted(close->message);
        if (close->has_rank) {
            out_.put(",\"close_rank\":");
            out_.number(close->rank);
        } else if (close->rank_digits >= 0) {
            out_.put(",\"close_rank\":");
            out_.number(close->rank_digits);
        }
    }
    if (end == End::unclosed) out_.put(",\"unclosed\":true");
    if (end == End::cut) out_.put(",\"cut\":\"ended with the scope around it: its Close came later\"");
    if (r.scope == Scope::close) out_.put(",\"unmatched_close\":true");
    out_.put("}}");
}

void TraceEventWriter::time(Place at)
{
    // The whole microseconds rounded down, then the nanoseconds above them:
    // at most about 3.2e17 for ten thousand years, well within 64 bits.
    std::int64_t whole = at.ms * 1000 + at.ns / 1000;
    int frac = at.ns % 1000;
    if (whole < 0 && frac) {
        // -2.5 is -3 plus 0.5: written as its magnitude.
        out_.put('-');
        whole = -(whole + 1);
        frac = 1000 - frac;
    }
    out_.number(whole);
    if (frac) {
        const char digits[] = {'.', char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10)};
        out_.put(std::string_view(digits, 4));
    }
}

void TraceEventWriter::duration(Place from, Place to)
{
    Place d;
    d.ms = to.ms - from.ms;
    d.ns = to.ns - from.ns;
    if (d.ns < 0) {
        d.ns += ns_per_ms;
        --d.ms;
    }
    out_.put(",\"dur\":");
    time(d);
}

void TraceEventWriter::name(std::string_view text)
{
    // A track label: one line, shortened on a character boundary.
    std::size_t n = text.size();
    if (n > name_limit) {
        n = name_limit;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    scratch_.assign(text.data(), n);
    if (n < text.size()) scratch_ += "...";
    json_.quoted(scratch_);
}

} // namespace JotwellLog
