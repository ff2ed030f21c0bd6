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

protected:
    std::ostream* do_header_message(const RecordFacts& facts) override;
    void do_footer_message() override;

private:
    // The columns from the importance to the consultant's, as a record
    // shows them when its mask shows none of the workflow, actor and
    // consultant columns: then they follow from a few facts only, and
    // most records repeat the previous one's. Made again whenever one of
    // those facts differs.
    struct FixedColumns {
        bool made = false;
        std::int32_t level = 0;
        std::int32_t severity = 0;
        bool in_exception = false;
        std::int64_t pid = 0;
        std::int64_t tid = 0;
        Logger::Tag tag = Logger::Plain;
        std::size_t size = 0;
        char text[128] = {};

        bool made_for(const Importance& imp, const RecordFacts& facts, Logger::Tag t) const
        {
            return made && level == imp.level && severity == imp.severity && in_exception == facts.in_exception &&
                   pid == facts.pid && tid == facts.tid && tag == t;
        }
        void make(const Importance& imp, const RecordFacts& facts, Logger::Tag t);
    };
    FixedColumns fixed_columns_;
};

} // namespace Jotwell
