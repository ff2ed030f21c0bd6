// glog next to Jotwell in bench_trace: an INFO record written to its log
// file before LOG returns, and a VLOG(2) with verbosity 0. glog buffers
// INFO records in its FILE and flushes them every logbufsecs seconds; with
// logbuflevel below INFO every record is flushed as it is written.
#include "trace_bench.h"

#include <glog/logging.h>

#include <string>

namespace {

void start_glog()
{
    static const bool started = [] {
        FLAGS_logtostderr = false;
        FLAGS_alsologtostderr = false;
        FLAGS_stderrthreshold = google::GLOG_FATAL;
        FLAGS_logbufsecs = 0;
        FLAGS_logbuflevel = -1;
        FLAGS_v = 0;
        google::InitGoogleLogging("bench_trace");
        google::SetLogSymlink(google::GLOG_INFO, "");
        return true;
    }();
    (void)started;
}

void BM_TextRecordGlog(benchmark::State& state)
{
    start_glog();
    bench::BenchDir dir;
    // A new base name closes the previous run's file; the next record
    // opens one in dir.
    google::SetLogDestination(google::GLOG_INFO, (dir.path() / "glog.").string().c_str());
    for (int i = 0; i < 100; ++i) LOG(INFO) << STREAM_MESSAGE(i);
    int i = 0;
    for (auto _ : state) LOG(INFO) << STREAM_MESSAGE(i++ % 1000000);
    state.SetItemsProcessed(state.iterations());
}

void BM_InactiveGlog(benchmark::State& state)
{
    start_glog();
    int i = 0;
    for (auto _ : state) {
        VLOG(2) << STREAM_MESSAGE(i++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

const auto registered = {
    bench::repeated(benchmark::RegisterBenchmark("BM_InactiveGlog", BM_InactiveGlog)),
    bench::repeated(benchmark::RegisterBenchmark("BM_TextRecordGlog", BM_TextRecordGlog)),
};

} // namespace
