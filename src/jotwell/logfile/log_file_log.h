// LogFileLog: the text log file. Each record is one line of '|'-separated
// columns chosen by the statement's display mask and widths, followed by
// the message text; no file header or trailer.
#pragma once

#include "jotwell/logfile/log_file_ext.h"
#include "jotwell/logfile/log_ofstream.h"

#include <cstddef>
#include <cstdint>

namespace Jotwell {

class LogFileLog : public LogFileExt<LogOfstream> {
public:
    explicit LogFileLog(DeviceInfo& info) : LogFileExt<LogOfstream>(info) {}

    void follow_with_nested_notice() override;
    // Escaped as the workflow and actor columns are, and cut at
    // max_scope_text bytes: a scope's text stays on its record's line.
    void put_scope_text(std::ostream& out, const char* text, std::size_t size) override;

    // The longest scope text and source file name written; the rest is cut.
    static constexpr std::size_t max_scope_text = 1023;
    static constexpr std::size_t max_source_file = 1023;

protected:
    std::ostream* do_header_message(const RecordFacts& facts) override;
    void do_footer_message() override;

private:
    // The columns from the importance to the scope's (fields 1 to 6), which
    // every record shows, followed by the separators of fields 7 to 20 as
    // a mask that shows none of them has them. They follow from a few
    // facts only, and most records repeat the previous one's. The scope
    // column is set for each record (a scope's Open and Close records
    // alternate), so the tag is no part of the key. Made again whenever
    // one of the others differs.
    struct FixedColumns {
        bool made = false;
        std::int32_t level = 0;
        std::int32_t severity = 0;
        bool in_exception = false;
        std::int64_t pid = 0;
        std::int64_t tid = 0;
        Logger::Tag shown = Logger::Plain; // the scope character text holds
        std::size_t scope_at = 0;          // and where
        std::size_t fixed_size = 0;        // fields 1 to 6 with their separators
        std::size_t size = 0;              // and those of fields 7 to 20
        char text[128] = {};

        bool made_for(const Importance& imp, const RecordFacts& facts) const
        {
            return made && level == imp.level && severity == imp.severity && in_exception == facts.in_exception &&
                   pid == facts.pid && tid == facts.tid;
        }
        void make(const Importance& imp, const RecordFacts& facts);
    };
    FixedColumns fixed_columns_;
    // Where the message text of the record being written starts in the
    // output's buffer; npos when no record is begun.
    std::size_t message_from_ = static_cast<std::size_t>(-1);
};

} // namespace Jotwell
