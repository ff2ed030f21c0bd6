// TextLogReader: reads a text log, streaming. A record starts at a line
// that begins with a time stamp (with or without rank digits) and has 21
// '|' after it; the lines that follow it until the next record belong to
// its message. The source line before a record line and the lost-nested
// marker line after its message are recognised and taken out of the text.
//
// Memory is bounded by the longest record, not by the input: a record
// longer than max_record bytes is refused with an error.
#pragma once

#include "diagnostics.h"
#include "input_stream.h"
#include "record.h"
#include "record_sink.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace JotwellLog {

class TextLogReader {
public:
    static constexpr std::size_t default_max_record = 64u << 20;

    TextLogReader(RecordSink& sink, Diagnostics& diagnostics, std::size_t max_record = default_max_record);

    // Reads in to its end, handing each whole record to the sink between
    // its begin_input and end_input. Malformed records are reported and
    // left out; a record cut off by the end of the input is left out and
    // reported in the summary (and as a warning).
    InputSummary read(InputStream& in, const InputInfo& info);

private:
    // shown: the record was written out while the input paused.
    enum class State { before_first, in_record, in_bad_record, shown };

    void line(const char* p, std::size_t n);
    void last_partial_line(const char* p, std::size_t n);
    void too_long_line(const char* p, std::size_t n);
    bool parse_record_line(const char* p, std::size_t n, Record& r);
    void start_record(const char* p, std::size_t n);
    void continuation(const char* p, std::size_t n, std::uint64_t line_no);
    void release_pending();
    void emit_current();
    void report_junk();
    void malformed(std::uint64_t line_no, const std::string& why);

    RecordSink& sink_;
    Diagnostics& diagnostics_;
    std::size_t max_record_;

    const std::string* name_ = nullptr;
    std::uint64_t line_no_ = 0;
    InputSummary summary_;
    State state_ = State::before_first;
    Record current_;

    // A line that looks like a source line: it belongs to the next record
    // if a record line follows, otherwise to the current message.
    bool pending_ = false;
    std::string pending_text_;
    std::uint64_t pending_line_ = 0;
    std::string pending_file_;
    std::int32_t pending_source_line_ = 0;
    std::uint32_t pending_rank_ = 0;

    std::uint64_t junk_lines_ = 0;
    std::uint64_t junk_first_ = 0;

    std::array<std::size_t, 21> bars_{};
    std::string error_text_;
};

} // namespace JotwellLog
