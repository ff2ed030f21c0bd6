// Helpers for the log reader's tests: a sink that keeps what it is given,
// reading a text through the whole reader, and writing records with the
// library's own log files.
#pragma once

#include "diagnostics.h"
#include "log_reader.h"
#include "log_time.h"
#include "output_buffer.h"
#include "record.h"
#include "record_sink.h"

#include "jotwell/logfile/device_info.h"
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"
#include "jotwell/runtime/logger_access.h"
#include "kitbase/native/os.h"
#include "log_records.h"
#include "service_fakes.h"
#include "test_support.h"

#include <jotwell/context.h>
#include <jotwell/kitbase/native.h>
#include <jotwell/kitbase/portable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace reader_test {

// A fresh directory, removed with everything in it at the end.
using TempDir = test_support::TempDir;

using test_support::read_file;
using test_support::write_file;

using test_support::host;

// A record of process 4242 at level 2 (M), stamped as a text log stamps
// it ("2009/06/15 14:03:27.481"), with nothing else set.
inline JotwellLog::Record record_at(const char* stamp, JotwellLog::Scope scope, std::uint64_t tid,
                                    const std::string& message)
{
    JotwellLog::Record r;
    r.clear();
    std::copy(stamp, stamp + 23, r.time_text.begin());
    JotwellLog::LogTime::parse_stamp(stamp, r.time_ms);
    r.level = 2;
    r.pid = 4242;
    r.tid = tid;
    r.scope = scope;
    r.message = message;
    return r;
}

// What write(out) puts through an OutputBuffer on a real C stream, as the
// program's writers meet it; the buffer ends (and flushes) before the
// stream is read back.
template <class Write>
std::string through_c_stream(Write write)
{
    std::FILE* f = std::tmpfile();
    if (!f) {
        ADD_FAILURE() << "no temporary file";
        return std::string();
    }
    {
        JotwellLog::OutputBuffer out(f);
        write(out);
    }
    std::rewind(f);
    std::string text;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    std::fclose(f);
    return text;
}

// The files in dir whose names end with ext, in name order, which for
// the files of one service is the order they were opened in.
inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, const std::string& ext)
{
    return test_support::files_ending(dir, ext);
}

// A trace service's names, for log files made without a service.
using test_support::ServiceNames;

// Keeps a copy of every record and summary it is given.
struct CollectingSink : JotwellLog::RecordSink {
    void begin_input(const JotwellLog::InputInfo& info) override { inputs.push_back(info); }
    void record(const JotwellLog::Record& r) override
    {
        records.push_back(r);
        records.back().input = nullptr; // the reader's name does not outlive the read
    }
    void end_input(const JotwellLog::InputInfo&, const JotwellLog::InputSummary& s) override { summaries.push_back(s); }
    void finish() override { finished = true; }

    std::vector<JotwellLog::InputInfo> inputs;
    std::vector<JotwellLog::Record> records;
    std::vector<JotwellLog::InputSummary> summaries;
    bool finished = false;
};

// What reading one file gave.
struct ReadResult {
    std::vector<JotwellLog::Record> records;
    JotwellLog::InputSummary summary;
    std::string diagnostics; // the error stream's text
    unsigned errors = 0;
};

inline ReadResult read_path(const std::filesystem::path& path,
                            std::size_t max_record = JotwellLog::TextLogReader::default_max_record)
{
    CollectingSink sink;
    std::ostringstream err;
    JotwellLog::Diagnostics diagnostics(err);
    JotwellLog::LogReader reader(sink, diagnostics, max_record);
    reader.read(path.string());
    ReadResult r;
    r.records = sink.records;
    if (!sink.summaries.empty()) r.summary = sink.summaries.back();
    r.diagnostics = err.str();
    r.errors = diagnostics.errors();
    return r;
}

// Reads text as a file called name in dir.
inline ReadResult read_text(const TempDir& dir, const std::string& name, const std::string& text,
                            std::size_t max_record = JotwellLog::TextLogReader::default_max_record)
{
    write_file(dir / name, text);
    return read_path(dir / name, max_record);
}

// A record through a log file, as the trace service writes one.
using test_support::write_record;

} // namespace reader_test
