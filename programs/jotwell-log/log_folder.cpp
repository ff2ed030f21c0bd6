// LogFolder: the listing by name, each new name looked at once (without
// following a link), and the series' owners.
#include "log_folder.h"

#include "log_file_name.h"

#include <filesystem>
#include <utility>

namespace JotwellLog {

namespace Os = Kitbase::Native::Os;

namespace {

const char* kind_text(Os::FileStatus::Kind kind)
{
    // Only non-regular kinds reach here, so anything not a directory, FIFO or link is called a
    // device.
    switch (kind) {
    case Os::FileStatus::Kind::directory: return "a directory";
    case Os::FileStatus::Kind::pipe: return "a FIFO";
    case Os::FileStatus::Kind::link: return "a symbolic link";
    default: return "a device";
    }
}

} // namespace

bool LogFolder::owner_fits(std::int64_t first, std::int64_t owner)
{
    return owner == first || owner == Os::effective_user() || owner == 0;
}

std::string LogFolder::user_text(std::int64_t user)
{
    const std::string name = Os::user_name(user);
    // Without a name for the user, the id alone is shown.
    return name.empty() ? "user " + std::to_string(user) : name + " (" + std::to_string(user) + ")";
}

LogFolder::LogFolder(std::string dir, std::string service, Diagnostics& diagnostics)
    : dir_(std::move(dir)), service_(std::move(service)), diagnostics_(diagnostics)
{
}

void LogFolder::report(const std::string& path, const std::string& why)
{
    if (reported_.insert(path).second) diagnostics_.warning(path, 0, why);
}

bool LogFolder::list(Series& series, std::string& error, std::vector<std::string>* in_order)
{
    std::vector<std::string> paths;
    // The folder is listed before the lock is taken; only the bookkeeping below is guarded.
    if (!LogFileName::find(dir_, service_, paths, error)) return false;
    const std::lock_guard<std::mutex> hold(lock_);
    // Names gone from the folder are forgotten: a file made under one
    // later is another file.
    const std::set<std::string> present(paths.begin(), paths.end());
    for (auto it = seen_.begin(); it != seen_.end();) it = present.count(it->first) ? std::next(it) : seen_.erase(it);
    for (auto it = reported_.begin(); it != reported_.end();)
        it = present.count(*it) ? std::next(it) : reported_.erase(it);

    series.clear();
    if (in_order) in_order->clear();
    for (const std::string& path : paths) {
        LogFileName n;
        if (!LogFileName::parse(std::filesystem::path(path).filename().string(), n)) continue;
        // Base, pid and extension: a process's .log and .xml files are separate series.
        const std::string key = n.base + "_" + std::to_string(n.pid) + "." + n.ext;
        Seen& seen = seen_[path];
        // A file is vetted once, when its name is first seen; later listings reuse the verdict.
        if (!seen.known) {
            bool missing = false;
            seen.known = Os::path_status(path, false, seen.status, missing);
            // known stays false, so the next listing looks at the file again.
            if (!seen.known) continue; // gone already, or not to be looked at now
            // taken turns true only once both checks pass; a file left out stays out while its
            // name is there.
            seen.taken = false;
            if (seen.status.kind != Os::FileStatus::Kind::regular) {
                report(path, std::string("left out: ") + kind_text(seen.status.kind) + ", not a regular file");
                continue;
            }
            // The first file of a series names its owner for good.
            const std::int64_t owner = owners_.emplace(key, seen.status.owner).first->second;
            const std::int64_t by = seen.status.owner;
            if (!owner_fits(owner, by)) {
                report(path, "left out: owned by " + user_text(by) + ", but the first file of its series by " +
                                 user_text(owner));
                continue;
            }
            seen.taken = true;
        }
        if (!seen.taken) continue;
        // Files go in the order of paths, that is by the times in their names.
        series[key].push_back(File{n.time_ms, path});
        if (in_order) in_order->push_back(path);
    }
    return true;
}

bool LogFolder::admits(const std::string& path, const Os::FileStatus& opened)
{
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = seen_.find(path);
    if (found == seen_.end()) return true;
    const Seen& seen = found->second;
    // Volume and index tell the listed file apart from another put under its name; a file not
    // taken is refused here too.
    if (seen.taken && seen.status.volume == opened.volume && seen.status.index == opened.index) return true;
    report(path, "left out: another file was put in its place after the folder was listed");
    return false;
}

} // namespace JotwellLog
