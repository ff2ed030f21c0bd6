// Timeline: one stack of open scopes per track, indexed per service.
#include "timeline.h"

#include "log_time.h"
#include "span_tracker.h"

#include <algorithm>

namespace JotwellLog {

namespace {

// Place.ns runs from 0 to 999999; next() carries into ms when it reaches this count.
const std::int32_t ns_per_ms = 1000000;

std::string_view first_line(const std::string& message)
{
    // With no newline, find gives npos and substr keeps the whole message.
    return std::string_view(message).substr(0, message.find('\n'));
}

// A Close record's first line without ": " and its elapsed time.
std::string_view close_text(std::string_view line)
{
    double seconds;
    std::size_t end;
    // When SpanTracker::elapsed finds the elapsed time, end marks where the kept text stops;
    // otherwise the line is returned unchanged.
    return SpanTracker::elapsed(line, seconds, end) ? line.substr(0, end) : line;
}

void remember(std::vector<std::string>& services, const std::string& service)
{
    if (std::find(services.begin(), services.end(), service) == services.end()) services.push_back(service);
}

} // namespace

std::string_view Timeline::scope_name(const Record& r)
{
    std::string_view line = first_line(r.message);
    if (r.scope == Scope::close) line = close_text(line);
    return line.substr(0, line.find('#'));
}

std::string_view Timeline::scope_id(const Record& r)
{
    std::string_view line = first_line(r.message);
    if (r.scope == Scope::close) line = close_text(line);
    const std::size_t hash = line.find('#');
    // No '#' gives an empty id, while scope_name then keeps the whole line.
    return hash == std::string_view::npos ? std::string_view() : line.substr(hash + 1);
}

Place Timeline::next(Place at)
{
    // For example, {5, 999999} becomes {6, 0}.
    if (++at.ns == ns_per_ms) {
        at.ns = 0;
        ++at.ms;
    }
    return at;
}

Timeline::Timeline(TimelineView& view, TrackBy by, bool draw_unmatched)
    : view_(view), by_(by), draw_unmatched_(draw_unmatched)
{
}

Place Timeline::place(State& s, const Record& r)
{
    Place at;
    at.ms = r.time_ms - origin_ms_;
    // A record at or before the track's last place goes a nanosecond after it. If the last place
    // is {12, 0} and the record is at 12 ms, it gets {12, 1}. This keeps each track's places
    // strictly rising even when times repeat or go back.
    if (s.any && !(s.track.last < at)) at = next(s.track.last);
    if (!s.any) s.track.first = at;
    s.any = true;
    s.track.last = at;
    return at;
}

Timeline::State::OfService& Timeline::State::of(std::uint32_t service)
{
    // Linear search: a track sees few services, and a new one gets a fresh entry.
    for (auto& [id, s] : of_service)
        if (id == service) return s;
    of_service.emplace_back(service, OfService());
    return of_service.back().second;
}

std::uint32_t Timeline::service_id(const std::string& service)
{
    // Consecutive records of one service skip the map lookup. emplace gives a new service the next
    // id (the map's size) and leaves an existing one's id unchanged.
    if (!any_service_ || service != last_service_) {
        last_service_id_ = service_ids_.emplace(service, static_cast<std::uint32_t>(service_ids_.size())).first->second;
        last_service_ = service;
        any_service_ = true;
    }
    return last_service_id_;
}

Place Timeline::cut_to(State& s, std::size_t keep, Place to)
{
    // For example, with depth 3 and keep 1, depth 2 ends at to and depth 1 at to+1ns, and to+2ns
    // is returned.
    while (s.depth > keep) {
        --s.depth;
        State::OfService& inner = s.of(s.open_service[s.depth]);
        inner.open.pop_back();
        // Counted so that this service's own Close, when it comes, is swallowed at the cut check
        // below.
        ++inner.cut;
        view_.scope(s.track, s.open[s.depth], s.open_at[s.depth], to, nullptr, End::cut, s.depth);
        to = next(to);
    }
    return to;
}

void Timeline::record(const Record& r)
{
    if (!have_origin_) {
        have_origin_ = true;
        origin_ms_ = r.time_ms;
        char iso[24];
        LogTime::iso_from_stamp(r.time_text.data(), iso);
        origin_text_.assign(iso, 24);
    }
    remember(processes_[r.pid], r.service);
    std::size_t group = 0;
    if (by_ == TrackBy::service)
        group = groups_.emplace(std::make_pair(r.pid, r.service), groups_.size() + 1).first->second;
    State& s = tracks_[Key(r.pid, group, r.tid)];
    if (!s.any) {
        s.track.pid = r.pid;
        s.track.tid = r.tid;
        s.track.group = group;
        if (by_ == TrackBy::service) s.track.service = r.service;
    }
    remember(s.track.services, r.service);
    Place at = place(s, r);
    const std::uint32_t service = service_id(r.service);
    if (r.scope == Scope::open) {
        // The slots are kept for reuse beyond depth, so they grow only when depth reaches their
        // size; stale entries are overwritten.
        if (s.open.size() == s.depth) {
            s.open.emplace_back();
            s.open_at.emplace_back();
            s.open_service.emplace_back();
        }
        s.open[s.depth] = r;
        s.open_at[s.depth] = at;
        s.open_service[s.depth] = service;
        s.of(service).open.push_back(s.depth);
        view_.opened(s.track, r, at, s.depth++);
        return;
    }
    if (r.scope == Scope::close) {
        // The innermost scope of the record's own service; scopes of other
        // services opened inside it end here too, each before the next.
        if (!s.of(service).open.empty()) {
            const std::size_t match = s.of(service).open.back();
            // The scopes above the match are cut first, and the match ends at the returned place,
            // strictly after its children.
            at = cut_to(s, match + 1, at);
            s.of(service).open.pop_back();
            --s.depth;
            view_.scope(s.track, s.open[s.depth], s.open_at[s.depth], at, &r, End::closed, s.depth);
            // Later records on the track must be placed after this end, not after the Close's own
            // place.
            s.track.last = at;
            return;
        }
        if (std::size_t& cut = s.of(service).cut; cut > 0) {
            --cut; // drawn already, up to its parent's end
            return;
        }
        if (draw_unmatched_) {
            // Opened before the first record: around all that is open.
            at = cut_to(s, 0, at);
            // It spans from the track's first place and wraps every scope that was just cut.
            view_.scope(s.track, r, s.track.first, at, &r, End::unmatched, 0);
            s.track.last = at;
            return;
        }
    }
    // Reached by plain records and by unmatched Closes when draw_unmatched is off.
    view_.instant(s.track, r, at);
}

void Timeline::finish()
{
    for (auto& [key, s] : tracks_) {
        // Each still-open scope ends a nanosecond after the track's last record, innermost first,
        // each a nanosecond later than the one before.
        Place to = next(s.track.last);
        while (s.depth > 0) {
            --s.depth;
            view_.scope(s.track, s.open[s.depth], s.open_at[s.depth], to, nullptr, End::unclosed, s.depth);
            s.track.last = to;
            to = next(to);
        }
    }
}

} // namespace JotwellLog
