// LogReader: reads inputs, of either format, into one sink: one input at
// a time, or many merged by record time. The format is told by the
// file's extension (.log, .xml), else by its first bytes (an XML document
// starts with '<').
#pragma once

#include "diagnostics.h"
#include "input_stream.h"
#include "record_filter.h"
#include "record_sink.h"
#include "text_log_reader.h"
#include "xml_log_reader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace JotwellLog {

class LogReader {
public:
    LogReader(RecordSink& sink, Diagnostics& diagnostics, std::size_t max_record = TextLogReader::default_max_record);
    ~LogReader();

    // Reads the file at path, or standard input for "-". False when it
    // cannot be opened or read (reported). A followed file (follow not
    // null) is read as its writer adds to it, until its hooks end it.
    bool read(const std::string& path, const FollowHooks* follow = nullptr);

    // Reads every input into the sink as one stream ordered by record
    // time. The files of one rotated series are read one after the other
    // (in the order of the time in their names); the series and the other
    // inputs are merged. Records of one input keep their order. Within one
    // millisecond, a thread's records in several inputs (the services it
    // routed them to) go in the order the thread wrote them as far as the
    // records tell it (ThreadOrder), and otherwise by thread id and then by
    // service name: the output does not depend on the order of paths.
    //
    // Memory does not grow with the inputs' length: each input holds one
    // pending record, and while several inputs have records of the same
    // millisecond, each holds those (at most 4096 records or 8 MB of
    // messages at a time; a thread's record beyond that is not seen until
    // the ones before it have gone out).
    //
    // Each input is announced to the sink (begin_input) when its reading
    // starts and ended when it is read out, so those calls of different
    // inputs interleave, and the last records of an input may reach the
    // sink after its end_input.
    void merge(const std::vector<std::string>& paths);

    // The inputs by series: the files of one rotated series (named alike
    // but for the time) together, in the order of the time in their names,
    // each series where its first file was given; every other input a
    // series of its own.
    static std::vector<std::vector<std::string>> series(const std::vector<std::string>& paths);

    // The sink passes records through filter first (null: none): a text
    // input read alone (read, or a merge of one series) leaves out the
    // records it fails before their messages are read. Several series are
    // merged whole, since the order of a thread's records across them is
    // told from all of them.
    void leave_out(const RecordFilter* filter) { filter_ = filter; }

    // The records wanted lie in [since_ms, until_ms] (either end open), so
    // merge need not read every file of a rotated series: a file's name
    // gives the time it was started, and its records run until the next
    // file's start. A series is left once its records have passed until_ms
    // and its next file started after it. With skip_before, the files
    // whose next file started before since_ms are not read either; that
    // changes what the records after them are told from the records
    // before (span ids, the order of a thread's records across services),
    // so it is taken only where nothing needs those and one series is
    // read. Other inputs are read whole. A clock set back while the
    // service wrote can put records after the time of the next file's
    // name; those are not read when their file is skipped.
    void window(std::optional<std::int64_t> since_ms, std::optional<std::int64_t> until_ms, bool skip_before)
    {
        since_ms_ = skip_before ? since_ms : std::nullopt;
        until_ms_ = until_ms;
    }

    // Each file opened is first shown to admit, with what was opened; one
    // it refuses (and reports) is not read. Standard input is not shown.
    using Admission = std::function<bool(const std::string& path, const Kitbase::Native::Os::FileStatus& opened)>;
    void admit_with(Admission admit) { admit_ = std::move(admit); }

    // The service a log file's records carry: the name in its file name
    // ([process_]name), else the file's name without its extension; "-"
    // for standard input.
    static std::string service_of(const std::string& path);

private:
    struct Source;
    class Window;
    bool open(Source& source);

    RecordSink& sink_;
    Diagnostics& diagnostics_;
    std::size_t max_record_;
    Admission admit_;
    const RecordFilter* filter_ = nullptr;
    bool filtering_ = false; // filter_ applies to the inputs being read
    std::optional<std::int64_t> since_ms_, until_ms_;
};

} // namespace JotwellLog
