// Summary: what an operator asks of a day's logs first, in place of the
// records: how many records of each service, level and severity; the
// workflow roots with the most warnings and errors, and how many had any;
// and which scopes took long: per kind (workflow steps, actors, calls,
// other scopes), service and scope name, the count and the 50th, 95th and
// 99th percentiles and the maximum of the elapsed times of their Close
// records, in milliseconds, slowest first, with the root whose scope was
// the slowest.
//
// Written as text (tables for people) or as JSON Lines (one object per
// row, for scripts; the keys are listed in the README).
//
// Needs the span fields (SpanTracker in front of it, before any filter).
// A percentile is the nearest-rank one: of n times in ascending order, the
// p-th percentile is the ceil(n * p / 100)-th, a time that occurred, so
// the summary gives the numbers an exact query of the log store gives.
// The times are held as distinct values with how often each occurred
// (the logs print them to the microsecond at most, so a day's Closes
// repeat them); past held_times distinct values in all, they go to
// temporary files in sorted runs, merged at the end; the roots with
// warnings or errors likewise past held_roots. So memory grows with the
// scope names (and the runs on disk), not with the times or the roots.
// Not thread-safe.
#pragma once

#include "record_sink.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace JotwellLog {

class Summary : public RecordSink {
public:
    enum class Format { text, jsonl };
    // What a scope's kind is counted as, in the order the tables come.
    enum class Group : std::uint8_t { steps, actors, calls, other };

    // Writes the report to out at finish(); out must outlive the summary.
    // top: how many of the roots with warnings or errors are listed.
    // held_times: the most distinct times held in memory (16 bytes each);
    // held_roots: the most roots with warnings or errors held in memory.
    Summary(std::ostream& out, unsigned top, Format format = Format::text, std::size_t held_times = default_held_times,
            std::size_t held_roots = default_held_roots);
    ~Summary() override;

    static const std::size_t default_held_times = std::size_t(1) << 18;
    static const std::size_t default_held_roots = std::size_t(1) << 15;

    void record(const Record& r) override;
    void finish() override;

    // "steps", "actors", "calls", "other scopes".
    static const char* group_name(Group group);
    static Group group_of(ScopeKind kind);

    // The nearest-rank percentile of distinct times in ascending order with
    // how often each occurred, n in all (n > 0).
    static double percentile(const std::vector<std::pair<double, std::uint64_t>>& counted, std::uint64_t n,
                             unsigned percent);

private:
    struct RootCounts {
        std::array<std::uint64_t, 4> by_severity{}; // [1] W, [2] E, [3] A
    };
    struct Scopes {
        Group group;
        std::string service, name;
        std::vector<std::pair<double, std::uint64_t>> counted; // distinct times, ascending
        std::uint64_t count = 0;
        double max = 0;
        std::string slowest_root, slowest_root_id; // of the first Close of the longest time
    };

    // Folds the times held in fresh_ into their scopes' counted times, and
    // those into a run on a temporary file when they are too many.
    void fold();
    void spill();
    void spill_roots();
    // The roots with warnings or errors, all runs merged: how many, and the
    // top_ first (the most errors and assertions, then warnings, then by
    // name), in that order.
    using RootRow = std::pair<std::pair<std::string, std::string>, RootCounts>;
    std::uint64_t roots_listed(std::vector<RootRow>& first);
    // The 50th, 95th and 99th percentiles of every scope, by index.
    std::vector<std::array<double, 3>> percentiles();

    std::ostream& out_;
    const unsigned top_;
    const Format format_;
    const std::size_t held_limit_;
    std::size_t held_ = 0;         // distinct times in the scopes' counted
    std::vector<std::FILE*> runs_; // sorted by scope index, then time
    bool spill_failed_ = false;    // no temporary file: times stay held
    const std::size_t held_roots_;
    std::vector<std::FILE*> root_runs_; // sorted by root and root id
    bool roots_spill_failed_ = false;
    std::uint64_t records_ = 0;
    std::map<std::string, std::uint64_t> services_;
    std::array<std::uint64_t, 6> levels_{};                           // XS..XL, then unknown
    std::array<std::uint64_t, 5> severities_{};                       // plain, W, E, A, unknown
    std::map<std::pair<std::string, std::string>, RootCounts> roots_; // by root and root id
    std::vector<Scopes> scopes_;
    std::unordered_map<std::string, std::uint32_t> scope_index_; // by group, service and name
    std::string key_;                                            // reused to look one up
    // Times not yet folded, with their scopes' indexes: sorting a batch
    // at a time keeps a time that recurs once per scope name.
    std::vector<std::pair<std::uint32_t, double>> fresh_;
};

} // namespace JotwellLog
