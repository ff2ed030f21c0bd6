// TsvWriter: one row per record in ClickHouse's TabSeparated format, the
// columns of the shipped table (share/jotwell/clickhouse/jotwell_records.sql)
// in its order, with the values JSON Lines' --all-fields carries: loaded
// with INSERT ... FORMAT TabSeparated, a row equals the one JSONEachRow
// makes of the record's JSON line, for less of the reader's time and fewer
// bytes than JSON.
#pragma once

#include "output_buffer.h"
#include "record_sink.h"

#include <string_view>
#include <vector>

namespace JotwellLog {

class TsvWriter : public RecordSink {
public:
    explicit TsvWriter(OutputBuffer& out) : out_(out) {}

    void record(const Record& r) override;
    void idle() override { out_.flush(); }
    void finish() override { out_.flush(); }

    // Writes s at to, which has room for room(s.size()) bytes, escaped as
    // ClickHouse reads a TabSeparated value (\\ \t \n \r \b \f \0; other
    // bytes as they are); bytes that are not UTF-8 as the ISO 8859-1
    // character of their value, as the JSON output has them. Where it ends.
    static char* escape(char* to, std::string_view s);
    static constexpr std::size_t room(std::size_t n) { return 2 * n; }

private:
    OutputBuffer& out_;
    std::vector<char> line_; // the row being made
};

} // namespace JotwellLog
