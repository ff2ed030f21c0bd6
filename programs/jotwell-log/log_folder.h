// LogFolder: one service's log files in a folder that other users may
// write to as well (a shared /var/log/app, a world-writable /tmp), by
// series: the rotated files of one process.
//
// Only what the service can have written is taken: a regular file (a
// FIFO would hold the reader for ever, a link leads elsewhere, a device
// never ends) owned by the user who owns the first file of its series, by
// the reader's own user or by root. Anyone may make a file under the
// service's name; it is left out, with one warning per file, and never
// becomes part of a series. The owner of a series is taken from its first
// file the first time the series is seen, so a file that turns up later
// cannot take it over.
#pragma once

#include "diagnostics.h"

#include "kitbase/native/os.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace JotwellLog {

class LogFolder {
public:
    struct File {
        std::int64_t time_ms = 0; // the time in its name
        std::string path;
    };
    // The series' files in the order of the times in their names, by a key
    // of the series' own (the writer's name and process id, and the
    // extension).
    using Series = std::map<std::string, std::vector<File>>;

    // diagnostics outlives the folder. service empty: every service's files.
    LogFolder(std::string dir, std::string service, Diagnostics& diagnostics);

    const std::string& dir() const { return dir_; }

    // The series in the folder now, each file vetted; with in_order, also
    // every file taken in the order of the times in their names (then
    // process id and name), as LogFileName::find orders them. False, with
    // error set, when the folder cannot be listed. Thread-safe.
    bool list(Series& series, std::string& error, std::vector<std::string>* in_order = nullptr);

    // Whether the file opened at path is the one the folder listed and
    // took: one put in its place since is refused, and reported. A path
    // the folder did not list passes. Thread-safe.
    bool admits(const std::string& path, const Kitbase::Native::Os::FileStatus& opened);

    // Whether a file owned by owner may stand beside one owned by first:
    // the same user, the reader's own or root.
    static bool owner_fits(std::int64_t first, std::int64_t owner);
    // A user as messages name one: "nobody (65534)", or "user 1234".
    static std::string user_text(std::int64_t user);

private:
    // A file as first seen under its name.
    struct Seen {
        Kitbase::Native::Os::FileStatus status;
        bool known = false; // its status could be read
        bool taken = false;
    };

    void report(const std::string& path, const std::string& why);

    const std::string dir_, service_;
    Diagnostics& diagnostics_;
    std::mutex lock_;
    std::map<std::string, Seen> seen_;           // by path, while the name is there
    std::map<std::string, std::int64_t> owners_; // by series key
    std::set<std::string> reported_;             // paths warned about, while the name is there
};

} // namespace JotwellLog
