// SpanTracker: gives every record its place in the stream (seq, from 1,
// in the order the records arrive: a merge's order, before any filter),
// and every scope of the logs an id, as a log store needs to pair an Open
// record with its Close and to nest scopes, where the records themselves
// only say which thread they came from.
//
// A scope is an Open record and the Close that ends it on the same thread
// of the same service. Its id is worked out from what identifies its Open
// record (service, process, thread, time, and the record number and the
// thread's counters where the log shows them), so the same scope has the
// same id in every run of the reader, whichever of its inputs are read
// with it and wherever a follow starts: rows loaded from two runs join.
// Ids are 63-bit hashes (1 to 2^63 - 1), so two scopes share one with a
// chance of about n^2 / 2^64 among n scopes. Where several Opens of one
// thread and service have all of that alike (a log without the record
// numbers and the counters, in one millisecond), they are told apart by
// their order in that millisecond.
//
// Its Open and Close records carry the id, its name and kind, and the id
// of the scope around it on the thread, whatever service that is in: a
// step that the thread routed to a device has its caller's step for its
// parent (0 at the top). Every record written inside it on that thread of
// that service carries the id too. A Close record whose Open is not in
// the inputs (an earlier, deleted file) gets an id of its own, from the
// Close record, and parent 0.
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
    // next receives every record with its span fields set (on the record
    // handed in: they are mutable); it must outlive the tracker.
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

    // What opened the scope whose Open (or Close) record r is, text being
    // its message (a Close's without ": elapsed"): a workflow scope's text
    // is its callee's position ("name#id"), an actor scope's the actor it
    // sets. Exact where the record shows the workflow and actor columns
    // (an XML log, or a text log with workflow_mask and actors_mask);
    // where a text log shows no workflow column, a '#' in the text is
    // taken for a step; otherwise unknown.
    static ScopeKind kind_of(const Record& r, std::string_view text, bool xml);

private:
    struct Open {
        std::uint64_t id = 0;
        std::uint64_t parent = 0;
        std::string name;
        ScopeKind kind = ScopeKind::unknown;
    };
    // The scopes in progress on one thread, of every service, innermost
    // last: what a new scope of any of them nests in.
    using Track = std::vector<std::uint64_t>;
    struct Thread {
        // The scopes of one service in progress, innermost last; kept for
        // reuse beyond depth.
        std::vector<Open> open;
        std::size_t depth = 0;
        Track* track = nullptr;
        // The identities of the Opens (and lone Closes) of the current
        // millisecond, to tell alike ones apart.
        std::int64_t ms = 0;
        std::vector<std::uint64_t> in_ms;
    };

    std::uint32_t series_of(const Record& r);
    // The id of the scope opened (or closed, salt) by r on thread.
    static std::uint64_t identity(const Record& r, char salt);
    std::uint64_t id_for(Thread& thread, const Record& r, char salt);

    RecordSink& next_;
    std::map<std::string, std::uint32_t> series_;       // by series name
    std::vector<bool> series_xml_;                      // by series
    std::map<std::string, std::uint32_t> input_series_; // by input name
    std::uint32_t series_now_ = 0;                      // of the input begun last
    std::string last_input_;                            // the last record's input ...
    std::uint32_t last_series_ = 0;                     // ... and its series
    std::map<std::tuple<std::uint32_t, std::int64_t, std::uint64_t>, Thread> threads_;
    std::map<std::pair<std::int64_t, std::uint64_t>, Track> tracks_;
    // The thread of the record before: most records are of the same one.
    Thread* last_thread_ = nullptr;
    std::tuple<std::uint32_t, std::int64_t, std::uint64_t> last_key_;
    std::uint64_t seq_ = 0;
};

} // namespace JotwellLog
