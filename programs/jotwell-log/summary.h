// Summary: what an operator asks of a day's logs first, in place of the
// records: how many records of each service, level and severity; which
// workflow roots had warnings or errors; and which scopes took long (per
// scope name, the count and the 50th, 95th and 99th percentiles and the
// maximum of the elapsed times of their Close records, slowest first).
//
// Needs the span fields (SpanTracker in front of it, before any filter).
// A percentile is the nearest-rank one: of n times in ascending order, the
// p-th percentile is the ceil(n * p / 100)-th, a time that occurred.
// Memory grows with the Close records read. Not thread-safe.
#pragma once

#include "record_sink.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace JotwellLog {

class Summary : public RecordSink {
public:
    // Writes the report to out at finish(); out must outlive the summary.
    explicit Summary(std::ostream& out) : out_(out) {}

    void record(const Record& r) override;
    void finish() override;

    // The nearest-rank percentile of sorted (ascending, not empty).
    static double percentile(const std::vector<double>& sorted, unsigned percent);

private:
    struct RootCounts {
        std::array<std::uint64_t, 4> by_severity{}; // [1] W, [2] E, [3] A
    };

    std::ostream& out_;
    std::uint64_t records_ = 0;
    std::map<std::string, std::uint64_t> services_;
    std::array<std::uint64_t, 6> levels_{};     // XS..XL, then unknown
    std::array<std::uint64_t, 5> severities_{}; // plain, W, E, A, unknown
    std::map<std::string, RootCounts> roots_;   // by "name#id"
    std::map<std::string, std::vector<double>> scopes_;
};

} // namespace JotwellLog
