// Follower: reads inputs as their writers add to them, until stopped.
// Each input is read on a thread of its own, so that one waiting for its
// writer holds up no other; their records reach the sink one whole record
// at a time, each input's in its order.
//
// A series (one service's files from one process, rotated) is one input
// for this: at the end of its newest file it waits, and goes on to the
// next file once the library starts one, whether the file before is kept
// or deleted under it. The series of the service that appear in the
// directory later are picked up as they appear.
//
// Where the host tells of changes to a directory, a quiet input waits for
// one (or a second); elsewhere it looks again every pause.
#pragma once

#include "diagnostics.h"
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

    // Follows files ("-" is standard input, read to its end) and, when dir
    // is given, every series of service name in dir. Returns once stop()
    // was called and every input has ended; the sink is not finished.
    void run(const std::vector<std::string>& files, const std::string& dir, const std::string& name);

    // Ends every follower's run within a pause. Safe in a signal handler.
    static void stop() { stopping_.store(true); }
    static bool stopping() { return stopping_.load(); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "stop() is called from signal handlers");
    static std::atomic<bool> stopping_;

    RecordSink& sink_;
    Diagnostics& diagnostics_;
};

} // namespace JotwellLog
