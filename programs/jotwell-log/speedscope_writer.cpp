// SpeedscopeWriter: the scopes kept per track, written in order of their
// starts at the end, each track's as a stack of opened and closed frames.
#include "speedscope_writer.h"

#include "trace_event_writer.h"

#include <algorithm>

namespace JotwellLog {

namespace {

// Joins a track's services with ", " and shows an empty name as "-": {"billing", "", "ledger"}
// gives "billing, -, ledger".
std::string joined(const std::vector<std::string>& services)
{
    std::string all;
    for (const std::string& s : services) {
        all += all.empty() ? "" : ", ";
        all += s.empty() ? "-" : s;
    }
    return all;
}

} // namespace

// The timeline is handed this writer as its view, so the scopes it finds come back through scope()
// and instant().
SpeedscopeWriter::SpeedscopeWriter(OutputBuffer& out, TrackBy by)
    : out_(out), by_(by), timeline_(*this, by, true), json_(out.text())
{
}

void SpeedscopeWriter::scope(const Track& track, const Record& open, Place from, Place to, const Record*, End,
                             std::size_t)
{
    // A frame id is the frames_ size when a label is first seen. frames_ keeps a pointer to the
    // map's own key, which stays valid as more labels are added because std::map never moves its
    // nodes.
    const std::string label = TraceEventWriter::label(Timeline::scope_name(open));
    auto found = frame_ids_.find(label);
    if (found == frame_ids_.end()) {
        found = frame_ids_.emplace(label, static_cast<std::uint32_t>(frames_.size())).first;
        frames_.push_back(&found->first);
    }
    // Spans are grouped by the same (pid, group, tid) key that finish() looks up for each track.
    spans_[{track.pid, track.group, track.tid}].push_back(Span{from, to, found->second});
}

void SpeedscopeWriter::finish()
{
    // The timeline is finished first so it reports its last scopes through scope() before anything
    // is written.
    timeline_.finish();
    Place start, end;
    bool any = false;
    // One start and end over all tracks is given to every profile, so the profiles share a time
    // range.
    timeline_.each_track([&](const Track& t) {
        if (!any || t.first < start) start = t.first;
        if (!any || end < t.last) end = t.last;
        any = true;
    });
    out_.put("{\"$schema\":\"https://www.speedscope.app/file-format-schema.json\",\"exporter\":\"jotwell-log\",");
    out_.put("\"name\":");
    json_.quoted(timeline_.any() ? "jotwell-log from " + timeline_.origin_text() : std::string("jotwell-log"));
    // The track with the most scopes is shown first.
    std::size_t busiest = 0, most = 0, index = 0;
    // index counts tracks in the same each_track order the profiles are written below, so
    // activeProfileIndex points at the right one; strict > keeps the earliest track among equally
    // busy ones.
    timeline_.each_track([&](const Track& t) {
        const auto found = spans_.find({t.pid, t.group, t.tid});
        if (found != spans_.end() && found->second.size() > most) {
            most = found->second.size();
            busiest = index;
        }
        ++index;
    });
    out_.put(",\"activeProfileIndex\":");
    out_.number(static_cast<std::uint64_t>(busiest));
    out_.put(",\"shared\":{\"frames\":[");
    // Frames are written in id order, so the array position of each is the frame number the events
    // use.
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        out_.put(i ? ",\n{\"name\":" : "\n{\"name\":");
        json_.quoted(*frames_[i]);
        out_.put("}");
    }
    out_.put("]},\"profiles\":[");
    bool first_profile = true;
    timeline_.each_track([&](const Track& t) {
        out_.put(first_profile ? "\n" : ",\n");
        first_profile = false;
        const std::string name =
            by_ == TrackBy::service
                ? (t.service.empty() ? std::string("-") : t.service) + " (" + std::to_string(t.pid) + "), thread " +
                      std::to_string(t.tid)
                : "thread " + std::to_string(t.tid) + " (" + joined(t.services) + "), process " + std::to_string(t.pid);
        out_.put("{\"type\":\"evented\",\"name\":");
        json_.quoted(name);
        out_.put(",\"unit\":\"microseconds\",\"startValue\":");
        TraceEventWriter::time(out_, start);
        out_.put(",\"endValue\":");
        TraceEventWriter::time(out_, end);
        out_.put(",\"events\":[");
        // operator[] adds an empty entry for a track with no scopes, which yields a profile with
        // no events.
        std::vector<Span>& spans = spans_[{t.pid, t.group, t.tid}];
        // The timeline's scopes nest, each ending strictly before the one
        // around it: by start, and the longer first among equal starts,
        // they open in an order that closes them as a stack.
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.from < b.from || (!(b.from < a.from) && b.to < a.to); });
        std::vector<const Span*> stack;
        bool first_event = true;
        const auto event = [&](char type, const Span& s, Place at) {
            out_.put(first_event ? "\n{\"type\":\"" : ",\n{\"type\":\"");
            first_event = false;
            out_.put(type);
            out_.put("\",\"frame\":");
            out_.number(s.frame);
            out_.put(",\"at\":");
            TraceEventWriter::time(out_, at);
            out_.put("}");
        };
        for (const Span& s : spans) {
            // A span on the stack that ends at or before s starts is closed first. With (0,10) and
            // (0,5) stacked, s = (6,8) closes (0,5) at 5 and then opens at 6 inside (0,10).
            while (!stack.empty() && !(s.from < stack.back()->to)) {
                event('C', *stack.back(), stack.back()->to);
                stack.pop_back();
            }
            event('O', s, s.from);
            stack.push_back(&s);
            out_.maybe_flush();
        }
        // What is still open closes innermost first, each at its own end.
        while (!stack.empty()) {
            event('C', *stack.back(), stack.back()->to);
            stack.pop_back();
        }
        out_.put("]}");
        // Swapping with an empty vector frees the track's spans once they are written, not just
        // clearing them.
        std::vector<Span>().swap(spans);
    });
    out_.put("]}\n");
    out_.flush();
}

} // namespace JotwellLog
