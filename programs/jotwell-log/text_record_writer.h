// TextRecordWriter: records back as text, one line each, in one layout
// whatever the format and display mask they were written with:
//
//   time|rank|level|severity|exception|pid|tid|scope|major_tick|minor_tick|
//   major_depth|minor_depth|root|root_id|caller|caller_id|callee|callee_id|
//   user|architect|developer|consultant|file:line|nested|message
//
// Glyphs and letters are the log's own; a field the record does not carry
// is empty; nested is "lost" when a nested statement was lost. Newlines
// and carriage returns in any text show as \n and \r.
#pragma once

#include "output_buffer.h"
#include "record_sink.h"

namespace JotwellLog {

class TextRecordWriter : public RecordSink {
public:
    explicit TextRecordWriter(OutputBuffer& out) : out_(out) {}

    void record(const Record& r) override;
    void finish() override { out_.flush(); }

private:
    void escaped(const std::string& s);

    OutputBuffer& out_;
};

} // namespace JotwellLog
