// The shared body of the log reader's libFuzzer targets: one input read as
// a log, its records handed at once to every output jotwell-log has (JSON
// Lines, the trace timeline, the text lines escaped as for a terminal, and
// the check). Beyond the sanitizers it checks what the outputs promise for
// any input: every JSON Lines line is a JSON object, the trace is one JSON
// document, and the escaped text is one line per record with no control
// character but tabs.
#pragma once

#include "diagnostics.h"
#include "input_stream.h"
#include "json_escaper.h"
#include "json_lines_writer.h"
#include "log_check.h"
#include "output_buffer.h"
#include "record_sink.h"
#include "span_tracker.h"
#include "summary.h"
#include "text_record_writer.h"
#include "trace_event_writer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace log_reader_fuzz {

inline void check(bool condition)
{
    if (!condition) __builtin_trap();
}

// Hands each record to all its sinks, and counts them.
struct FanOut : JotwellLog::RecordSink {
    void begin_input(const JotwellLog::InputInfo& info) override
    {
        for (auto* s : sinks) s->begin_input(info);
    }
    void record(const JotwellLog::Record& r) override
    {
        ++records;
        for (auto* s : sinks) s->record(r);
    }
    void end_input(const JotwellLog::InputInfo& info, const JotwellLog::InputSummary& summary) override
    {
        for (auto* s : sinks) s->end_input(info, summary);
    }
    void finish() override
    {
        for (auto* s : sinks) s->finish();
    }

    std::vector<JotwellLog::RecordSink*> sinks;
    std::size_t records = 0;
};

// A writer's output, through a real C stream as jotwell-log writes it. One
// file serves every run: each run writes from its start, and only what
// this run wrote is read back.
class Captured {
public:
    Captured() : file_(std::tmpfile()) { check(file_ != nullptr); }
    std::FILE* start()
    {
        std::rewind(file_);
        return file_;
    }
    std::string text()
    {
        std::fflush(file_);
        const long size = std::ftell(file_);
        check(size >= 0);
        std::rewind(file_);
        std::string all(static_cast<std::size_t>(size), '\0');
        check(std::fread(&all[0], 1, all.size(), file_) == all.size());
        return all;
    }

private:
    std::FILE* file_;
};

inline bool is_json(const std::string& text, bool object)
{
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    return !value.is_discarded() && (!object || value.is_object());
}

// Reads data with Reader (TextLogReader or XmlLogReader) into every output
// and checks them.
template <class Reader>
void run(const std::uint8_t* data, std::size_t size, const char* name)
{
    static Captured jsonl_file, trace_file, text_file;
    std::ostringstream report, errors;
    std::size_t records = 0;
    {
        JotwellLog::OutputBuffer jsonl_out(jsonl_file.start()), trace_out(trace_file.start()),
            text_out(text_file.start());
        JotwellLog::JsonLinesWriter jsonl(jsonl_out);
        JotwellLog::SpanTracker spans(jsonl);
        JotwellLog::TraceEventWriter trace(trace_out);
        JotwellLog::TextRecordWriter text(text_out, true);
        JotwellLog::LogCheck log_check(report);
        std::ostringstream summary_text;
        // Few roots listed and few values held, so that long inputs reach
        // the summary's runs on disk too.
        JotwellLog::Summary summary(summary_text, 3, JotwellLog::Summary::Format::text, 64, 16);
        JotwellLog::SpanTracker summary_spans(summary);
        FanOut all;
        all.sinks = {&spans, &trace, &text, &log_check, &summary_spans};
        JotwellLog::Diagnostics diagnostics(errors);
        // Small records, so that the limits are met as well.
        Reader reader(all, diagnostics);
        JotwellLog::InputStream in(name, std::string(reinterpret_cast<const char*>(data), size));
        JotwellLog::InputInfo info;
        info.name = in.name();
        info.series = info.name;
        reader.read(in, info);
        all.finish();
        jsonl_out.flush();
        trace_out.flush();
        text_out.flush();
        check(!jsonl_out.failed() && !trace_out.failed() && !text_out.failed());
        records = all.records;
    }

    const std::string jsonl = jsonl_file.text();
    std::size_t lines = 0;
    for (std::size_t from = 0; from < jsonl.size(); ++lines) {
        const std::size_t end = jsonl.find('\n', from);
        check(end != std::string::npos);
        check(is_json(jsonl.substr(from, end - from), true));
        from = end + 1;
    }
    check(lines == records);
    check(is_json(trace_file.text(), true));

    const std::string text = text_file.text();
    std::size_t text_lines = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        if (u == '\n') ++text_lines;
        if (u < 0x80) {
            check(u >= 0x20 ? u != 0x7f : u == '\t' || u == '\n');
            ++i;
            continue;
        }
        // A C1 control neither as UTF-8 nor as a byte of its own.
        std::size_t n = 2;
        while (n <= 4 && !JotwellLog::JsonEscaper::valid_utf8(std::string_view(text).substr(i, n))) ++n;
        if (n > 4) {
            check(u >= 0xa0);
            ++i;
        } else {
            check(u != 0xc2 || static_cast<unsigned char>(text[i + 1]) >= 0xa0);
            i += n;
        }
    }
    check(text_lines == records);
    for (const std::string& said : {report.str(), errors.str()})
        for (const char c : said) check(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t');
}

} // namespace log_reader_fuzz
