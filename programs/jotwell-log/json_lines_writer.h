// JsonLinesWriter: one JSON object per record and line, every field the
// record carries under a fixed key; a field it does not carry is left out.
#pragma once

#include "json_escaper.h"
#include "output_buffer.h"
#include "record_sink.h"

namespace JotwellLog {

class JsonLinesWriter : public RecordSink {
public:
    explicit JsonLinesWriter(OutputBuffer& out) : out_(out), json_(out.text()) {}

    void record(const Record& r) override;
    void idle() override { out_.flush(); }
    void finish() override { out_.flush(); }

private:
    OutputBuffer& out_;
    JsonEscaper json_;
};

} // namespace JotwellLog
