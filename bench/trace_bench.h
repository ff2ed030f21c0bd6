// What bench_trace's units share: the message every library writes
// (bench_message.h), a temporary folder for one benchmark's log files, and
// the repetitions every benchmark runs with. Each peer library has its own
// unit, built in only where its package was found.
#pragma once

#include "bench_message.h"
#include "test_files.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace bench {

// A folder in the temporary directory for one benchmark's log files,
// removed at its end.
using BenchDir = test_support::TempDir;

// Every inactive loop ends its iterations with benchmark::ClobberMemory():
// a program's statement sits among code that writes memory, so it reads
// its library's level afresh each time. Without the barrier the compiler
// lifts a check that is a plain integer compare (glog's VLOG, log4cxx's
// cached threshold) out of the loop, and the figure is the loop's alone.
//
// The machine is shared, so its speed drifts during a run: every figure is
// the median of repetitions, and main interleaves the repetitions of all
// benchmarks at random, so that a slow spell does not fall on one side of
// a comparison only.
constexpr int repetitions = 5;

inline benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* b)
{
    return b->Repetitions(repetitions)->ReportAggregatesOnly(true)->UseRealTime();
}

} // namespace bench
