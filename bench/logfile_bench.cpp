// Records per second through a text and an XML log file, on one thread,
// and heap allocations per record once the writers have warmed up. The
// allocations are counted by replacing the global operator new. spdlog's
// file sink, flushed at every record, writes the same message in the same
// run as the peer; the ratios of the wall-clock rates are printed at the
// end (medians with --benchmark_repetitions).
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"
#include "jotwell/runtime/logger_access.h"
#include "service_fakes.h"
#include "test_files.h"

#include <jotwell/jotwell.h>

#include "counted_new.h"
#include "figures_reporter.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// The names of the benchmark's service: "bench", in a folder of its own.
struct BenchInfo : test_support::ServiceNames {
    BenchInfo(const std::string& ext, const std::string& dir) : ServiceNames("bench", ext, dir) {}
};

using BenchDir = test_support::TempDir;

// Runs one record a hundred times (opening the file, growing the
// buffers), then measures it: records per second and heap allocations per
// record in steady state.
template <class OneRecord>
void measure(benchmark::State& state, OneRecord one)
{
    for (int i = 0; i < 100; ++i) one();
    const unsigned long long before = test_support::allocations.load();
    for (auto _ : state) one();
    const unsigned long long during = test_support::allocations.load() - before;

    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(during) / static_cast<double>(state.iterations()));
}

template <class LogFileKind>
void records(benchmark::State& state, const char* ext)
{
    BenchDir dir;
    BenchInfo info(ext, dir.lib());
    LogFileKind lf(info);
    Jotwell::Config c;
    c.active = true;
    c.size = 0xFFFFFFFFu; // no rotation inside the run
    const Jotwell::Importance imp = {2, 0, nullptr, 0};
    Jotwell::Context::WithContext scope;
    scope.data()->user = Jotwell::Context::SubFields("alice");
    const Jotwell::Logger l = Jotwell::LoggerAccess::make_value(imp, Jotwell::Logger::Plain, c, scope.data());

    unsigned rank = 0;
    auto one = [&] {
        ++rank;
        std::ostream* s = lf.begin_message(l, rank);
        *s << "connected to database, request " << rank % 1000 << " done";
        lf.end_message(l, rank);
    };
    measure(state, one);
}

void BM_TextLogRecord(benchmark::State& state) { records<Jotwell::LogFileLog>(state, "log"); }
void BM_XmlLogRecord(benchmark::State& state) { records<Jotwell::LogFileXml>(state, "xml"); }

// The same message through spdlog's file sink, flushed after every record
// so that it too is in the kernel when the call returns.
void BM_SpdlogFileRecord(benchmark::State& state)
{
    BenchDir dir;
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir / "spdlog.log").string(), true);
    spdlog::logger logger("bench", sink);
    logger.flush_on(spdlog::level::trace);

    unsigned rank = 0;
    auto one = [&] {
        ++rank;
        logger.info("connected to database, request {} done", rank % 1000);
    };
    measure(state, one);
}

BENCHMARK(BM_TextLogRecord)->UseRealTime();
BENCHMARK(BM_XmlLogRecord)->UseRealTime();
BENCHMARK(BM_SpdlogFileRecord)->UseRealTime();

// The console report, then the ratios of the wall-clock record rates.
class RatioReporter : public bench::FiguresReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double text = rate("BM_TextLogRecord");
        const double xml = rate("BM_XmlLogRecord");
        const double peer = rate("BM_SpdlogFileRecord");
        std::printf("\nrecords/s (wall clock, median): text %.0fk, XML %.0fk, spdlog %.0fk\n", text / 1e3, xml / 1e3,
                    peer / 1e3);
        if (peer > 0) std::printf("text / spdlog: %.2f   XML / spdlog: %.2f\n", text / peer, xml / peer);
        if (xml > 0) std::printf("time of an XML record / a text record: %.2f\n", text / xml);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
