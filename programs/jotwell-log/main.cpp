// jotwell-log: the operators' log reader. Reads a service's text and XML
// logs, filters their records and writes them as text, JSON Lines or a
// trace viewer's timeline, or checks them for lost records.
#include "command_line.h"
#include "diagnostics.h"
#include "follower.h"
#include "json_lines_writer.h"
#include "log_check.h"
#include "log_folder.h"
#include "log_reader.h"
#include "output_buffer.h"
#include "record_filter.h"
#include "span_tracker.h"
#include "summary.h"
#include "text_record_writer.h"
#include "trace_event_writer.h"
#include "tsv_writer.h"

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
    std::int64_t now_s = 0;
    int now_ms = 0;
    Kitbase::Native::Os::wall_clock(now_s, now_ms);
    if (!CommandLine::parse(argc, argv, options, usage_error, now_s * 1000 + now_ms)) {
        std::cerr << "jotwell-log: " << usage_error << "\n"
                  << "Try 'jotwell-log --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        std::cout << CommandLine::help_text();
        return 0;
    }
    if (options.version) {
        std::cout << CommandLine::version_text();
        return 0;
    }

    Diagnostics diagnostics(std::cerr);
    std::vector<std::string> inputs;
    // The folder may be one others write to as well: only the files its
    // series can have been written by are read.
    LogFolder folder(options.dir, options.name, diagnostics);
    if (!options.dir.empty()) {
        std::string error;
        LogFolder::Series series;
        if (!folder.list(series, error, &inputs)) {
            diagnostics.error(options.dir, 0, "cannot list the directory: " + error);
            return 1;
        }
        // A followed service may start writing later.
        if (inputs.empty() && !options.follow) {
            diagnostics.error(options.dir, 0,
                              options.name.empty() ? std::string("no log files here")
                                                   : "no log files of service '" + options.name + "' here");
            return 1;
        }
    }
    if (!options.follow) inputs.insert(inputs.end(), options.files.begin(), options.files.end());

    OutputBuffer out(stdout);
    std::unique_ptr<RecordSink> writer;
    std::unique_ptr<LogCheck> check;
    if (options.check)
        check.reset(new LogCheck(std::cout));
    else if (options.summary)
        writer.reset(new Summary(std::cout));
    else if (options.format == OutputFormat::jsonl)
        writer.reset(new JsonLinesWriter(out, options.all_fields));
    else if (options.format == OutputFormat::tsv)
        writer.reset(new TsvWriter(out));
    else if (options.format == OutputFormat::trace)
        writer.reset(new TraceEventWriter(out));
    else {
        std::string no_color;
        const bool terminal = Kitbase::Native::Os::is_terminal(stdout);
        writer.reset(new TextRecordWriter(
            out, options.escape == Escape::always || (options.escape == Escape::on_terminal && terminal),
            options.color == Color::always ||
                (options.color == Color::on_terminal && terminal &&
                 !(Kitbase::Native::Os::get_environment("NO_COLOR", no_color) && !no_color.empty())),
            options.local_time));
    }
    RecordSink& target = check ? static_cast<RecordSink&>(*check) : *writer;
    RecordFilter filter(options.filter, target);
    RecordSink& filtered = options.filter.any() ? static_cast<RecordSink&>(filter) : target;
    // Span ids come before the filter, so that they do not depend on it.
    SpanTracker spans(filtered);
    const bool with_spans =
        options.summary ||
        (!options.check && (options.format == OutputFormat::jsonl || options.format == OutputFormat::tsv));
    RecordSink& sink = with_spans ? static_cast<RecordSink&>(spans) : filtered;

    if (options.follow) {
        // Interrupted is how a follow ends: what was read is written out.
        // Each input's records are written as they come, not merged by
        // time: a merge would wait for the quietest input.
        std::signal(SIGINT, stop_following);
        std::signal(SIGTERM, stop_following);
        Follower(sink, diagnostics).run(options.files, options.dir.empty() ? nullptr : &folder);
    } else {
        LogReader reader(sink, diagnostics);
        // Without span ids in between, the filter is the sink's first step.
        if (!with_spans && !check && options.filter.any()) reader.leave_out(&filter);
        reader.admit_with([&folder](const std::string& path, const Kitbase::Native::Os::FileStatus& opened) {
            return folder.admits(path, opened);
        });
        // The check follows each series' numbering and scopes on its own,
        // file after file; the outputs show one timeline.
        if (check)
            for (const auto& chain : LogReader::series(inputs))
                for (const std::string& input : chain) reader.read(input);
        else
            reader.merge(inputs);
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
