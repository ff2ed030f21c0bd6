// Timeline: lays records out on tracks for the timeline outputs (the Trace
// Event Format, speedscope's file format). Each Open record and the Close
// that ends it on the same thread and in the same service become one
// scope; every other record is an instant. A track is a thread (its steps
// routed to devices nest inside the step of the service that called it,
// given the records in time order, as a merge gives them), or, asked for,
// one service's work on a thread.
//
// Scopes never cross their parents and every child ends strictly before
// its parent: a scope of one service still open when the enclosing scope
// of another ends is cut short (End::cut) and its own Close, when it
// comes, is taken as drawn already; scopes that end at one record are
// given ends a nanosecond apart, innermost first. The logs count
// milliseconds, so each track's records are likewise spread a nanosecond
// apart where their times are equal: a viewer then nests them exactly as
// they nested in the log. Places count from the first record.
//
// Places are kept as whole milliseconds and nanoseconds within them, so
// that records of any dates the logs can hold (years 0000 to 9999) are
// placed exactly, without overflow.
//
// Memory grows with the tracks and the scopes open at a time, not with the
// number of records. Not thread-safe.
#pragma once

#include "record.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace JotwellLog {

// What a track is: a thread, or one service's work on a thread.
enum class TrackBy { thread, service };

// A point on the timeline: ms from the first record, ns (0 to 999999)
// after it.
struct Place {
    std::int64_t ms = 0;
    std::int32_t ns = 0;
};

inline bool operator<(Place a, Place b) { return a.ms < b.ms || (a.ms == b.ms && a.ns < b.ns); }

// How a scope ended.
enum class End {
    closed,   // by its Close record
    unclosed, // not at all: drawn up to its track's last record
    cut,      // with the scope around it, which ended first
    unmatched // its Close's Open is not in the records: drawn from its track's first record
};

struct Track {
    std::int64_t pid = 0;
    std::uint64_t tid = 0;
    std::string service;               // with TrackBy::service; else empty
    std::vector<std::string> services; // whose records are on it, in the order they came
    std::size_t group = 0;             // with TrackBy::service, the place of its (pid, service) among them, from 1
    Place first, last;
};

class TimelineView {
public:
    virtual ~TimelineView() {}
    // An Open record at depth (0: the outermost scope on its track).
    virtual void opened(const Track& track, const Record& open, Place at, std::size_t depth)
    {
        (void)track;
        (void)open;
        (void)at;
        (void)depth;
    }
    // A scope from its Open record (a Close record for End::unmatched) at
    // from to its end; close is its Close record (null when not closed).
    // depth as opened gave it.
    virtual void scope(const Track& track, const Record& open, Place from, Place to, const Record* close, End end,
                       std::size_t depth) = 0;
    // Any other record: a plain one, or a Close without its Open when
    // unmatched Closes are not drawn.
    virtual void instant(const Track& track, const Record& r, Place at) = 0;
};

class Timeline {
public:
    // view must outlive the timeline. With draw_unmatched, a Close whose
    // Open is not in the records (it came before a window) is a scope from
    // its track's first record, and ends every scope of the track still
    // open; without, it is an instant.
    Timeline(TimelineView& view, TrackBy by, bool draw_unmatched = false);

    void record(const Record& r);
    // Ends the scopes still open at their track's last record.
    void finish();

    bool any() const { return have_origin_; }
    // The first record's time, in ms since 1970, and its ISO 8601 form.
    std::int64_t origin_ms() const { return origin_ms_; }
    const std::string& origin_text() const { return origin_text_; }
    // Every track, in the order of their keys: by process id, then thread
    // id (TrackBy::thread), or by process id, group and thread id.
    template <class F>
    void each_track(F f) const
    {
        for (const auto& [key, t] : tracks_) f(t.track);
    }
    // Per process id, the services of its records in the order they came.
    const std::map<std::int64_t, std::vector<std::string>>& processes() const { return processes_; }

    // A scope's name: its Open message up to its first line's '#' (a
    // workflow position's name without its id), a call's or an actor's
    // whole first line. A Close's message without ": " and its elapsed time.
    static std::string_view scope_name(const Record& r);
    // A workflow position's id (after '#'), or empty.
    static std::string_view scope_id(const Record& r);

    // The place after at, a nanosecond on.
    static Place next(Place at);

private:
    struct State {
        Track track;
        bool any = false;
        // The Open records of the scopes in progress, of every service,
        // their places and services; kept for reuse beyond depth.
        std::vector<Record> open;
        std::vector<Place> open_at;
        std::vector<std::uint32_t> open_service;
        std::size_t depth = 0;
        // Per service: the depths of its own scopes in progress, so that a
        // Close finds its Open without a walk past other services' scopes;
        // and its scopes cut to a parent's end whose Close has not come yet.
        struct OfService {
            std::vector<std::size_t> open;
            std::size_t cut = 0;
        };
        std::vector<std::pair<std::uint32_t, OfService>> of_service;

        OfService& of(std::uint32_t service);
    };
    using Key = std::tuple<std::int64_t, std::size_t, std::uint64_t>; // pid, group, tid

    Place place(State& s, const Record& r);
    std::uint32_t service_id(const std::string& service);
    // Ends the scopes above depth `keep` at to and on, innermost first, as
    // cut; returns where the next end goes.
    Place cut_to(State& s, std::size_t keep, Place to);

    TimelineView& view_;
    const TrackBy by_;
    const bool draw_unmatched_;
    bool have_origin_ = false;
    std::int64_t origin_ms_ = 0;
    std::string origin_text_;
    std::map<Key, State> tracks_;
    std::map<std::pair<std::int64_t, std::string>, std::size_t> groups_;
    std::map<std::int64_t, std::vector<std::string>> processes_;
    std::map<std::string, std::uint32_t> service_ids_;
    std::string last_service_; // the last record's service ...
    std::uint32_t last_service_id_ = 0;
    bool any_service_ = false; // ... once there is one
};

} // namespace JotwellLog
