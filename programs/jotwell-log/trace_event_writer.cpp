// TraceEventWriter: events written as the timeline lays them out, a
// scope's event when its Close arrives.
#include "trace_event_writer.h"

namespace JotwellLog {

namespace {

// Most bytes a label keeps before "..." is added; label() may keep fewer so that a UTF-8 character
// is not split.
const std::size_t name_limit = 120;

std::string_view first_line(const std::string& message)
{
    // When there is no newline, find gives npos and substr keeps the whole message.
    return std::string_view(message).substr(0, message.find('\n'));
}

std::string joined(const std::vector<std::string>& services)
{
    // Empty service names are skipped, so {"a", "", "b"} gives "a, b", and a list of only empty
    // names gives "", which callers take as "nothing to name".
    std::string all;
    for (const std::string& s : services) {
        if (s.empty()) continue;
        all += all.empty() ? "" : ", ";
        all += s;
    }
    return all;
}

} // namespace

// The timeline gets this writer as its view and calls scope() and instant() back as it lays
// records out; json_ escapes into the same text that out_ holds.
TraceEventWriter::TraceEventWriter(OutputBuffer& out, TrackBy by)
    : out_(out), by_(by), timeline_(*this, by), json_(out.text())
{
    // The array opened here is closed by finish(), which must run for the document to be valid
    // JSON.
    out_.put("{\"traceEvents\":[");
}

void TraceEventWriter::record(const Record& r)
{
    // Events reach out_ from inside this call, through scope() and instant(), so the flush check
    // comes after it.
    timeline_.record(r);
    out_.maybe_flush();
}

void TraceEventWriter::scope(const Track& track, const Record& open, Place from, Place to, const Record* close, End end,
                             std::size_t)
{
    begin_event("X", Timeline::scope_name(open), track, open, from);
    // A duration with a borrow: from {5 ms, 900000 ns} to {7 ms, 100000 ns} gives 2 ms and -800000
    // ns, then 1 ms and 200000 ns, written as 1200.
    Place d;
    d.ms = to.ms - from.ms;
    d.ns = to.ns - from.ns;
    if (d.ns < 0) {
        d.ns += 1000000;
        --d.ms;
    }
    out_.put(",\"dur\":");
    time(out_, d);
    args(open, close, end);
}

void TraceEventWriter::instant(const Track& track, const Record& r, Place at)
{
    begin_event("i", first_line(r.message), track, r, at);
    // Thread scope: the viewer draws the instant on its own track only.
    out_.put(",\"s\":\"t\"");
    args(r, nullptr, End::closed);
}

void TraceEventWriter::metadata(const char* what, std::int64_t pid, std::uint64_t tid, const std::string& name)
{
    // first_event_ is shared with begin_event, so the comma goes between events whichever kind
    // comes first.
    out_.put(first_event_ ? "\n" : ",\n");
    first_event_ = false;
    out_.put("{\"name\":\"");
    out_.put(what);
    out_.put("\",\"ph\":\"M\",\"pid\":");
    out_.number(pid);
    out_.put(",\"tid\":");
    out_.number(tid);
    out_.put(",\"args\":{\"name\":");
    json_.quoted(name);
    out_.put("}}");
}

void TraceEventWriter::finish()
{
    timeline_.finish();
    // With TrackBy::thread the processes are the log's own pids; TrackBy::service names its
    // group-processes further down.
    if (by_ == TrackBy::thread) {
        for (const auto& [pid, services] : timeline_.processes()) {
            const std::string names = joined(services);
            if (names.empty()) continue; // records from a caller that named no service
            metadata("process_name", pid, 0, names + " (" + std::to_string(pid) + ")");
        }
    }
    // Every track with a record is named, whether or not a whole scope of
    // it is in the records.
    timeline_.each_track([&](const Track& t) {
        if (by_ == TrackBy::service) {
            // The pid here is the track's group, matching what begin_event writes for the same
            // track.
            metadata("thread_name", static_cast<std::int64_t>(t.group), t.tid, "thread " + std::to_string(t.tid));
            return;
        }
        const std::string names = joined(t.services);
        metadata("thread_name", t.pid, t.tid,
                 "thread " + std::to_string(t.tid) + (names.empty() ? "" : " (" + names + ")"));
    });
    if (by_ == TrackBy::service) {
        std::size_t last_group = 0;
        timeline_.each_track([&](const Track& t) {
            // A process_name event is written each time a track's group differs from the track
            // before it.
            if (t.group == last_group) return;
            last_group = t.group;
            metadata("process_name", static_cast<std::int64_t>(t.group), 0,
                     (t.service.empty() ? std::string("-") : t.service) + " (" + std::to_string(t.pid) + ")");
        });
    }
    out_.put("\n],\"displayTimeUnit\":\"ms\"");
    // The origin is written only when there was a record to take it from.
    if (timeline_.any()) {
        out_.put(",\"otherData\":{\"origin\":\"");
        out_.put(timeline_.origin_text());
        out_.put("\"}");
    }
    out_.put("}\n");
    out_.flush();
}

void TraceEventWriter::begin_event(const char* phase, std::string_view text, const Track& track, const Record& r,
                                   Place at)
{
    out_.put(first_event_ ? "\n" : ",\n");
    first_event_ = false;
    out_.put("{\"name\":");
    json_.quoted(label(text));
    out_.put(",\"cat\":\"");
    out_.put(r.scope == Scope::plain ? "record" : "scope");
    out_.put("\",\"ph\":\"");
    out_.put(phase);
    out_.put("\",\"ts\":");
    time(out_, at);
    out_.put(",\"pid\":");
    // With TrackBy::service the event goes under the track's group, and the log's own pid is kept
    // in args instead.
    out_.number(by_ == TrackBy::service ? static_cast<std::int64_t>(track.group) : r.pid);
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
    if (by_ == TrackBy::service) {
        out_.put(",\"pid\":");
        out_.number(r.pid);
    }
    if (r.scope != Scope::plain) {
        // The id is written only for scope records, and only when there is one.
        if (const std::string_view id = Timeline::scope_id(r); !id.empty()) {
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
    // A Close that reaches args as the event's own record matched no open scope.
    if (r.scope == Scope::close) out_.put(",\"unmatched_close\":true");
    out_.put("}}");
}

void TraceEventWriter::time(OutputBuffer& out, Place at)
{
    // The whole microseconds rounded down, then the nanoseconds above them:
    // at most about 3.2e17 for ten thousand years, well within 64 bits.
    std::int64_t whole = at.ms * 1000 + at.ns / 1000;
    // The three digits below the microsecond; the code reads at.ns as a non-negative count.
    int frac = at.ns % 1000;
    if (whole < 0 && frac) {
        // -2.5 is -3 plus 0.5: written as its magnitude.
        out.put('-');
        // -0.5 µs arrives as whole -1 and frac 500: the '-' is written, whole becomes 0 and frac
        // 500, giving "-0.500".
        whole = -(whole + 1);
        frac = 1000 - frac;
    }
    out.number(whole);
    if (frac) {
        // Zero-padded to three digits: a frac of 5 is written as ".005".
        const char digits[] = {'.', char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10)};
        out.put(std::string_view(digits, 4));
    }
}

std::string TraceEventWriter::label(std::string_view text)
{
    std::size_t n = text.size();
    if (n > name_limit) {
        n = name_limit;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::string s(text.data(), n);
    // "..." is added only when the text was shortened.
    if (n < text.size()) s += "...";
    return s;
}

} // namespace JotwellLog
