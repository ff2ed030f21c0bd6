// TextRecordWriter: records back as text, one line each, in one layout
// whatever the format and display mask they were written with:
//
//   time|rank|level|severity|exception|pid|tid|scope|major_tick|minor_tick|
//   major_depth|minor_depth|root|root_id|caller|caller_id|callee|callee_id|
//   user|architect|developer|consultant|file:line|nested|message
//
// Glyphs and letters are the log's own; a field the record does not carry
// is empty; nested is "lost" when a nested statement was lost. Newlines
// and carriage returns in any text show as \n and \r, and a '|' in a
// field before the message as \x7c.
#pragma once

#include "output_buffer.h"
#include "record_sink.h"
#include "shown_text.h"

namespace JotwellLog {

class TextRecordWriter : public RecordSink {
public:
    // escape_controls: control characters in the texts show as \xHH (for
    // a terminal); otherwise their bytes are kept.
    explicit TextRecordWriter(OutputBuffer& out, bool escape_controls = false) : out_(out)
    {
        field_.controls = message_.controls = escape_controls;
        field_.bars = true;
    }

    void record(const Record& r) override;
    void idle() override { out_.flush(); }
    void finish() override { out_.flush(); }

private:
    OutputBuffer& out_;
    ShowRules field_;
    ShowRules message_;
};

} // namespace JotwellLog
