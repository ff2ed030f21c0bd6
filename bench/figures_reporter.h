// FiguresReporter: the console report, keeping each benchmark's rate
// (items per second, wall clock) and allocations per record by name, so
// that a benchmark program can print its ratios at the end. A repeated
// benchmark's figure is the median of its repetitions; a benchmark run
// once, or a set of runs without aggregates, gives the median of its runs.
// A run with several threads is kept as "name/threads".
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class FiguresReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name =
                run.run_name.function_name + (run.threads > 1 ? "/" + std::to_string(run.threads) : "");
            const auto rate = run.counters.find("items_per_second");
            const auto allocs = run.counters.find("allocs_per_record");
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name != "median") continue;
                if (rate != run.counters.end()) medians_[name] = rate->second.value;
            } else if (rate != run.counters.end()) {
                rates_[name].push_back(rate->second.value);
            }
            if (allocs != run.counters.end()) allocs_[name] = allocs->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median rate of the benchmark called name; 0 when not measured.
    double rate(const std::string& name) const
    {
        const auto median = medians_.find(name);
        if (median != medians_.end()) return median->second;
        const auto found = rates_.find(name);
        if (found == rates_.end() || found->second.empty()) return 0;
        std::vector<double> r = found->second;
        std::sort(r.begin(), r.end());
        const std::size_t n = r.size();
        return n % 2 ? r[n / 2] : (r[n / 2 - 1] + r[n / 2]) / 2;
    }

    // Allocations per record of name; negative when not counted.
    double allocs(const std::string& name) const
    {
        const auto found = allocs_.find(name);
        return found == allocs_.end() ? -1 : found->second;
    }

    // Prints a's figure against b's: the ratio of rates, or with time the
    // ratio of times per item (the inverse), with the target it is held to.
    void ratio(const char* what, const std::string& a, const std::string& b, bool time, const char* target) const
    {
        const double ra = rate(a), rb = rate(b);
        if (ra <= 0 || rb <= 0) {
            std::printf("%s: not measured in this run\n", what);
            return;
        }
        std::printf("%s = %.2f (%s)\n", what, time ? rb / ra : ra / rb, target);
    }

private:
    std::map<std::string, std::vector<double>> rates_;
    std::map<std::string, double> medians_;
    std::map<std::string, double> allocs_;
};

} // namespace bench
