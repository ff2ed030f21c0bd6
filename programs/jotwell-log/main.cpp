// jotwell-log: the operators' log reader. Reads a service's text and XML
// logs, filters their records and writes them as text, JSON Lines, a
// trace viewer's timeline or a web page, or checks them for lost records.
#include "command_line.h"
#include "diagnostics.h"
#include "follower.h"
#include "html_page.h"
#include "json_lines_writer.h"
#include "last_records.h"
#include "log_check.h"
#include "log_folder.h"
#include "log_reader.h"
#include "output_buffer.h"
#include "record_filter.h"
#include "span_tracker.h"
#include "speedscope_writer.h"
#include "summary.h"
#include "text_record_writer.h"
#include "trace_event_writer.h"
#include "tsv_writer.h"

#include "kitbase/native/os.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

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
    // A folder may be one others write to as well: only the files its
    // series can have been written by are read.
    std::vector<std::unique_ptr<LogFolder>> folders;
    for (const std::string& dir : options.dirs) {
        folders.emplace_back(new LogFolder(dir, options.name, diagnostics));
        std::string error;
        LogFolder::Series series;
        std::vector<std::string> listed;
        if (!folders.back()->list(series, error, &listed)) {
            diagnostics.error(dir, 0, "cannot list the directory: " + error);
            return 1;
        }
        // A followed service may start writing later.
        if (listed.empty() && !options.follow) {
            diagnostics.error(dir, 0,
                              options.name.empty() ? std::string("no log files here")
                                                   : "no log files of service '" + options.name + "' here");
            return 1;
        }
        inputs.insert(inputs.end(), listed.begin(), listed.end());
    }
    const auto admits = [&folders](const std::string& path, const Kitbase::Native::Os::FileStatus& opened) {
        for (const auto& folder : folders)
            if (!folder->admits(path, opened)) return false;
        return true;
    };
    // What is there of the inputs a follow starts with (standard input is
    // read from its start).
    std::vector<std::string> present = inputs;
    for (const std::string& file : options.files)
        if (file != "-") present.push_back(file);
    if (!options.follow) inputs.insert(inputs.end(), options.files.begin(), options.files.end());

    OutputBuffer out(stdout);
    std::unique_ptr<RecordSink> writer;
    std::unique_ptr<LogCheck> check;
    HtmlPage* page = nullptr; // owned by writer
    if (options.check)
        check.reset(new LogCheck(std::cout));
    else if (options.summary)
        writer.reset(
            new Summary(std::cout, options.top,
                        options.format == OutputFormat::jsonl ? Summary::Format::jsonl : Summary::Format::text));
    else if (options.format == OutputFormat::jsonl)
        writer.reset(new JsonLinesWriter(out, options.all_fields));
    else if (options.format == OutputFormat::tsv)
        writer.reset(new TsvWriter(out));
    else if (options.format == OutputFormat::trace)
        writer.reset(new TraceEventWriter(out, options.tracks));
    else if (options.format == OutputFormat::speedscope)
        writer.reset(new SpeedscopeWriter(out, options.tracks));
    else if (options.format == OutputFormat::html)
        writer.reset(page = new HtmlPage(out, options.top));
    else {
        std::string no_color, term;
        const bool terminal = Kitbase::Native::Os::is_terminal(stdout);
        // A terminal that says it is dumb shows escape sequences as text.
        const bool dumb = Kitbase::Native::Os::get_environment("TERM", term) && term == "dumb";
        writer.reset(new TextRecordWriter(
            out, options.escape == Escape::always || (options.escape == Escape::on_terminal && terminal),
            options.color == Color::always ||
                (options.color == Color::on_terminal && terminal && !dumb &&
                 !(Kitbase::Native::Os::get_environment("NO_COLOR", no_color) && !no_color.empty())),
            options.local_time));
    }
    RecordSink& output = check ? static_cast<RecordSink&>(*check) : *writer;
    // The last records: held back to the end of a read; a follow leaves
    // out what comes before them in what is there when it starts.
    const std::uint64_t last = options.lines                                ? *options.lines
                               : options.follow && !options.filter.since_ms ? 10
                                                                            : Options::all_lines;
    const bool trim = last != Options::all_lines;
    const bool with_spans =
        options.summary || options.filter.min_elapsed_s ||
        (!options.check && (options.format == OutputFormat::jsonl || options.format == OutputFormat::tsv ||
                            options.format == OutputFormat::html));
    std::map<std::string, std::uint64_t> before_last;
    if (trim && options.follow) {
        // A first read of what is there, as the follow will read it.
        LastRecordsCount counted(last);
        RecordFilter filter(options.filter, counted);
        RecordSink& filtered = options.filter.any() ? static_cast<RecordSink&>(filter) : counted;
        SpanTracker spans(filtered);
        std::ostringstream quiet; // the follow reports what is amiss
        Diagnostics unsaid(quiet);
        LogReader reader(with_spans ? static_cast<RecordSink&>(spans) : filtered, unsaid);
        reader.admit_with(admits);
        reader.merge(present);
        before_last = counted.before_last();
    }
    LastRecords held(last, output);
    SkipFirst skipped(before_last, output);
    RecordSink& target = !trim ? output : options.follow ? static_cast<RecordSink&>(skipped) : held;
    RecordFilter filter(options.filter, target);
    RecordSink& filtered = options.filter.any() ? static_cast<RecordSink&>(filter) : target;
    // Span ids come before the filter, so that they do not depend on it.
    SpanTracker spans(filtered);
    RecordSink& sink = with_spans ? static_cast<RecordSink&>(spans) : filtered;

    if (options.follow) {
        // Interrupted is how a follow ends: what was read is written out.
        // Each input's records are written as they come, not merged by
        // time: a merge would wait for the quietest input.
        std::signal(SIGINT, stop_following);
        std::signal(SIGTERM, stop_following);
        std::vector<LogFolder*> followed;
        for (const auto& folder : folders) followed.push_back(folder.get());
        Follower(sink, diagnostics).run(options.files, followed);
    } else {
        // The page's header says what --check finds: the inputs read once
        // before, under the same owner rules.
        if (page) page->read_for_check(inputs, admits);
        LogReader reader(sink, diagnostics);
        // Without span ids in between, the filter is the sink's first step.
        if (!with_spans && !check && options.filter.any()) reader.leave_out(&filter);
        reader.admit_with(admits);
        if (!check) reader.window(options.filter.since_ms, options.filter.until_ms, !with_spans);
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
    if (options.filter.any())
        for (const std::string& option : filter.unseen())
            diagnostics.warning(
                "(inputs)", 0,
                option + " matched nothing: no record read shows " +
                    (option == "--min-elapsed" ? std::string("an elapsed time") : std::string("a workflow root")) +
                    " (the logs' display mask may leave it out)");
    if (out.failed() || !std::cout) {
        diagnostics.error("(standard output)", 0, "cannot write the output");
        return 1;
    }
    if (check && check->problems()) return 1;
    return diagnostics.errors() ? 1 : 0;
}
