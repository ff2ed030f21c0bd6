// jotwell-log's reading speed and memory: text logs written by the
// library's own text log file, read into JSON Lines (written to the null
// device), in MB of input per second; and the heap high-water mark of one
// whole read for a 10 MB and a 100 MB input, to show that memory does not
// grow with the input. The heap is tracked by replacing the global
// operator new; the peak resident set size is reported too. And the work
// on open scopes: N Opens followed by N Closes checked, and N scopes of
// one service on a thread with N records of another on the same thread
// drawn as a timeline, which must take time in proportion to N. And the
// web page of a 10 MB and a 100 MB input (a root every ten records): its
// heap high-water mark stays that of the roots kept, whatever the input.
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"
#include "jotwell/runtime/logger_access.h"
#include "service_fakes.h"
#include "test_files.h"

#include "diagnostics.h"
#include "html_page.h"
#include "json_lines_writer.h"
#include "log_check.h"
#include "log_reader.h"
#include "output_buffer.h"
#include "span_tracker.h"
#include "trace_event_writer.h"

#include <jotwell/jotwell.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <vector>

namespace {

std::atomic<long long> heap_now{0};
std::atomic<long long> heap_peak{0};

void* tracked(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    const long long now = heap_now.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

// Out of line: inlined into a replaced operator delete, its free() looks to the
// compiler like the pair of a new-expression.
__attribute__((noinline)) void untracked(void* p)
{
    if (!p) return;
    heap_now.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = tracked(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = tracked(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tracked(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return tracked(size); }
void operator delete(void* p) noexcept { untracked(p); }
void operator delete[](void* p) noexcept { untracked(p); }
void operator delete(void* p, std::size_t) noexcept { untracked(p); }
void operator delete[](void* p, std::size_t) noexcept { untracked(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { untracked(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { untracked(p); }

namespace {

struct BenchNames : test_support::ServiceNames {
    BenchNames(const std::string& ext, const std::string& dir) : ServiceNames("bench", ext, dir) {}
};

// Log files of about the given size, made once per run and removed at its end.
class Inputs {
public:
    ~Inputs()
    {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    const std::string& get(const std::string& ext, std::size_t megabytes)
    {
        const std::string key = ext + std::to_string(megabytes);
        auto found = paths_.find(key);
        if (found != paths_.end()) return found->second;
        if (dir_.empty()) {
            std::random_device rd;
            dir_ = std::filesystem::temp_directory_path() / ("jotwell-log-bench-" + std::to_string(rd()));
            std::filesystem::create_directories(dir_);
        }
        const std::filesystem::path sub = dir_ / key;
        std::filesystem::create_directories(sub);
        write(ext, sub, megabytes << 20);
        for (const auto& e : std::filesystem::directory_iterator(sub)) paths_[key] = e.path().string();
        return paths_[key];
    }

private:
    // A mix as a traced service writes it: a workflow context, a source
    // line on every fourth record, scopes, messages of varied length.
    static void write(const std::string& ext, const std::filesystem::path& dir, std::size_t bytes)
    {
        std::string lib = dir.string();
        for (char& c : lib)
            if (c == '/') c = '\\';
        BenchNames names(ext, lib);
        Jotwell::Config c;
        c.active = true;
        c.size = 0xFFFFFFFF;
        c.display_mask = Jotwell::rank_mask | Jotwell::workflow_mask | Jotwell::user_mask;
        Jotwell::Config with_source = c;
        with_source.display_mask |= Jotwell::src_file_mask;
        const Jotwell::Importance m = {2, 0, "src\\orders\\ledger.cpp", 118};
        Jotwell::Context::WithContext scope;
        Jotwell::Context::Data* d = scope.data();
        d->root = d->callee =
            Jotwell::Context::Position(Jotwell::Context::SubFields("Orders"), Jotwell::Context::SubFields("B-17"));
        d->user = Jotwell::Context::SubFields("alice");
        std::unique_ptr<Jotwell::LogFile> lf;
        if (ext == "xml")
            lf.reset(new Jotwell::LogFileXml(names));
        else
            lf.reset(new Jotwell::LogFileLog(names));
        const std::string words = "posting invoice 42 to the ledger of account 7731 after a retry; ";
        for (unsigned rank = 1;; ++rank) {
            const Jotwell::Logger::Tag tag = rank % 10 == 1   ? Jotwell::Logger::Open
                                             : rank % 10 == 9 ? Jotwell::Logger::Close
                                                              : Jotwell::Logger::Plain;
            const Jotwell::Logger l = Jotwell::LoggerAccess::make_value(m, tag, rank % 4 ? c : with_source, d);
            if (std::ostream* s = lf->begin_message(l, rank)) s->write(words.data(), 20 + rank % 45);
            lf->end_message(l, rank);
            if (rank % 1024 == 0) {
                std::error_code ec;
                auto it = std::filesystem::directory_iterator(dir);
                if (it != std::filesystem::directory_iterator() && std::filesystem::file_size(it->path(), ec) >= bytes)
                    break;
            }
        }
    }

    std::filesystem::path dir_;
    std::map<std::string, std::string> paths_;
};

Inputs inputs;

// One whole read of path into JSON Lines on the null device; for_store as
// jotwell-log --format jsonl --all-fields does it, with span ids, else the
// records as they are read.
void read_into_jsonl(const std::string& path, bool for_store)
{
    std::FILE* null = std::fopen("/dev/null", "wb");
    {
        JotwellLog::OutputBuffer out(null);
        JotwellLog::JsonLinesWriter writer(out, for_store);
        JotwellLog::SpanTracker spans(writer);
        JotwellLog::Diagnostics diagnostics(std::cerr);
        JotwellLog::LogReader reader(for_store ? static_cast<JotwellLog::RecordSink&>(spans) : writer, diagnostics);
        reader.read(path);
        writer.finish();
    }
    std::fclose(null);
}

void to_jsonl(benchmark::State& state, const char* ext, bool for_store = false)
{
    const std::string& path = inputs.get(ext, static_cast<std::size_t>(state.range(0)));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    // The heap high-water mark of one whole read, above what was held
    // before it.
    const long long before = heap_now.load();
    heap_peak.store(before);
    read_into_jsonl(path, for_store);
    const long long peak = heap_peak.load() - before;
    for (auto _ : state) read_into_jsonl(path, for_store);
    state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
    state.counters["input_MB"] = static_cast<double>(size) / (1 << 20);
    state.counters["peak_heap_kB"] = static_cast<double>(peak) / 1024;
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_TextToJsonLines(benchmark::State& state) { to_jsonl(state, "log"); }

// jotwell-log --format html: the check's read, then the page's, into a
// file; the page's size.
std::int64_t write_page(const std::string& path)
{
    std::FILE* f = std::tmpfile();
    {
        JotwellLog::OutputBuffer out(f);
        JotwellLog::HtmlPage page(out, 20);
        JotwellLog::Diagnostics diagnostics(std::cerr);
        JotwellLog::LogReader(page.check_input(), diagnostics).read(path);
        page.check_input().finish();
        JotwellLog::SpanTracker spans(page);
        JotwellLog::LogReader(spans, diagnostics).read(path);
        spans.finish();
    }
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

void BM_HtmlPage(benchmark::State& state)
{
    const std::string& path = inputs.get("log", static_cast<std::size_t>(state.range(0)));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    const long long before = heap_now.load();
    heap_peak.store(before);
    const std::int64_t page = write_page(path);
    const long long peak = heap_peak.load() - before;
    for (auto _ : state) write_page(path);
    state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
    state.counters["input_MB"] = static_cast<double>(size) / (1 << 20);
    state.counters["page_kB"] = static_cast<double>(page) / 1024;
    state.counters["peak_heap_kB"] = static_cast<double>(peak) / 1024;
}
void BM_XmlToJsonLines(benchmark::State& state) { to_jsonl(state, "xml"); }
void BM_TextToStoreLines(benchmark::State& state) { to_jsonl(state, "log", true); }

// Four text inputs of 10 MB (copies of one, under names of no series, so
// that each is an input of its own), into JSON Lines: merged by time, and
// read one after the other. The merge should cost little over the reading.
const std::vector<std::string>& four_inputs()
{
    static std::vector<std::string> paths;
    if (paths.empty()) {
        const std::filesystem::path one = inputs.get("log", 10);
        for (int i = 0; i < 4; ++i) {
            const std::filesystem::path copy = one.parent_path() / ("input" + std::to_string(i) + ".log");
            std::filesystem::copy_file(one, copy, std::filesystem::copy_options::overwrite_existing);
            paths.push_back(copy.string());
        }
    }
    return paths;
}

void four(benchmark::State& state, bool merged)
{
    const std::vector<std::string>& paths = four_inputs();
    std::int64_t size = 0;
    for (const std::string& p : paths) size += static_cast<std::int64_t>(std::filesystem::file_size(p));
    for (auto _ : state) {
        std::FILE* null = std::fopen("/dev/null", "wb");
        {
            JotwellLog::OutputBuffer out(null);
            JotwellLog::JsonLinesWriter writer(out);
            JotwellLog::Diagnostics diagnostics(std::cerr);
            JotwellLog::LogReader reader(writer, diagnostics);
            if (merged)
                reader.merge(paths);
            else
                for (const std::string& p : paths) reader.read(p);
            writer.finish();
        }
        std::fclose(null);
    }
    state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
}

void BM_FourInputsMerged(benchmark::State& state) { four(state, true); }
void BM_FourInputsOneAfterAnother(benchmark::State& state) { four(state, false); }

// Logs of open scopes, made once per size and removed at the end of the
// run: one service's N Opens (steps "step#i") followed by N Closes that
// repeat none of them, as a call's Close may say something else than its
// Open; and a second service's N Closes of the same thread after them.
struct OpenScopes {
    std::string scopes, other;
};

const OpenScopes& open_scopes(unsigned n)
{
    static std::map<unsigned, OpenScopes> made;
    static std::unique_ptr<test_support::TempDir> dir;
    if (const auto found = made.find(n); found != made.end()) return found->second;
    if (!dir) dir.reset(new test_support::TempDir);
    const std::filesystem::path sub = dir->path() / std::to_string(n);
    std::filesystem::create_directories(sub);
    const std::string lib = test_support::library_path(sub);
    Jotwell::Config c;
    c.active = true;
    c.size = 0xFFFFFFFF;
    const Jotwell::Importance l = {3, 0, nullptr, 0};
    Jotwell::Context::WithContext scope;
    const auto write = [&](const char* name, const std::function<void(Jotwell::LogFile&)>& records) {
        test_support::ServiceNames names(name, "log", lib);
        Jotwell::LogFileLog lf(names);
        records(lf);
    };
    unsigned rank = 0;
    const auto one = [&](Jotwell::LogFile& lf, Jotwell::Logger::Tag tag, const std::string& text) {
        const Jotwell::Logger lg = Jotwell::LoggerAccess::make_value(l, tag, c, scope.data());
        if (std::ostream* s = lf.begin_message(lg, ++rank)) *s << text;
        lf.end_message(lg, rank);
    };
    write("scopes", [&](Jotwell::LogFile& lf) {
        for (unsigned i = 0; i < n; ++i) one(lf, Jotwell::Logger::Open, "step#" + std::to_string(i));
        for (unsigned i = 0; i < n; ++i) one(lf, Jotwell::Logger::Close, "done: 0.001");
    });
    rank = 0;
    write("other", [&](Jotwell::LogFile& lf) {
        for (unsigned i = 0; i < n; ++i) one(lf, Jotwell::Logger::Close, "other#" + std::to_string(i) + ": 0.001");
    });
    OpenScopes& o = made[n];
    for (const auto& f : std::filesystem::directory_iterator(sub))
        (f.path().filename().string().find("_scopes_") != std::string::npos ? o.scopes : o.other) = f.path().string();
    return o;
}

void BM_CheckOpenScopes(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    const std::string& path = open_scopes(n).scopes;
    for (auto _ : state) {
        std::ostringstream report;
        JotwellLog::LogCheck check(report);
        JotwellLog::Diagnostics diagnostics(std::cerr);
        JotwellLog::LogReader(check, diagnostics).read(path);
        check.finish();
    }
    state.counters["scopes_per_s"] = benchmark::Counter(
        static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TimelineTwoServicesOnOneThread(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    const OpenScopes& logs = open_scopes(n);
    for (auto _ : state) {
        std::FILE* null = std::fopen("/dev/null", "wb");
        {
            JotwellLog::OutputBuffer out(null);
            JotwellLog::TraceEventWriter writer(out);
            JotwellLog::Diagnostics diagnostics(std::cerr);
            JotwellLog::LogReader(writer, diagnostics).merge({logs.scopes, logs.other});
            writer.finish();
        }
        std::fclose(null);
    }
    state.counters["scopes_per_s"] = benchmark::Counter(
        static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_TextToJsonLines)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlToJsonLines)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextToStoreLines)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HtmlPage)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourInputsMerged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourInputsOneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime();
// Ten times the scopes should take ten times as long, not a hundred.
BENCHMARK(BM_CheckOpenScopes)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TimelineTwoServicesOnOneThread)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
