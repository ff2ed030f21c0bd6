// Follower: a thread per input, a lock in front of the sink, the
// directory looked over at every pause for new series, and a followed
// name looked at whenever its file has nothing more to give.
#include "follower.h"

#include "input_stream.h"
#include "log_reader.h"

#include "kitbase/native/os.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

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

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(InputStream::pause_ms)); }

// Waits for a change in a directory, or a pause where the host tells of
// none. The watch is taken at the first wait.
class DirectoryWait {
public:
    explicit DirectoryWait(std::string dir) : dir_(std::move(dir)) {}
    ~DirectoryWait() { Os::unwatch_directory(watch_); }
    DirectoryWait(const DirectoryWait&) = delete;
    DirectoryWait& operator=(const DirectoryWait&) = delete;

    void wait()
    {
        if (!asked_) {
            asked_ = true;
            watch_ = Os::watch_directory(dir_);
        }
        if (watch_ >= 0)
            Os::wait_for_change(watch_, InputStream::quiet_ms);
        else
            pause();
    }

private:
    std::string dir_;
    bool asked_ = false;
    std::intptr_t watch_ = -1;
};

bool same_file(const Os::FileStatus& a, const Os::FileStatus& b) { return a.volume == b.volume && a.index == b.index; }

} // namespace

void Follower::follow_file(RecordSink& sink, const std::string& path)
{
    LogReader reader(sink, diagnostics_);
    FollowHooks hooks;
    hooks.stopped = [] { return stopping(); };
    if (path == "-") {
        reader.read(path, &hooks);
        return;
    }

    // The file first read is the operator's choice; a file put at its name
    // later is followed only when it is a regular file of the same owner,
    // the reader's own or root's.
    bool first_read = false;
    std::int64_t first_owner = -1;
    std::set<std::pair<std::uint64_t, std::uint64_t>> reported; // not to be followed
    const auto may_follow = [&](const Os::FileStatus& file) {
        if (!first_read) return true;
        std::string why;
        if (file.kind != Os::FileStatus::Kind::regular)
            why = "is not a regular file";
        else if (!LogFolder::owner_fits(first_owner, file.owner))
            why = "is owned by " + LogFolder::user_text(file.owner) + ", but the file followed first by " +
                  LogFolder::user_text(first_owner);
        else
            return true;
        if (reported.emplace(file.volume, file.index).second)
            diagnostics_.warning(path, 0, "the file now at this name " + why + "; not followed");
        return false;
    };

    enum class Ended { at_its_end, cut_short, replaced, refused };
    Ended ended = Ended::at_its_end;
    bool gone_noted = false;
    hooks.cut_short = [&](const InputStream& in) {
        Os::FileStatus now;
        if (!in.status_now(now) || now.size >= in.offset()) return false;
        ended = Ended::cut_short;
        return true;
    };
    hooks.moved_on = [&](const InputStream& in) {
        Os::FileStatus named;
        bool missing = false;
        if (!Os::path_status(path, true, named, missing)) {
            // Renamed away or deleted: its writer may still add to it.
            if (missing && !gone_noted)
                diagnostics_.warning(path, 0, "gone from its name; reading on until another file has the name");
            gone_noted = gone_noted || missing;
            return false;
        }
        if (same_file(named, in.status()) || !may_follow(named)) return false;
        ended = Ended::replaced;
        return true;
    };
    reader.admit_with([&](const std::string&, const Os::FileStatus& opened) {
        if (!may_follow(opened)) {
            ended = Ended::refused;
            return false;
        }
        if (!first_read) first_owner = opened.owner;
        first_read = true;
        return true;
    });

    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    DirectoryWait wait(parent.empty() ? std::string(".") : parent.string());
    bool missing_noted = false;
    while (!stopping()) {
        Os::FileStatus named;
        bool missing = false;
        if (!Os::path_status(path, true, named, missing) && missing) {
            if (!missing_noted) diagnostics_.warning(path, 0, "not there; waiting for it to appear");
            missing_noted = true;
            wait.wait();
            continue;
        }
        missing_noted = gone_noted = false;
        ended = Ended::at_its_end;
        reader.read(path, &hooks);
        switch (ended) {
        case Ended::at_its_end: return; // a pipe's end, the stop, or an error reported
        case Ended::cut_short: diagnostics_.warning(path, 0, "cut short; reading it again from its start"); break;
        case Ended::replaced:
            diagnostics_.warning(path, 0, "another file has this name now; reading it from its start");
            break;
        case Ended::refused: wait.wait(); break;
        }
    }
}

void Follower::follow_series(RecordSink& sink, LogFolder& folder, const std::string& key)
{
    LogReader reader(sink, diagnostics_);
    reader.admit_with(
        [&folder](const std::string& path, const Os::FileStatus& opened) { return folder.admits(path, opened); });
    // Files are told apart by name; one whose name has left the folder is
    // forgotten, since the library never makes the same name twice.
    std::set<std::string> done;
    std::string at, next;
    // The earliest file of the series not read yet, into next.
    const auto unread = [&] {
        LogFolder::Series all;
        std::string error;
        if (!folder.list(all, error)) return false;
        const auto found = all.find(key);
        if (found == all.end()) return false;
        std::set<std::string> present;
        for (const LogFolder::File& f : found->second) present.insert(f.path);
        for (auto it = done.begin(); it != done.end();) it = present.count(*it) ? std::next(it) : done.erase(it);
        for (const LogFolder::File& f : found->second)
            if (f.path != at && !done.count(f.path)) {
                next = f.path;
                return true;
            }
        return false;
    };
    FollowHooks hooks;
    hooks.stopped = [] { return stopping(); };
    hooks.moved_on = [&](const InputStream&) { return unread(); };
    for (;;) {
        while (next.empty() && !stopping() && !unread()) pause();
        if (stopping()) return;
        at = std::move(next);
        next.clear();
        done.insert(at);
        // A file that ends early (unreadable, malformed) is left for the
        // next one to come.
        reader.read(at, &hooks);
    }
}

void Follower::run(const std::vector<std::string>& files, const std::vector<LogFolder*>& folders)
{
    LockedSink sink(sink_);
    std::vector<std::thread> threads;
    for (const std::string& file : files) threads.emplace_back([this, &sink, file] { follow_file(sink, file); });
    if (!folders.empty()) {
        std::vector<std::set<std::string>> known(folders.size());
        // One folder is waited on for a change; several are looked at again
        // every pause.
        const std::intptr_t watch = folders.size() == 1 ? Os::watch_directory(folders[0]->dir()) : -1;
        for (;;) {
            for (std::size_t f = 0; f < folders.size(); ++f) {
                LogFolder* folder = folders[f];
                LogFolder::Series all;
                std::string error;
                if (folder->list(all, error))
                    for (const auto& series : all)
                        if (known[f].insert(series.first).second)
                            threads.emplace_back(
                                [this, &sink, folder, key = series.first] { follow_series(sink, *folder, key); });
            }
            if (stopping()) break;
            if (watch >= 0)
                Os::wait_for_change(watch, InputStream::quiet_ms);
            else
                pause();
        }
        if (watch >= 0) Os::unwatch_directory(watch);
    }
    for (std::thread& t : threads) t.join();
}

} // namespace JotwellLog
