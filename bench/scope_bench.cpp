// Workflow and actor scopes: what a step or a developer scope costs when
// its records are filtered out (the common case in production: the context
// moves, nothing is written),
// and what a step's written Open/Close pair costs against one written
// statement. Heap allocations per scope are counted by replacing the global
// operator new. Every time is wall-clock.
//
//   build/bench/bench/bench_scope [--benchmark_filter=...]
#include <jotwell/jotwell.h>

#include "counted_new.h"
#include "test_files.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>

namespace {

using namespace Jotwell;
using namespace Jotwell::Context;

using BenchDir = test_support::TempDir;

// The default service writing everything into a folder of its own for a
// benchmark's lifetime; the default record again afterwards.
class WritingService {
public:
    WritingService()
    {
        Admin::logdir(dir_.lib());
        Admin::active(true);
        Admin::size(1u << 30);
    }
    ~WritingService()
    {
        Admin::logdir(".");
        Admin::config(Config());
    }

private:
    BenchDir dir_;
};

void report(benchmark::State& state, unsigned long long allocated)
{
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
    state.counters["ns/op"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Steps of one order's workflow, stated inside its root.
void steps(benchmark::State& state)
{
    const Root root(SubFields("orders"), SubFields("A-1001"), SubFields("carol"));
    const Step step(SubFields("validate"), SubFields("A-1001"));
    WorkflowScope work(root);
    const unsigned long long before = test_support::allocations.load();
    for (auto _ : state) {
        WorkflowScope stage(step);
        benchmark::DoNotOptimize(&stage);
    }
    report(state, test_support::allocations.load() - before);
}

// The default configuration: nothing below an assertion is written.
void filtered_step(benchmark::State& state)
{
    Admin::config(Config());
    steps(state);
}

// A developer scope inside the root, with the default configuration.
void filtered_actor(benchmark::State& state)
{
    Admin::config(Config());
    const Root root(SubFields("orders"), SubFields("A-1001"), SubFields("carol"));
    const SubFields developer("alice");
    WorkflowScope work(root);
    const unsigned long long before = test_support::allocations.load();
    for (auto _ : state) {
        DeveloperScope who(developer);
        benchmark::DoNotOptimize(&who);
    }
    report(state, test_support::allocations.load() - before);
}

void filtered_printf(benchmark::State& state)
{
    Admin::config(Config());
    const unsigned long long before = test_support::allocations.load();
    int i = 0;
    for (auto _ : state) Jotwell::Printf{Jotwell::M}("value %06d", ++i);
    report(state, test_support::allocations.load() - before);
}

// Written: one statement's record, flushed to disk when it returns.
void written_record(benchmark::State& state)
{
    WritingService service;
    int i = 0;
    for (auto _ : state) Jotwell::Printf{Jotwell::L}("connected to database, request %06d ok", ++i);
}

// Written: a step's Open and Close records.
void written_step(benchmark::State& state)
{
    WritingService service;
    steps(state);
}

} // namespace

BENCHMARK(filtered_step)->UseRealTime();
BENCHMARK(filtered_actor)->UseRealTime();
BENCHMARK(filtered_printf)->UseRealTime();
BENCHMARK(written_record)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(written_step)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
