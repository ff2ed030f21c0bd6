// CommandLine: jotwell-log's options. Scripts are written against them,
// so names and meanings stay as they are.
#pragma once

#include "record_filter.h"
#include "timeline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace JotwellLog {

enum class OutputFormat { text, jsonl, trace, tsv, speedscope, html };

// Whether the text output shows control characters escaped: when it goes
// to a terminal, or always, or never.
enum class Escape { on_terminal, always, never };

// Whether the text output colours records by severity: on a terminal
// unless NO_COLOR is set, or always, or never.
enum class Color { on_terminal, always, never };

struct Options {
    static constexpr std::uint64_t all_lines = UINT64_MAX;

    std::vector<std::string> files; // in the order given; "-" is standard input
    std::vector<std::string> dirs;  // a service's rotated files in each, or every service's without name
    std::string name;
    // The last records to show (all_lines: every one); with follow, where
    // it starts. Not set: every record, or with follow the last 10 unless
    // --since is given.
    std::optional<std::uint64_t> lines;
    OutputFormat format = OutputFormat::text;
    Escape escape = Escape::on_terminal;
    Color color = Color::on_terminal;
    bool local_time = false; // the text output's times in the local time zone
    bool check = false;
    bool summary = false;             // counts and scope times in place of the records
    bool all_fields = false;          // jsonl: every key on every line
    bool follow = false;              // read on as the inputs grow, until interrupted
    TrackBy tracks = TrackBy::thread; // the timelines' tracks
    unsigned top = 20;                // the roots listed: html's slowest, the summary's with errors
    bool help = false;
    bool version = false;
    FilterSettings filter;
};

class CommandLine {
public:
    // Reads argv into options. False, with error saying why, on a usage
    // error (unknown option, missing or bad value, no input, --check with
    // an output format or a filter). now_ms (UTC) is what relative times
    // of --since and --until count back from, and what today is; with
    // --local their dates and times of day are read in the local time
    // zone (TZ).
    static bool parse(int argc, const char* const* argv, Options& options, std::string& error, std::int64_t now_ms = 0);

    static const char* help_text();
    // "jotwell-log VERSION", a line.
    static const char* version_text();
};

} // namespace JotwellLog
