// JsonLinesWriter: one JSON object per record and line, every field the
// record carries under a fixed key; a field it does not carry is left out.
#pragma once

#include "json_escaper.h"
#include "output_buffer.h"
#include "record_sink.h"

#include <string>

namespace JotwellLog {

class JsonLinesWriter : public RecordSink {
public:
    explicit JsonLinesWriter(OutputBuffer& out) : out_(out), json_(out.text()) {}

    void record(const Record& r) override;
    void finish() override { out_.flush(); }

private:
    OutputBuffer& out_;
    JsonEscaper json_;
    // The last service and its quoted form: most records repeat it.
    std::string service_;
    std::string service_json_;
};

} // namespace JotwellLog
