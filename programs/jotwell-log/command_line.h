// CommandLine: jotwell-log's options. Scripts are written against them,
// so names and meanings stay as they are.
#pragma once

#include "record_filter.h"

#include <string>
#include <vector>

namespace JotwellLog {

enum class OutputFormat { text, jsonl, trace };

// Whether the text output shows control characters escaped: when it goes
// to a terminal, or always, or never.
enum class Escape { on_terminal, always, never };

struct Options {
    std::vector<std::string> files; // in the order given; "-" is standard input
    std::string dir;                // with name: a service's rotated files
    std::string name;
    OutputFormat format = OutputFormat::text;
    Escape escape = Escape::on_terminal;
    bool check = false;
    bool follow = false; // read on as the inputs grow, until interrupted
    bool help = false;
    FilterSettings filter;
};

class CommandLine {
public:
    // Reads argv into options. False, with error saying why, on a usage
    // error (unknown option, missing or bad value, no input, --check with
    // an output format or a filter).
    static bool parse(int argc, const char* const* argv, Options& options, std::string& error);

    static const char* help_text();
};

} // namespace JotwellLog
