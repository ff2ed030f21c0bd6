// LogFileExt<T>: a log file that owns its output stream (T is LogOfstream
// or XmlOfstream) and opens, re-opens, closes, counts and rotates it. The
// record layout is left to the derived classes, which write each record
// into the output's buffer; at the end of end_message the record reaches
// the system in one write, or is staged in the service's commit queue when
// it neither closes nor rotates the file.
#pragma once

#include "jotwell/logfile/device_info.h"
#include "jotwell/logfile/log_file.h"
#include "jotwell/logfile/log_file_namer.h"

#include <jotwell/config.h>

#include <cstdint>
#include <string>

namespace Jotwell {

class LogOfstream;

// A log file's output as seen from outside, copied out; for tests and
// diagnostics.
struct LogFileState {
    bool has_output;  // false after construction and each rotation
    std::string name; // the output's path or "ToScreen"; empty without output
    bool open;        // the file is open now (the screen always is)
    bool to_screen;
    std::uint32_t records; // records ended on the current output
    bool has_previous;     // previous_name holds a completed file
    std::string previous_name;
};

// Keeps an output object for the rest of the process without ever
// destroying it: an output shared with another process must not write its
// end there.
void keep_unended(LogOfstream* output);

template <class T>
class LogFileExt : public LogFile {
public:
    // info must outlive the log file.
    explicit LogFileExt(DeviceInfo& info);
    // Ends and closes the current output (for XML, its document); deletes
    // no file.
    ~LogFileExt() override;

    LogFileState state() const;

    void leave_inherited_output() override;

protected:
    void do_header_file() override;
    void do_footer_file() override;
    void mark_record() override
    {
        if (stream_) stream_->mark_record();
    }
    bool record_torn() override { return stream_ && stream_->buffer().failed(); }
    void cut_record() override
    {
        if (stream_) stream_->cut_record();
    }

    // The current output, for the record writers; valid from
    // do_header_file to do_footer_file.
    T& output() { return *stream_; }
    bool has_output() const { return stream_ != nullptr; }

private:
    void possibly_reset(const Config& c);
    // Looks whether the open file is still the one its name leads to, once
    // in each second of the records' clock or every check_every records.
    // When the name leads elsewhere, the records written since the last
    // look that found it are counted lost: they went where the configured
    // name no longer leads (a folder renamed away, perhaps deleted since).
    // The screen, and a file already lost, have no name to look at; the
    // look also tells the statements' off gate of a wall clock set
    // back.
    void check_named()
    {
        if (++unchecked_ < check_every && record_second() == checked_second_) return;
        look_at_name();
    }
    void look_at_name();
    // A new output: the looks start from it.
    void start_looks();

    static constexpr std::uint32_t check_every = 1000;

    T* stream_; // owned; null while there is no output
    std::uint32_t size_;
    bool has_previous_;
    std::string previous_name_;
    LogFileNamer namer_;
    std::int64_t checked_second_;
    std::uint32_t unchecked_;      // records begun since the last look
    std::uint32_t ended_unlooked_; // records ended on the output since the last look
    std::uint64_t lost_at_look_;   // lost_records() at the last look
};

} // namespace Jotwell
