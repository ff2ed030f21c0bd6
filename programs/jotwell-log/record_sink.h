// RecordSink: where readers hand their records, one input after another.
// The outputs, the filter in front of them and the check are sinks.
#pragma once

#include "record.h"

#include <cstdint>
#include <string>

namespace JotwellLog {

enum class LogFormat { text, xml };

// What is known of an input before its records.
struct InputInfo {
    std::string name; // as diagnostics name it
    LogFormat format = LogFormat::text;
    // Inputs of one rotated series (one service in one process) share it;
    // an input whose name does not follow the log file naming has its own.
    std::string series;
    std::string process; // the writing program's name, when known
    std::string service; // what its records carry as their service
};

// What the reader found once an input is read.
struct InputSummary {
    std::uint64_t records = 0;
    bool empty = false; // no bytes at all
    // Cut off while a record was being written: what follows the last whole
    // record (cut_line on) was left out.
    bool cut = false;
    std::uint64_t cut_line = 0;
    // Malformed input made the reader stop before the end.
    bool stopped = false;
    // Lines that start like a record line but are not one (a damaged
    // time stamp, too few '|'): reported and left out, not taken as text.
    std::uint64_t damaged = 0;
    std::uint64_t first_damaged_line = 0;
    // The time of the last record line read, handed out or left out by an
    // early filter (text logs; 0 before the first).
    std::int64_t last_ms = 0;
};

class RecordSink {
public:
    virtual ~RecordSink() {}
    virtual void begin_input(const InputInfo& info) { (void)info; }
    // The record and the strings in it are valid only during the call.
    virtual void record(const Record& r) = 0;
    virtual void end_input(const InputInfo& info, const InputSummary& summary)
    {
        (void)info;
        (void)summary;
    }
    // The input has paused (a pipe or a followed file waiting for its
    // writer): what the sink holds back for a larger write goes out now.
    virtual void idle() {}
    // After the last input.
    virtual void finish() {}
};

} // namespace JotwellLog
