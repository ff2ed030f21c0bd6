// SpanTracker: gives every record its place in the stream (seq, from 1,
// in the order the records arrive: a merge's order, before any filter),
// and every scope of the logs an id, as a log store needs to pair an Open
// record with its Close and to nest scopes, where the records themselves
// only say which thread they came from.
//
// A scope is an Open record and the Close that ends it on the same thread
// of the same service; it gets the next id, counted from 1 in the order
// the records arrive, so the ids are unique in one run and the same for
// the same inputs. Its Open and Close records carry the id, the id of the
// scope around it (0 at the top) and its name; every record written
// inside it on that thread carries the id too. A Close record whose Open
// is not in the inputs (an earlier, deleted file) gets an id of its own.
//
// A record's service is the series of the input it names (Record::input),
// as begin_input gave it, so records of several inputs may arrive
// interleaved once every input has begun; a record that names no input
// belongs to the input begun last.
//
// Memory grows with the inputs, the threads and the scopes open at a time,
// not with the number of records. Not thread-safe.
#pragma once

#include "record_sink.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace JotwellLog {

class SpanTracker : public RecordSink {
public:
    // next receives every record with its span fields set; it must
    // outlive the tracker.
    explicit SpanTracker(RecordSink& next) : next_(next) {}

    void begin_input(const InputInfo& info) override;
    void record(const Record& r) override;
    void end_input(const InputInfo& info, const InputSummary& summary) override { next_.end_input(info, summary); }
    void idle() override { next_.idle(); }
    void finish() override { next_.finish(); }

    // The elapsed time a Close record's message ends with (": " and a
    // duration as the library prints it: 0.006, 1:1.5, 2:0:0, 1::1:1:1.5,
    // -0.25, 1.2e-05), in seconds, and where the text before ": " ends.
    // False when the message does not end so.
    static bool elapsed(std::string_view message, double& seconds, std::size_t& text_end);

    // A scope's name from its Open message: up to the last '#', which
    // leaves a workflow position's name without its id ("validate" for
    // "validate#A-1001"); a message without '#' is the name whole.
    static std::string_view scope_name(std::string_view open_message);

private:
    struct Open {
        std::uint64_t id = 0;
        std::string name;
    };
    struct Thread {
        // The scopes in progress, innermost last; kept for reuse beyond depth.
        std::vector<Open> open;
        std::size_t depth = 0;
    };

    std::uint32_t series_of(const Record& r);

    RecordSink& next_;
    std::map<std::string, std::uint32_t> series_;       // by series name
    std::map<std::string, std::uint32_t> input_series_; // by input name
    std::uint32_t series_now_ = 0;                      // of the input begun last
    std::string last_input_;                            // the last record's input ...
    std::uint32_t last_series_ = 0;                     // ... and its series
    std::map<std::tuple<std::uint32_t, std::int64_t, std::uint64_t>, Thread> threads_;
    std::uint64_t next_id_ = 1;
    std::uint64_t seq_ = 0;
};

} // namespace JotwellLog
