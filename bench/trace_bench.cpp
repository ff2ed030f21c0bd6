// Trace statements against spdlog, side by side in one run: an inactive
// statement, an active text record on disk before the statement returns,
// the same from two and four threads into one service, an XML record, and heap
// allocations per active record in steady state (counted by replacing the
// global operator new). Every rate is wall-clock. The program links the
// shared library, as an instrumented program does, and ends with the
// ratios against their targets.
//
//   build/h-bench/bench/bench_trace [--benchmark_filter=...]
#include <jotwell/jotwell.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "counted_new.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// The message of every active record: 40 bytes once formatted.
#define OURS_MESSAGE "connected to database, request %06d ok"
#define PEER_MESSAGE "connected to database, request {:06d} ok"

// A folder in the temporary directory for one benchmark's log files,
// removed at its end.
class BenchDir {
public:
    BenchDir()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("jotwell-trace-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~BenchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The default service made active, writing into dir with the extension
// ext, for a scope; at its end the service is back to its default
// configuration, re-read from its file. No rotation inside a run, as
// spdlog's file sink has none: the figures are those of records alone.
class ActiveService {
public:
    ActiveService(const BenchDir& dir, const char* ext)
    {
        Jotwell::Admin::logdir(dir.path().string());
        Jotwell::Admin::logext(ext);
        Jotwell::Admin::active(true);
        Jotwell::Admin::size(0xFFFFFFFFu);
    }
    ~ActiveService()
    {
        Jotwell::Admin::config(Jotwell::Config());
        Jotwell::Admin::pullable(true);
    }
    ActiveService(const ActiveService&) = delete;
    ActiveService& operator=(const ActiveService&) = delete;
};

// Counted on one thread only: the count is process-wide.
void count_allocations(benchmark::State& state, unsigned long long before)
{
    if (state.threads() != 1) return;
    const unsigned long long during = bench::allocations.load() - before;
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(during) / static_cast<double>(state.iterations()));
}

// --- inactive statements -------------------------------------------------

void BM_InactiveOurs(benchmark::State& state)
{
    // The default service with its default configuration: inactive, the
    // file re-read once a minute.
    int i = 0;
    for (auto _ : state) Jotwell::Printf(Jotwell::XS)("value %06d", i++);
    state.SetItemsProcessed(state.iterations());
}

void BM_InactiveSpdlog(benchmark::State& state)
{
    BenchDir dir;
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir.path() / "off.log").string(), true);
    spdlog::logger logger("off", sink);
    logger.set_level(spdlog::level::info);
    spdlog::logger* l = &logger; // called through a pointer, as programs hold theirs
    benchmark::DoNotOptimize(l);
    int i = 0;
    for (auto _ : state) l->debug("value {:06d}", i++);
    state.SetItemsProcessed(state.iterations());
}

// --- active records --------------------------------------------------------

template <bool xml>
void active_ours(benchmark::State& state)
{
    static BenchDir* dir = nullptr;
    static ActiveService* service = nullptr;
    if (state.thread_index() == 0) {
        dir = new BenchDir;
        service = new ActiveService(*dir, xml ? "xml" : "log");
        for (int i = 0; i < 100; ++i) Jotwell::Printf(Jotwell::M)(OURS_MESSAGE, i); // open the file, grow the buffers
    }
    const unsigned long long before = bench::allocations.load();
    int i = 0;
    for (auto _ : state) Jotwell::Printf(Jotwell::M)(OURS_MESSAGE, i++ % 1000000);
    count_allocations(state, before);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete service;
        delete dir;
    }
}

void BM_TextRecordOurs(benchmark::State& state) { active_ours<false>(state); }
void BM_XmlRecordOurs(benchmark::State& state) { active_ours<true>(state); }

void BM_TextRecordSpdlog(benchmark::State& state)
{
    BenchDir dir;
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir.path() / "on.log").string(), true);
    spdlog::logger logger("on", sink);
    logger.set_level(spdlog::level::trace);
    logger.flush_on(spdlog::level::trace); // every record reaches the system before the call returns
    for (int i = 0; i < 100; ++i) logger.info(PEER_MESSAGE, i);
    const unsigned long long before = bench::allocations.load();
    int i = 0;
    for (auto _ : state) logger.info(PEER_MESSAGE, i++ % 1000000);
    count_allocations(state, before);
    state.SetItemsProcessed(state.iterations());
}

// The machine is shared, so its speed drifts during a run: every figure is
// the median of repetitions, and main interleaves the repetitions of all
// benchmarks at random, so that a slow spell does not fall on one side of
// a comparison only.
constexpr int repetitions = 5;

benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* b)
{
    return b->Repetitions(repetitions)->ReportAggregatesOnly(true)->UseRealTime();
}

// The floor of an active record: one write(2) of a line as long as a text
// record's, with nothing else.
void BM_WriteOnly(benchmark::State& state)
{
    BenchDir dir;
    std::FILE* file = std::fopen((dir.path() / "raw.log").string().c_str(), "w");
    const std::string line(std::string(100, 'x') + "\n");
    for (auto _ : state) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}

const auto registered = {
    repeated(benchmark::RegisterBenchmark("BM_InactiveOurs", BM_InactiveOurs)),
    repeated(benchmark::RegisterBenchmark("BM_InactiveSpdlog", BM_InactiveSpdlog)),
    repeated(benchmark::RegisterBenchmark("BM_TextRecordOurs", BM_TextRecordOurs)),
    repeated(benchmark::RegisterBenchmark("BM_TextRecordSpdlog", BM_TextRecordSpdlog)),
    repeated(benchmark::RegisterBenchmark("BM_XmlRecordOurs", BM_XmlRecordOurs)),
    repeated(benchmark::RegisterBenchmark("BM_WriteOnly", BM_WriteOnly)),
    // One, two and four threads into one service.
    repeated(benchmark::RegisterBenchmark("BM_TextRecordOursThreads", BM_TextRecordOurs)
                 ->Threads(1)
                 ->Threads(2)
                 ->Threads(4)),
};

// --- the ratios ------------------------------------------------------------

// Passes the runs on to the console and keeps each one's rate and
// allocation count, by name (for repeated runs, the median).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double rate = 0;    // items per second, wall clock
        double allocs = -1; // per record, when counted
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            Figures f;
            auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) f.rate = rate->second.value;
            auto allocs = run.counters.find("allocs_per_record");
            if (allocs != run.counters.end()) f.allocs = allocs->second.value;
            figures_[run.run_name.function_name + (run.threads > 1 ? "/" + std::to_string(run.threads) : "")] = f;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const
    {
        std::printf("\nRatios (wall clock):\n");
        ratio("inactive: ours/spdlog time per call", "BM_InactiveOurs", "BM_InactiveSpdlog", true, "target <= 0.25");
        ratio("active text: ours/spdlog records/s", "BM_TextRecordOurs", "BM_TextRecordSpdlog", false, "target >= 1.2");
        ratio("two threads/one thread aggregate records/s (medians)", "BM_TextRecordOursThreads/2",
              "BM_TextRecordOursThreads", false, "target >= 1.5");
        ratio("four threads/one thread aggregate records/s (medians)", "BM_TextRecordOursThreads/4",
              "BM_TextRecordOursThreads", false, "target >= 1.5");
        ratio("xml/text time per record", "BM_XmlRecordOurs", "BM_TextRecordOurs", true, "target <= 1.3");
        for (const char* name : {"BM_TextRecordOurs", "BM_XmlRecordOurs", "BM_TextRecordSpdlog"}) {
            auto f = figures_.find(name);
            if (f != figures_.end() && f->second.allocs >= 0)
                std::printf("allocations per record, %s = %.3f (target 0 for ours)\n", name, f->second.allocs);
        }
    }

private:
    // time: the ratio of times per item (the inverse of the rates' ratio).
    void ratio(const char* what, const std::string& a, const std::string& b, bool time, const char* target) const
    {
        auto fa = figures_.find(a), fb = figures_.find(b);
        if (fa == figures_.end() || fb == figures_.end() || fa->second.rate <= 0 || fb->second.rate <= 0) {
            std::printf("%s: not measured in this run\n", what);
            return;
        }
        const double r = time ? fb->second.rate / fa->second.rate : fa->second.rate / fb->second.rate;
        std::printf("%s = %.2f (%s)\n", what, r, target);
    }

    std::map<std::string, Figures> figures_;
};

} // namespace

int main(int argc, char** argv)
{
    // Interleaving first, so that the command line can still switch it off.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
