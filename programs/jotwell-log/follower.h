// Follower: reads inputs as their writers add to them, until stopped.
// Each input is read on a thread of its own, so that one waiting for its
// writer holds up no other; their records reach the sink one whole record
// at a time, each input's in its order.
//
// A file is followed by its name, as tail -F follows one: when the file
// is cut short (truncated, or written anew shorter), the name leads to
// another file (renamed away and made anew, deleted and made again,
// replaced), or it is not there yet, a warning says so and the file at
// the name is read from its start once there is one. A file put there by
// another user than the first file's, its reader's or root, or one that
// is not a regular file, is not followed.
//
// A series (one service's files from one process, rotated) is one input
// for this: at the end of its file it waits, and goes on once the library
// starts the next file, whether the file before is kept or deleted under
// it. Every file of the series is read once, the earliest named first,
// one that turns up late with an earlier name included. The series of the
// service that appear in the directory later are picked up as they
// appear. The directory's files are taken as LogFolder takes them: a file
// of another owner never joins a series.
//
// Where the host tells of changes to a directory, a quiet input waits for
// one (or a second); elsewhere it looks again every pause.
#pragma once

#include "diagnostics.h"
#include "log_folder.h"
#include "record_sink.h"

#include <atomic>
#include <string>
#include <vector>

namespace JotwellLog {

class Follower {
public:
    // sink and diagnostics outlive the follower; sink is called under a
    // lock of the follower's, never from two threads at once.
    Follower(RecordSink& sink, Diagnostics& diagnostics) : sink_(sink), diagnostics_(diagnostics) {}

    // Follows files ("-" is standard input, read to its end) and every
    // series in each of folders (they outlive the run). Returns
    // once stop() was called and every input has ended; the sink is not
    // finished.
    void run(const std::vector<std::string>& files, const std::vector<LogFolder*>& folders);

    // Ends every follower's run within a pause. Safe in a signal handler.
    static void stop() { stopping_.store(true); }
    static bool stopping() { return stopping_.load(); }

private:
    void follow_file(RecordSink& sink, const std::string& path);
    void follow_series(RecordSink& sink, LogFolder& folder, const std::string& key);

    static_assert(std::atomic<bool>::is_always_lock_free, "stop() is called from signal handlers");
    static std::atomic<bool> stopping_;

    RecordSink& sink_;
    Diagnostics& diagnostics_;
};

} // namespace JotwellLog
