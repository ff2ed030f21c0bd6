// TraceEventWriter: a timeline in the Trace Event Format (the JSON that
// Perfetto UI and chrome://tracing open). Each Open record and the Close
// that ends it on the same thread and in the same service become one
// complete ("X") event; every other record is an instant ("i") event.
// Each thread is one track, named by a metadata ("M") event, whatever
// services its records went to: a step a thread routed to a device nests
// inside the step of the service that called it, given their records in
// time order (a merge of the inputs). A scope's event is named by the
// scope's name without its id ("charge" for "charge#A-1001"); the id, the
// service, the level and the rest go to its args.
//
// Events never cross their parents: a scope of one service still open when
// the enclosing scope of another ends is cut to that end (args.cut), and
// its own Close, when it comes, is taken as already drawn.
//
// Times are microseconds from midnight UTC of the first record's day (the
// document's otherData.origin). The logs count milliseconds, so each
// thread's events are spread a nanosecond apart where their times are
// equal: a viewer then nests them exactly as they nested in the log.
//
// Places are kept as whole milliseconds from the origin and nanoseconds
// within them, so that records of any dates the logs can hold (years 0000
// to 9999, before the origin too) are placed exactly, without overflow.
//
// Memory grows with the threads and the scopes open at a time, not with
// the number of records.
#pragma once

#include "json_escaper.h"
#include "output_buffer.h"
#include "record_sink.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace JotwellLog {

class TraceEventWriter : public RecordSink {
public:
    explicit TraceEventWriter(OutputBuffer& out);

    void record(const Record& r) override;
    // Writes out the events known so far; the document's end waits for
    // finish.
    void idle() override { out_.flush(); }
    // Ends the scopes still open at the thread's last record, names the
    // threads and processes, and closes the document.
    void finish() override;

private:
    // A point on the timeline: ms from the origin, ns (0 to 999999) after it.
    struct Place {
        std::int64_t ms = 0;
        std::int32_t ns = 0;
    };

    struct Thread {
        Place last;
        bool any = false;
        // The Open records of the scopes in progress, of every service,
        // their places on the track and their services; kept for reuse
        // beyond depth.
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
        std::vector<std::string> services; // in the order they appeared

        OfService& of(std::uint32_t service);
    };

    enum class End { closed, unclosed, cut };

    Place place(Thread& thread, const Record& r);
    std::uint32_t service_id(const std::string& service);
    // The scope open at depth, ended at `to`.
    void scope_event(const Record& open, Place from, Place to, const Record* close, End end);
    void begin_event(const char* phase, std::string_view name, const Record& r, Place at);
    void args(const Record& r, const Record* close, End end);
    // Microseconds, with the nanoseconds as three decimals when there are any.
    void time(Place at);
    void duration(Place from, Place to);
    void name(std::string_view text);

    OutputBuffer& out_;
    JsonEscaper json_;
    bool first_event_ = true;
    bool have_origin_ = false;
    std::int64_t origin_ms_ = 0;
    std::string origin_text_;
    std::map<std::pair<std::int64_t, std::uint64_t>, Thread> threads_;
    std::map<std::int64_t, std::vector<std::string>> processes_; // their services
    std::map<std::string, std::uint32_t> service_ids_;
    std::string last_service_; // the last record's service ...
    std::uint32_t last_service_id_ = 0;
    bool any_service_ = false; // ... once there is one
    std::string scratch_;
};

} // namespace JotwellLog
