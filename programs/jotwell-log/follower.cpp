// Follower: a thread per input, a lock in front of the sink, and the
// directory looked over at every pause for new files.
#include "follower.h"

#include "input_stream.h"
#include "log_file_name.h"
#include "log_reader.h"

#include "kitbase/native/os.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace JotwellLog {

namespace Os = Kitbase::Native::Os;

std::atomic<bool> Follower::stopping_{false};

namespace {

// The sink behind a lock: the readers of the inputs take turns, a whole
// call at a time.
class LockedSink : public RecordSink {
public:
    explicit LockedSink(RecordSink& next) : next_(next) {}

    void begin_input(const InputInfo& info) override
    {
        const std::lock_guard<std::mutex> hold(lock_);
        next_.begin_input(info);
    }
    void record(const Record& r) override
    {
        const std::lock_guard<std::mutex> hold(lock_);
        next_.record(r);
    }
    void end_input(const InputInfo& info, const InputSummary& summary) override
    {
        const std::lock_guard<std::mutex> hold(lock_);
        next_.end_input(info, summary);
    }
    void idle() override
    {
        const std::lock_guard<std::mutex> hold(lock_);
        next_.idle();
    }

private:
    std::mutex lock_;
    RecordSink& next_;
};

// One file of a series: where it stands among the others.
struct SeriesFile {
    std::int64_t time_ms = 0;
    std::string path;

    bool operator<(const SeriesFile& o) const { return std::tie(time_ms, path) < std::tie(o.time_ms, o.path); }
};

// The files of service in dir by series (the writing process's name with
// the service's, and its process id), each series in the order of the
// time in the names. Empty when dir cannot be listed.
std::map<std::string, std::vector<SeriesFile>> series_in(const std::string& dir, const std::string& service)
{
    std::map<std::string, std::vector<SeriesFile>> out;
    std::vector<std::string> paths;
    std::string error;
    if (!LogFileName::find(dir, service, paths, error)) return out;
    for (const std::string& path : paths) {
        LogFileName n;
        if (!LogFileName::parse(std::filesystem::path(path).filename().string(), n)) continue;
        out[n.base + "_" + std::to_string(n.pid) + "." + n.ext].push_back(SeriesFile{n.time_ms, path});
    }
    return out;
}

// The file of the series after the one at, if there is one yet.
bool next_in_series(const std::string& dir, const std::string& service, const std::string& key, const SeriesFile& at,
                    SeriesFile& next)
{
    const auto all = series_in(dir, service);
    const auto found = all.find(key);
    if (found == all.end()) return false;
    for (const SeriesFile& f : found->second)
        if (at < f) {
            next = f;
            return true;
        }
    return false;
}

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(InputStream::pause_ms)); }

} // namespace

void Follower::run(const std::vector<std::string>& files, const std::string& dir, const std::string& name)
{
    LockedSink sink(sink_);
    FollowHooks plain;
    plain.stopped = [] { return stopping(); };
    std::vector<std::thread> threads;
    for (const std::string& file : files)
        threads.emplace_back([this, &sink, &plain, file] {
            LogReader reader(sink, diagnostics_);
            reader.read(file, &plain);
        });

    // A series is read file after file; a file that ends early (unreadable,
    // malformed) is left for the next one to come.
    const auto follow_series = [this, &sink, &dir, &name](std::string key, SeriesFile first) {
        LogReader reader(sink, diagnostics_);
        SeriesFile at = first, next;
        FollowHooks hooks;
        hooks.stopped = [] { return stopping(); };
        hooks.moved_on = [&] { return next_in_series(dir, name, key, at, next); };
        for (;;) {
            next = SeriesFile();
            reader.read(at.path, &hooks);
            while (next.path.empty() && !stopping() && !next_in_series(dir, name, key, at, next)) pause();
            if (stopping()) return;
            at = next;
        }
    };
    if (!dir.empty()) {
        std::map<std::string, bool> known;
        const std::intptr_t watch = Os::watch_directory(dir);
        for (;;) {
            for (const auto& [key, series] : series_in(dir, name))
                if (!known[key]) {
                    known[key] = true;
                    threads.emplace_back(follow_series, key, series.front());
                }
            if (stopping()) break;
            if (watch >= 0)
                Os::wait_for_change(watch, InputStream::quiet_ms);
            else
                pause();
        }
        Os::unwatch_directory(watch);
    }
    for (std::thread& t : threads) t.join();
}

} // namespace JotwellLog
