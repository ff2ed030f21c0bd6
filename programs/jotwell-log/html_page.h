// HtmlPage: a picture of a run as one web page that opens from a file
// with nothing else: inline SVG and CSS, no script, no request. It shows
//   - the inputs: services and devices, processes, the time range, the
//     records per level and severity, and what --check finds in them
//     (gaps in the record numbers, missing files, cut files);
//   - per scope name (workflow steps, actors, calls and other scopes
//     apart), the count and the 50th, 95th and 99th percentile and the
//     maximum of the elapsed times, as --summary counts them, and a
//     histogram of those times on a logarithmic axis with the 95th
//     percentile marked; the name_limit most counted names of each kind;
//   - the N slowest workflow roots, each a waterfall: a row per scope,
//     indented by its depth, coloured by its service, across the services
//     its thread routed steps to and the threads a call took it to (the
//     scopes there whose records carry the root and its id), warnings and
//     errors marked where they happened; hovering a row shows its name,
//     id, service, times and records;
//   - every error and assertion, and for the first N roots with one their
//     waterfall and the records around each.
//
// Records come after the filters, with their span fields (SpanTracker in
// front); the check is handed every record before (check_input(): each
// series' files in turn, as --check reads them) and finished then.
// The page is written at finish, in one pass over what was kept: memory
// grows with the roots kept (N slowest, N with errors, each at most a few
// hundred scopes and records), the threads, the scope names and their
// distinct elapsed times, and at most a thousand error lines, not with the
// records read. Not thread-safe.
#pragma once

#include "log_check.h"
#include "log_reader.h"
#include "output_buffer.h"
#include "record_sink.h"
#include "timeline.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace JotwellLog {

class HtmlPage : public RecordSink, private TimelineView {
public:
    // top: how many of the slowest roots are drawn, and how many roots
    // with errors.
    HtmlPage(OutputBuffer& out, unsigned top);
    ~HtmlPage() override;

    // Where the inputs go first, whole and unfiltered, for the check.
    RecordSink& check_input() { return check_; }

    // Reads inputs into check_input() as --check reads them, each series'
    // files in turn (standard input, read once by the main read, left
    // out), and finishes the check. A file admit refuses is not read, as
    // in the main read, so the header counts what the page shows. What is
    // wrong with the inputs is left to the main read to report.
    void read_for_check(const std::vector<std::string>& inputs, const LogReader::Admission& admit);

    void begin_input(const InputInfo& info) override;
    void record(const Record& r) override;
    // Writes the page.
    void finish() override;

    // The roots held now: kept to be drawn, and in progress. What the
    // page holds grows with these, not with the records read.
    std::size_t roots_held() const;

    // Most error lines listed.
    static const std::size_t error_limit = 1000;
    // Most scopes and most records kept per root.
    static const std::size_t row_limit = 400;
    // Most scope names of each kind (steps, actors, other scopes) in the
    // tables: the most counted, the slower first among equals. Calls and
    // scopes whose texts carry an id have a name per call; the page lists
    // how many more there are.
    static const std::size_t name_limit = 200;

private:
    enum class Kind { step, actor, other };
    struct Step {
        Kind kind = Kind::other;
        std::map<double, std::uint64_t> times; // elapsed seconds, how often
        std::uint64_t count = 0;
    };
    struct Row {
        Place from, to;
        std::size_t depth;
        std::size_t track; // the track's place in tracks_
        std::uint32_t service;
        std::string name, id, close;
        int level, severity;
        End end;
        // On another thread than the root's (a call's work there): the
        // depth and start of the root's row it belongs in. Each thread
        // spreads its records of one millisecond on its own, so the row is
        // kept inside that one when drawn.
        bool away = false;
        std::size_t parent_depth = 0;
        Place parent_from;
    };
    struct Line {
        Place at;
        std::size_t track;
        std::uint32_t service;
        int level, severity;
        std::string time, message;
    };
    struct Root;
    struct TrackState {
        std::shared_ptr<Root> root; // the root its scopes belong to now
        std::size_t offset = 0;     // their depth in it, over their own
        std::size_t open = 0;       // scopes open on the track
        std::vector<Place> open_at; // where they opened, by depth
        Place parent_from;          // with an offset, where the row they belong in opened
    };
    struct ErrorLine {
        std::string time, service, root, severity, message, where;
        std::int64_t pid;
        std::uint64_t tid;
    };

    void opened(const Track& track, const Record& open, Place at, std::size_t depth) override;
    void scope(const Track& track, const Record& open, Place from, Place to, const Record* close, End end,
               std::size_t depth) override;
    void instant(const Track& track, const Record& r, Place at) override;

    TrackState& state(const Track& track);
    std::uint32_t service_id(const std::string& service);
    void done(const std::shared_ptr<Root>& root);

    void header();
    void steps();
    void step_table(Kind kind, const char* title);
    void histogram(const std::string& name, const Step& s);
    void waterfall(const Root& root, const char* kind);
    void context(const Root& root);
    void errors();
    // A time in seconds, short: "12.3 ms".
    static std::string seconds(double s);

    class LineKeeper;

    OutputBuffer& out_;
    const unsigned top_;
    std::unique_ptr<LineKeeper> kept_; // the check's report, its first lines and its last
    std::ostream report_;
    LogCheck check_;
    Timeline timeline_;

    std::map<std::string, std::string> inputs_; // service: its process
    std::uint64_t records_ = 0;
    std::array<std::uint64_t, 6> levels_{};     // XS..XL, then unknown
    std::array<std::uint64_t, 5> severities_{}; // plain, W, E, A, unknown
    std::map<std::string, std::uint64_t> services_;
    std::map<std::string, std::int64_t> service_pids_; // the first record's
    std::set<std::int64_t> pids_;
    std::string first_time_, last_time_;
    std::int64_t first_ms_ = 0, last_ms_ = 0;

    std::map<std::string, Step> steps_;
    std::map<std::string, std::uint32_t> service_ids_;
    std::vector<std::string> service_names_; // by id
    std::map<std::tuple<std::int64_t, std::size_t, std::uint64_t>, std::size_t> track_ids_;
    std::vector<TrackState> tracks_;
    std::map<std::pair<std::string, std::string>, std::weak_ptr<Root>> in_progress_; // by root name and id
    std::vector<std::shared_ptr<Root>> slowest_;                                     // a heap, the fastest on top
    std::vector<std::shared_ptr<Root>> with_errors_;
    std::uint64_t roots_ = 0, roots_with_errors_ = 0;
    std::vector<ErrorLine> errors_;
    std::uint64_t error_count_ = 0;
};

} // namespace JotwellLog
