// TextRecordWriter: records back as text, one line each, in one layout
// whatever the format and display mask they were written with:
//
//   time|service|rank|level|severity|exception|pid|tid|scope|major_tick|
//   minor_tick|major_depth|minor_depth|root|root_id|caller|caller_id|callee|
//   callee_id|user|architect|developer|consultant|file:line|nested|message
//
// The rank is the whole record number, or three digits (000 to 099) when
// the log shows only its last two. Glyphs and letters are the log's own; a field the record does not carry
// is empty; nested is "lost" when a nested statement was lost. Newlines
// and carriage returns in any text show as \n and \r, and a '|' in a
// field before the message as \x7c.
#pragma once

#include "output_buffer.h"
#include "record_sink.h"
#include "shown_text.h"

#include <string>

namespace JotwellLog {

class TextRecordWriter : public RecordSink {
public:
    // escape_controls: control characters in the texts show as \xHH (for
    // a terminal); otherwise their bytes are kept. colors: records with a
    // severity are coloured (terminal escape sequences): warnings yellow,
    // errors red, assertions bold red, unknown severities magenta.
    // local_time: times in the local time zone (the log's UTC where the
    // local one is not known).
    explicit TextRecordWriter(OutputBuffer& out, bool escape_controls = false, bool colors = false,
                              bool local_time = false)
        : out_(out), colors_(colors), local_time_(local_time)
    {
        field_.controls = message_.controls = escape_controls;
        field_.bars = true;
    }

    void record(const Record& r) override;
    void idle() override { out_.flush(); }
    void finish() override { out_.flush(); }

private:
    OutputBuffer& out_;
    bool colors_;
    bool local_time_;
    ShowRules field_;
    ShowRules message_;
    std::string line_; // room for the line being made
};

} // namespace JotwellLog
