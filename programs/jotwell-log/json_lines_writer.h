// JsonLinesWriter: one JSON object per record and line, every field the
// record carries under a fixed key; a field it does not carry is left out,
// or, with all_fields, written empty (""), zero or false, so that every
// line has the same keys in the same order, as a table's schema wants.
#pragma once

#include "json_escaper.h"
#include "output_buffer.h"
#include "record_sink.h"

#include <string>
#include <vector>

namespace JotwellLog {

class JsonLinesWriter : public RecordSink {
public:
    explicit JsonLinesWriter(OutputBuffer& out, bool all_fields = false) : out_(out), all_(all_fields) {}

    void record(const Record& r) override;
    void idle() override { out_.flush(); }
    void finish() override { out_.flush(); }

private:
    OutputBuffer& out_;
    bool all_;
    std::vector<char> line_; // the line being made
};

} // namespace JotwellLog
