// TraceEventWriter: events written as their records arrive, a scope's
// event when its Close arrives.
#include "trace_event_writer.h"

#include "log_time.h"

namespace JotwellLog {

namespace {

const std::int32_t ns_per_ms = 1000000;
const std::size_t name_limit = 120;

} // namespace

TraceEventWriter::TraceEventWriter(OutputBuffer& out) : out_(out), json_(out.text()) { out_.put("{\"traceEvents\":["); }

void TraceEventWriter::begin_input(const InputInfo& info)
{
    if (!info.process.empty()) process_of_[info.name] = info.process;
}

void TraceEventWriter::end_input(const InputInfo& info, const InputSummary&) { process_of_.erase(info.name); }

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

void TraceEventWriter::record(const Record& r)
{
    if (!process_of_.empty() && r.input && !processes_.count(r.pid)) {
        if (const auto it = process_of_.find(*r.input); it != process_of_.end()) processes_.emplace(r.pid, it->second);
    }
    Thread& thread = threads_[{r.pid, r.tid}];
    const Place at = place(thread, r);
    if (r.scope == Scope::open) {
        if (thread.open.size() == thread.depth) {
            thread.open.emplace_back();
            thread.open_at.emplace_back();
        }
        thread.open[thread.depth] = r;
        thread.open_at[thread.depth++] = at;
        return;
    }
    if (r.scope == Scope::close && thread.depth > 0) {
        const Record& open = thread.open[--thread.depth];
        const Place open_at = thread.open_at[thread.depth];
        begin_event("X", open.message, open, open_at);
        duration(open_at, at);
        args(open, &r, false);
        out_.maybe_flush();
        return;
    }
    begin_event("i", r.message, r, at);
    out_.put(",\"s\":\"t\"");
    args(r, nullptr, false);
    out_.maybe_flush();
}

void TraceEventWriter::finish()
{
    for (auto& [key, thread] : threads_) {
        while (thread.depth > 0) {
            const Record& open = thread.open[--thread.depth];
            const Place open_at = thread.open_at[thread.depth];
            begin_event("X", open.message, open, open_at);
            duration(open_at, thread.last);
            args(open, nullptr, true);
        }
    }
    for (const auto& [pid, name] : processes_) {
        out_.put(first_event_ ? "\n" : ",\n");
        first_event_ = false;
        out_.put("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":");
        out_.number(pid);
        out_.put(",\"tid\":0,\"args\":{\"name\":");
        json_.quoted(name + " (" + std::to_string(pid) + ")");
        out_.put("}}");
    }
    for (const auto& entry : threads_) {
        out_.put(first_event_ ? "\n" : ",\n");
        first_event_ = false;
        out_.put("{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":");
        out_.number(entry.first.first);
        out_.put(",\"tid\":");
        out_.number(entry.first.second);
        out_.put(",\"args\":{\"name\":\"thread ");
        out_.number(entry.first.second);
        out_.put("\"}}");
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

void TraceEventWriter::begin_event(const char* phase, const std::string& message, const Record& r, Place at)
{
    out_.put(first_event_ ? "\n" : ",\n");
    first_event_ = false;
    out_.put("{\"name\":");
    name(message);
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

void TraceEventWriter::args(const Record& r, const Record* close, bool unclosed)
{
    out_.put(",\"args\":{\"level\":\"");
    out_.put(level_name(r.level));
    out_.put("\"");
    if (r.has_rank) {
        out_.put(",\"rank\":");
        out_.number(r.rank);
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
        }
    }
    if (unclosed) out_.put(",\"unclosed\":true");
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

void TraceEventWriter::name(const std::string& message)
{
    // A track label: the first line, shortened on a character boundary.
    std::size_t n = message.find('\n');
    if (n == std::string::npos) n = message.size();
    if (n > name_limit) {
        n = name_limit;
        while (n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
    }
    scratch_.assign(message, 0, n);
    if (n < message.size()) scratch_ += "...";
    json_.quoted(scratch_);
}

} // namespace JotwellLog
