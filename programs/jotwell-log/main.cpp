// jotwell-log: the operators' log reader. Reads a service's text and XML
// logs, filters their records and writes them as text, JSON Lines or a
// trace viewer's timeline, or checks them for lost records.
#include "command_line.h"
#include "diagnostics.h"
#include "follower.h"
#include "json_lines_writer.h"
#include "log_check.h"
#include "log_file_name.h"
#include "log_reader.h"
#include "output_buffer.h"
#include "record_filter.h"
#include "text_record_writer.h"
#include "trace_event_writer.h"

#include "kitbase/native/os.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

using namespace JotwellLog;

namespace {

extern "C" void stop_following(int) { Follower::stop(); }

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string usage_error;
    if (!CommandLine::parse(argc, argv, options, usage_error)) {
        std::cerr << "jotwell-log: " << usage_error << "\n"
                  << "Try 'jotwell-log --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        std::cout << CommandLine::help_text();
        return 0;
    }

    Diagnostics diagnostics(std::cerr);
    std::vector<std::string> inputs;
    if (!options.dir.empty()) {
        std::string error;
        if (!LogFileName::find(options.dir, options.name, inputs, error)) {
            diagnostics.error(options.dir, 0, "cannot list the directory: " + error);
            return 1;
        }
        // A followed service may start writing later.
        if (inputs.empty() && !options.follow) {
            diagnostics.error(options.dir, 0, "no log files of service '" + options.name + "' here");
            return 1;
        }
    }
    if (!options.follow) inputs.insert(inputs.end(), options.files.begin(), options.files.end());

    OutputBuffer out(stdout);
    std::unique_ptr<RecordSink> writer;
    std::unique_ptr<LogCheck> check;
    if (options.check)
        check.reset(new LogCheck(std::cout));
    else if (options.format == OutputFormat::jsonl)
        writer.reset(new JsonLinesWriter(out));
    else if (options.format == OutputFormat::trace)
        writer.reset(new TraceEventWriter(out));
    else
        writer.reset(new TextRecordWriter(
            out, options.escape == Escape::always ||
                     (options.escape == Escape::on_terminal && Kitbase::Native::Os::is_terminal(stdout))));
    RecordSink& target = check ? static_cast<RecordSink&>(*check) : *writer;
    RecordFilter filter(options.filter, target);
    RecordSink& sink = options.filter.any() ? static_cast<RecordSink&>(filter) : target;

    if (options.follow) {
        // Interrupted is how a follow ends: what was read is written out.
        std::signal(SIGINT, stop_following);
        std::signal(SIGTERM, stop_following);
        Follower(sink, diagnostics).run(options.files, options.dir, options.name);
    } else {
        LogReader reader(sink, diagnostics);
        for (const std::string& input : inputs) reader.read(input);
    }
    sink.finish();
    out.flush();
    if (out.failed() || !std::cout) {
        diagnostics.error("(standard output)", 0, "cannot write the output");
        return 1;
    }
    if (check && check->problems()) return 1;
    return diagnostics.errors() ? 1 : 0;
}
