// TextLogReader: reads a text log, streaming. A record starts at a line
// that begins with a time stamp (with or without rank digits) and has 21
// '|' after it; the lines that follow it until the next record belong to
// its message. The writer starts each message line after the first with a
// tab, which is taken off; such a line is never anything but message text.
// Lines without it (logs written before the tab) are read as they are. The source line before a record line and the
// lost-nested marker line after its message are recognised and taken out of the text. A line that starts like a record
// line (a date, then a '|' further on) but is not one is damaged: it is reported with a warning and left out with the
// lines that follow it, rather than read as the record before's text.
//
// Memory is bounded by the longest record, not by the input: a record
// longer than max_record bytes is refused with an error.
#pragma once

#include "diagnostics.h"
#include "input_stream.h"
#include "record.h"
#include "record_filter.h"
#include "record_sink.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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

    // The same one record at a time, for a caller that interleaves
    // inputs: start() calls the sink's begin_input; next() gives the next
    // whole record (valid until the next call) or null at the end, when
    // the sink's end_input has been called and summary() is complete. in
    // and info must outlive the reading. The sink's record() is not used.
    void start(InputStream& in, const InputInfo& info);
    const Record* next();
    const InputSummary& summary() const { return summary_; }

    // Records that fail filter's conditions on the fields before the
    // message (every field checked still) are left out before their
    // message is read: a caller whose sink passes records through that
    // filter first sets it (null: none), before start().
    void leave_out(const RecordFilter* filter) { filter_ = filter; }

private:
    // shown: the record was written out while the input paused; left_out:
    // the filter left it out.
    enum class State { before_first, in_record, in_bad_record, shown, left_out };

    void end_of_input();
    void damaged(std::uint64_t line_no, const std::string& why);

    void line(const char* p, std::size_t n);
    void last_partial_line(const char* p, std::size_t n);
    void too_long_line(const char* p, std::size_t n);
    // False when the line is malformed (reported); left_out is set when
    // the filter leaves the record out.
    bool parse_record_line(const char* p, std::size_t n, Record& r, bool& left_out);
    void start_record(const char* p, std::size_t n);
    void continuation(const char* p, std::size_t n, std::uint64_t line_no);
    void release_pending();
    void emit_current();
    void report_junk();
    void malformed(std::uint64_t line_no, const std::string& why);

    RecordSink& sink_;
    Diagnostics& diagnostics_;
    const RecordFilter* filter_ = nullptr;
    std::size_t left_out_size_ = 0; // the message's bytes of a record left out
    std::size_t max_record_;

    InputStream* in_ = nullptr;
    const InputInfo* info_ = nullptr;
    const std::string* name_ = nullptr;
    std::unique_ptr<char[]> block_;
    std::size_t capacity_ = 0, start_ = 0, scan_ = 0, end_ = 0;
    bool skipping_ = false; // inside a line that was too long
    bool any_ = false;
    bool at_end_ = false; // the input is read; only the sink's end_input is left
    bool done_ = true;
    bool ready_ = false;    // out_ is a record to hand out
    bool idle_due_ = false; // out_ was handed out in a pause: the sink idles on the next call
    Record* out_ = &records_[1];
    std::uint64_t line_no_ = 0;
    InputSummary summary_;
    State state_ = State::before_first;
    // The record being read and the one handed out take turns in two
    // places, so that handing one out moves nothing.
    Record records_[2];
    Record* current_ = &records_[0];

    // A line that looks like a source line: it belongs to the next record
    // if a record line follows, otherwise to the current message.
    bool pending_ = false;
    std::string pending_text_;
    std::uint64_t pending_line_ = 0;
    std::string pending_file_;
    std::int32_t pending_source_line_ = 0;
    std::uint32_t pending_rank_ = 0;

    // The last line read was the lost-nested marker, on a line of its own.
    bool marker_last_ = false;

    std::uint64_t junk_lines_ = 0;
    std::uint64_t junk_first_ = 0;

    std::array<std::size_t, 21> bars_{};
    std::string error_text_;
};

} // namespace JotwellLog
