// Trace statements against spdlog, side by side in one run: an inactive
// statement, an active text record on disk before the statement returns,
// the same from two and four threads into one service, an XML record, and heap
// allocations per active record in steady state (counted by replacing the
// global operator new). glog, log4cxx and Boost.Log, where built in, are
// measured in the same run (one unit each, trace_peer_*.cpp). Every rate
// is wall-clock. The program links the shared library, as an instrumented
// program does, and ends with the ratios against their targets and a row
// per peer.
//
//   build/bench/bench/bench_trace [--benchmark_filter=...]
#include <jotwell/jotwell.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "counted_new.h"
#include "figures_reporter.h"
#include "trace_bench.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::BenchDir;
using bench::repeated;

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
    const unsigned long long during = test_support::allocations.load() - before;
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(during) / static_cast<double>(state.iterations()));
}

// --- inactive statements -------------------------------------------------

void BM_InactiveOurs(benchmark::State& state)
{
    // The default service with its default configuration: inactive, the
    // file re-read once a minute.
    int i = 0;
    for (auto _ : state) {
        Jotwell::Printf{Jotwell::XS}(OURS_MESSAGE, i++);
        benchmark::ClobberMemory();
    }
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
    for (auto _ : state) {
        l->debug(PEER_MESSAGE, i++);
        benchmark::ClobberMemory();
    }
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
        for (int i = 0; i < 100; ++i) Jotwell::Printf{Jotwell::M}(OURS_MESSAGE, i); // open the file, grow the buffers
    }
    const unsigned long long before = test_support::allocations.load();
    int i = 0;
    for (auto _ : state) Jotwell::Printf{Jotwell::M}(OURS_MESSAGE, i++ % 1000000);
    count_allocations(state, before);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete service;
        delete dir;
    }
}

void BM_TextRecordOurs(benchmark::State& state) { active_ours<false>(state); }
void BM_XmlRecordOurs(benchmark::State& state) { active_ours<true>(state); }

// Threads share the one logger, as they would share ours.
void BM_TextRecordSpdlog(benchmark::State& state)
{
    static BenchDir* dir = nullptr;
    static spdlog::logger* logger = nullptr;
    if (state.thread_index() == 0) {
        dir = new BenchDir;
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir->path() / "on.log").string(), true);
        logger = new spdlog::logger("on", sink);
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace); // every record reaches the system before the call returns
        for (int i = 0; i < 100; ++i) logger->info(PEER_MESSAGE, i);
    }
    const unsigned long long before = test_support::allocations.load();
    int i = 0;
    for (auto _ : state) logger->info(PEER_MESSAGE, i++ % 1000000);
    count_allocations(state, before);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete logger;
        delete dir;
    }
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

// What moving a file's writes between processors costs: the same write(2)
// from one thread, and from two threads that take turns, each waiting for
// the other to have written. Each write then follows one made on the other
// processor (where there are two), and the difference is the price of the
// system's structures for the file changing caches, which no sharing of
// writes between threads escapes. The wait spins, and yields only when the
// other thread may not be running.
void BM_WriteTakingTurns(benchmark::State& state)
{
    static BenchDir* dir = nullptr;
    static std::FILE* file = nullptr;
    static std::atomic<int> turn{0};
    if (state.thread_index() == 0) {
        dir = new BenchDir;
        file = std::fopen((dir->path() / "turns.log").string().c_str(), "w");
        turn.store(0);
    }
    const std::string line(std::string(100, 'x') + "\n");
    const int self = state.thread_index(), next = (self + 1) % state.threads();
    for (auto _ : state) {
        for (int round = 1; turn.load(std::memory_order_acquire) != self; ++round)
            if (round % 4096 == 0) std::this_thread::yield();
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
        turn.store(next, std::memory_order_release);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        std::fclose(file);
        delete dir;
    }
}

// Two such lines in one write(2): what a batch of two saves in the system.
void BM_WriteTwoAtOnce(benchmark::State& state)
{
    BenchDir dir;
    std::FILE* file = std::fopen((dir.path() / "two.log").string().c_str(), "w");
    const std::string lines(std::string(100, 'x') + "\n" + std::string(100, 'y') + "\n");
    for (auto _ : state) {
        std::fwrite(lines.data(), 1, lines.size(), file);
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(2 * state.iterations());
}

const auto registered = {
    repeated(benchmark::RegisterBenchmark("BM_InactiveOurs", BM_InactiveOurs)),
    repeated(benchmark::RegisterBenchmark("BM_InactiveSpdlog", BM_InactiveSpdlog)),
    repeated(benchmark::RegisterBenchmark("BM_TextRecordOurs", BM_TextRecordOurs)),
    repeated(benchmark::RegisterBenchmark("BM_TextRecordSpdlog", BM_TextRecordSpdlog)),
    repeated(benchmark::RegisterBenchmark("BM_XmlRecordOurs", BM_XmlRecordOurs)),
    repeated(benchmark::RegisterBenchmark("BM_WriteOnly", BM_WriteOnly)),
    repeated(benchmark::RegisterBenchmark("BM_WriteTwoAtOnce", BM_WriteTwoAtOnce)),
    repeated(benchmark::RegisterBenchmark("BM_WriteTakingTurns", BM_WriteTakingTurns)->Threads(1)->Threads(2)),
    // One, two and four threads into one service, and into one spdlog
    // logger beside it.
    repeated(benchmark::RegisterBenchmark("BM_TextRecordOursThreads", BM_TextRecordOurs)
                 ->Threads(1)
                 ->Threads(2)
                 ->Threads(4)),
    repeated(benchmark::RegisterBenchmark("BM_TextRecordSpdlogThreads", BM_TextRecordSpdlog)
                 ->Threads(1)
                 ->Threads(2)
                 ->Threads(4)),
};

// --- the ratios ------------------------------------------------------------

// Every library measured next to Jotwell on one thread: its benchmarks
// are BM_TextRecord<suffix> and BM_Inactive<suffix>. A peer whose package
// was not found at configure time is not built in, and is said so.
struct Peer {
    const char* name;
    const char* suffix;
    const char* package;
    bool built;
};

constexpr Peer peers[] = {
    {"spdlog", "Spdlog", "libspdlog-dev", true},
    {"glog", "Glog", "libgoogle-glog-dev", JOTWELL_BENCH_GLOG != 0},
    {"log4cxx", "Log4cxx", "liblog4cxx-dev", JOTWELL_BENCH_LOG4CXX != 0},
    {"Boost.Log", "BoostLog", "libboost-log-dev", JOTWELL_BENCH_BOOST_LOG != 0},
};

// Passes the runs on to the console and keeps each one's rate and
// allocation count, by name (for repeated runs, the median).
class RatioReporter : public bench::FiguresReporter {
public:
    void print_ratios() const
    {
        std::printf("\nRatios (wall clock):\n");
        ratio("inactive: ours/spdlog time per call", "BM_InactiveOurs", "BM_InactiveSpdlog", true, "target <= 0.25");
        ratio("active text: ours/spdlog records/s", "BM_TextRecordOurs", "BM_TextRecordSpdlog", false, "target >= 1.1");
        ratio("two threads/one thread aggregate records/s (medians)", "BM_TextRecordOursThreads/2",
              "BM_TextRecordOursThreads", false, "target >= 1.5");
        ratio("four threads/one thread aggregate records/s (medians)", "BM_TextRecordOursThreads/4",
              "BM_TextRecordOursThreads", false, "target >= 1.5");
        ratio("spdlog beside it: two threads/one thread", "BM_TextRecordSpdlogThreads/2", "BM_TextRecordSpdlogThreads",
              false, "the peer beside ours");
        ratio("spdlog beside it: four threads/one thread", "BM_TextRecordSpdlogThreads/4", "BM_TextRecordSpdlogThreads",
              false, "the peer beside ours");
        ratio("two threads: ours/spdlog aggregate records/s", "BM_TextRecordOursThreads/2",
              "BM_TextRecordSpdlogThreads/2", false, "the peer beside ours");
        ratio("four threads: ours/spdlog aggregate records/s", "BM_TextRecordOursThreads/4",
              "BM_TextRecordSpdlogThreads/4", false, "the peer beside ours");
        ratio("bare write(2), two threads in turn/one thread: records/s", "BM_WriteTakingTurns/2",
              "BM_WriteTakingTurns", false, "each write after one from the other processor");
        ratio("bare write(2), two lines a write / one: records/s", "BM_WriteTwoAtOnce", "BM_WriteOnly", false,
              "what a batch of two saves");
        ratio("xml/text time per record", "BM_XmlRecordOurs", "BM_TextRecordOurs", true, "target <= 1.2");
        for (const char* name : {"BM_TextRecordOurs", "BM_XmlRecordOurs", "BM_TextRecordSpdlog"}) {
            if (allocs(name) >= 0)
                std::printf("allocations per record, %s = %.3f (target 0 for ours)\n", name, allocs(name));
        }
    }

    // A row per library: records/s of an active text record, the time of
    // an inactive call, and Jotwell's against each peer's.
    void print_peers() const
    {
        std::printf(
            "\nPeers, one thread (medians, wall clock; ours/peer: > 1 is Jotwell ahead for records/s, "
            "< 1 for the inactive time):\n");
        std::printf("%-10s %12s %12s %18s %18s\n", "library", "records/s", "inactive ns", "ours/peer rec/s",
                    "ours/peer inactive");
        const double ours_rate = rate("BM_TextRecordOurs"), ours_off = rate("BM_InactiveOurs");
        std::printf("%-10s %12.0f %12.2f\n", "Jotwell", ours_rate, ours_off > 0 ? 1e9 / ours_off : 0.0);
        for (const Peer& peer : peers) {
            if (!peer.built) {
                std::printf("%-10s not built in: %s not found at configure time\n", peer.name, peer.package);
                continue;
            }
            const double on = rate(std::string("BM_TextRecord") + peer.suffix);
            const double off = rate(std::string("BM_Inactive") + peer.suffix);
            if (on <= 0 || off <= 0 || ours_rate <= 0 || ours_off <= 0) {
                std::printf("%-10s not measured in this run\n", peer.name);
                continue;
            }
            std::printf("%-10s %12.0f %12.2f %18.2f %18.2f\n", peer.name, on, 1e9 / off, ours_rate / on,
                        off / ours_off);
        }
    }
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
    reporter.print_peers();
    benchmark::Shutdown();
    return 0;
}
