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
//
// And the program as an operator runs it: jotwell-log over a day of one
// service's rotated text logs (over 500 MB, every column shown, written
// by the library under a clock moved by hand, made once in the build tree
// and reused), in MB of input per second for each output and filter, with
// the program's peak resident set size; grep and jq over the same series
// in the same run, as the references.
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"
#include "jotwell/runtime/logger_access.h"
#include "service_fakes.h"
#include "test_files.h"

#include "diagnostics.h"
#include "html_page.h"
#include "json_lines_writer.h"
#include "log_check.h"
#include "log_file_name.h"
#include "log_reader.h"
#include "output_buffer.h"
#include "span_tracker.h"
#include "trace_event_writer.h"

#include <jotwell/jotwell.h>

#include <benchmark/benchmark.h>

#include "simpletime/clock_override.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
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

// A day of one service's text logs, rotated every 10,000 records (about
// 300 files), as the library writes them with every column shown: nested
// workflow steps with their callers, actors, a source line on every
// fourth record, warnings and errors, some messages of several lines or
// with characters JSON escapes. The clock moves 20 ms a record, so that
// the files' times span most of a day. Made once in the build tree: a folder with
// its "complete" mark is reused.
struct DaySeries {
    std::filesystem::path dir;
    std::vector<std::string> files; // in the order of their times
    std::int64_t bytes = 0;
    std::int64_t first_ms = 0, last_ms = 0; // the first and last file's times
};

void write_day(const std::filesystem::path& dir)
{
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SimpleTime::ManualClock clock;
    const SimpleTime::Clock* was = SimpleTime::replace_clock(&clock);
    SimpleTime::Duration step = SimpleTime::Duration::Millisecond;
    step *= 20;
    Jotwell::Config c;
    c.active = true;
    c.size = 0xFFFFFFFF;
    c.display_mask = Jotwell::all_mask;
    using Jotwell::Context::Position;
    using Jotwell::Context::SubFields;
    Jotwell::Context::WithContext scope;
    Jotwell::Context::Data* d = scope.data();
    d->consultant = SubFields("acme");
    d->architect = SubFields("core");
    test_support::ServiceNames names("shop", "log", test_support::library_path(dir));
    const std::string words = "posting invoice 42 to the ledger of account 7731 after a retry; then the next one; ";
    const char* const workflows[] = {"orders", "billing", "returns"};
    const char* const steps[] = {"check", "stock", "charge", "pack", "ship"};
    const unsigned per_file = 10000;
    std::uint32_t rank = 0;
    std::int64_t written = 0;
    for (unsigned order = 0; written < (512ll << 20); ++order) {
        std::unique_ptr<Jotwell::LogFile> lf(new Jotwell::LogFileLog(names));
        for (unsigned in_file = 0; in_file < per_file;) {
            // One order: a root, steps in it with a few records each.
            const std::string id = "o-" + std::to_string(order) + "-" + std::to_string(in_file);
            const std::string root = workflows[order % 3];
            d->root = d->callee = Position(SubFields(root), SubFields(id));
            d->caller = Position();
            d->user = SubFields("user" + std::to_string(in_file % 50));
            d->major_depth = 0;
            ++d->major_tick;
            const auto one = [&](int level, int severity, Jotwell::Logger::Tag tag, const std::string& text) {
                ++rank;
                ++in_file;
                const Jotwell::Importance imp = {level, severity, rank % 4 ? nullptr : "src\\orders\\ledger.cpp",
                                                 static_cast<std::int32_t>(100 + rank % 400)};
                const Jotwell::Logger l = Jotwell::LoggerAccess::make_value(imp, tag, c, d);
                if (std::ostream* s = lf->begin_message(l, rank)) *s << text;
                lf->end_message(l, rank);
                clock.advance(step);
            };
            one(4, 0, Jotwell::Logger::Open, root + "#" + id);
            for (unsigned k = 0; k < 4; ++k) {
                const std::string name = steps[(order + k) % 5];
                d->caller = d->callee;
                d->callee = Position(SubFields(name), SubFields(id));
                ++d->major_depth;
                d->developer = SubFields("dev" + std::to_string(k));
                one(3, 0, Jotwell::Logger::Open, name + "#" + id);
                for (unsigned m = 0; m < 4; ++m) {
                    const unsigned n = rank % 97;
                    std::string text = words.substr(0, 16 + rank % 60);
                    if (n == 5) text += "\n  at ledger.cpp:118\n  at orders.cpp:42";
                    if (n == 7) text += " \"quoted\"\tand caf\xC3\xA9";
                    one(static_cast<int>(rank % 3), n == 3 ? 2 : n % 13 == 1 ? 1 : 0, Jotwell::Logger::Plain, text);
                }
                one(3, 0, Jotwell::Logger::Close, "done: 0.0" + std::to_string(rank % 90 + 10));
                d->developer = SubFields();
                d->callee = d->caller;
                --d->major_depth;
            }
            one(4, 0, Jotwell::Logger::Close, "done: 0." + std::to_string(rank % 900 + 100));
        }
        lf.reset();
        written = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            written += static_cast<std::int64_t>(e.file_size());
    }
    SimpleTime::replace_clock(was);
    std::ofstream(dir / "complete") << written << "\n";
}

const DaySeries& day_series()
{
    static DaySeries day;
    if (!day.files.empty()) return day;
    day.dir = std::filesystem::path(JOTWELL_BENCH_DATA) / "day";
    if (!std::filesystem::exists(day.dir / "complete")) {
        std::cerr << "writing a day of logs into " << day.dir << " (once)\n";
        write_day(day.dir);
    }
    std::vector<std::pair<std::int64_t, std::string>> named;
    for (const auto& e : std::filesystem::directory_iterator(day.dir)) {
        JotwellLog::LogFileName n;
        if (!JotwellLog::LogFileName::parse(e.path().filename().string(), n)) continue;
        named.emplace_back(n.time_ms, e.path().string());
        day.bytes += static_cast<std::int64_t>(e.file_size());
    }
    std::sort(named.begin(), named.end());
    for (const auto& f : named) day.files.push_back(f.second);
    day.first_ms = named.front().first;
    day.last_ms = named.back().first;
    return day;
}

std::string iso_ms(std::int64_t ms)
{
    const std::time_t s = static_cast<std::time_t>(ms / 1000);
    std::tm t;
    gmtime_r(&s, &t);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// The CPU seconds (user and system) of the last child run waited for.
double child_cpu_s = 0;

// Runs argv with its standard output to out (and its input from in when
// given); the child's peak resident set size in MB, or -1 when it failed.
double run(const std::vector<std::string>& argv, const std::string& out = "/dev/null", const std::string& in = "",
           const std::vector<std::string>& env_more = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!in.empty()) posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text(env_more);
    for (char** e = environ; *e; ++e) env_text.push_back(*e);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(&e[0]);
    env.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    child_cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// One command over the day per iteration; MB/s of its input (bytes), from
// the wall clock. On a loaded machine the wall clock shows the share of a
// core the command got: cpu_MB_per_s (MB per second of its own CPU time)
// tells what one core of its own would give.
// grep writes nothing to the null device, and stops at a file's first
// match there: its output goes to a file.
void day_run(benchmark::State& state, const std::vector<std::string>& argv, std::int64_t bytes,
             const std::vector<std::string>& env = {})
{
    double rss = 0, cpu = 0;
    const std::string out = argv[0] == "grep" ? (day_series().dir.parent_path() / "grep.out").string() : "/dev/null";
    for (auto _ : state) {
        const double got = run(argv, out, "", env);
        if (got < 0) {
            state.SkipWithError(("failed: " + argv[0] + " " + argv[1]).c_str());
            return;
        }
        rss = std::max(rss, got);
        cpu += child_cpu_s;
    }
    state.SetBytesProcessed(bytes * static_cast<std::int64_t>(state.iterations()));
    state.counters["input_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["max_rss_MB"] = rss;
    if (cpu > 0)
        state.counters["cpu_MB_per_s"] =
            static_cast<double>(bytes) / (1 << 20) * static_cast<double>(state.iterations()) / cpu;
}

// jotwell-log over the whole day with the given options; the same with
// the program JOTWELL_LOG_BEFORE names too, when it is set (an earlier
// build, measured in the same run).
void register_day_reader(const std::string& name, std::vector<std::string> options)
{
    std::vector<std::pair<std::string, std::string>> programs = {{"", JOTWELL_LOG_PROGRAM}};
    if (const char* before = std::getenv("JOTWELL_LOG_BEFORE")) programs.emplace_back(" (before)", before);
    for (const auto& [tag, program] : programs) {
        benchmark::RegisterBenchmark(
            ("BM_Day/jotwell-log " + name + tag).c_str(),
            [options, program = program](benchmark::State& state) {
                const DaySeries& day = day_series();
                std::vector<std::string> argv = {program};
                for (const std::string& o : options) {
                    if (o == "WINDOW") {
                        // One second in the middle of the day.
                        const std::int64_t mid = (day.first_ms + day.last_ms) / 2;
                        argv.insert(argv.end(), {"--since", iso_ms(mid), "--until", iso_ms(mid + 999)});
                    } else {
                        argv.push_back(o);
                    }
                }
                argv.insert(argv.end(), day.files.begin(), day.files.end());
                day_run(state, argv, day.bytes);
            })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void register_day()
{
    register_day_reader("text", {});
    register_day_reader("jsonl", {"--format", "jsonl"});
    register_day_reader("jsonl --all-fields", {"--format", "jsonl", "--all-fields"});
    register_day_reader("tsv", {"--format", "tsv"});
    register_day_reader("trace", {"--format", "trace"});
    register_day_reader("--summary", {"--summary"});
    register_day_reader("--check", {"--check"});
    register_day_reader("--severity E", {"--severity", "E"});
    register_day_reader("--severity E jsonl", {"--severity", "E", "--format", "jsonl"});
    register_day_reader("--min-level XL", {"--min-level", "XL"});
    register_day_reader("--tid 1", {"--tid", "1"});
    register_day_reader("--root-id o-100-4992", {"--root-id", "o-100-4992"});
    register_day_reader("1 s window", {"WINDOW"});
    // The references: grep for the error records, in a UTF-8 locale and in
    // the C locale with -E.
    benchmark::RegisterBenchmark("BM_Day/LC_ALL=C.UTF-8 grep '|E|'",
                                 [](benchmark::State& state) {
                                     const DaySeries& day = day_series();
                                     std::vector<std::string> argv = {"grep", "-h", "|E|"};
                                     argv.insert(argv.end(), day.files.begin(), day.files.end());
                                     day_run(state, argv, day.bytes, {"LC_ALL=C.UTF-8"});
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Day/LC_ALL=C grep -E '\\|E\\|'",
                                 [](benchmark::State& state) {
                                     const DaySeries& day = day_series();
                                     std::vector<std::string> argv = {"grep", "-h", "-E", "\\|E\\|"};
                                     argv.insert(argv.end(), day.files.begin(), day.files.end());
                                     day_run(state, argv, day.bytes, {"LC_ALL=C"});
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // jq over the JSON Lines of the day's first 10 files (jq is slow: the
    // whole day would take minutes); MB/s of its own input.
    benchmark::RegisterBenchmark(
        "BM_Day/jq -c . (first 10 files' JSON Lines)",
        [](benchmark::State& state) {
            const DaySeries& day = day_series();
            const std::string jsonl = (day.dir.parent_path() / "day-first-10.jsonl").string();
            std::vector<std::string> make = {JOTWELL_LOG_PROGRAM, "--format", "jsonl"};
            make.insert(make.end(), day.files.begin(), day.files.begin() + std::min<std::size_t>(10, day.files.size()));
            if (run(make, jsonl) < 0) {
                state.SkipWithError("cannot make the JSON Lines");
                return;
            }
            day_run(state, {"jq", "-c", ".", jsonl}, static_cast<std::int64_t>(std::filesystem::file_size(jsonl)));
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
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

int main(int argc, char** argv)
{
    register_day();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
