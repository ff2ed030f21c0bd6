// The calling protocol shared by every log file.
#include "jotwell/logfile/log_file.h"

#include "jotwell/logfile/commit_queue.h"
#include "jotwell/logfile/log_file_ext.h"
#include "jotwell/logfile/log_ofstream.h"

#include <vector>

namespace Jotwell {

std::ostream* LogFile::begin_message(const Logger& l, unsigned r)
{
    logger = &l;
    rank = r;
    nested_trace_lost = false;
    bool marked = false;
    try {
        facts_maker_.take_time(facts_);
        do_header_file();
        mark_record();
        marked = true;
        facts_maker_.begin(facts_, l, r);
        std::ostream* s = nullptr;
        try {
            s = do_header_message(facts_);
        } catch (...) {
            // The scope's step is counted whatever became of its record.
            RecordFactsMaker::end(facts_);
            throw;
        }
        RecordFactsMaker::end(facts_);
        if (!record_torn()) return s;
    } catch (...) {
    }
    // A trace statement never fails visibly: the record is dropped whole,
    // so that the next one does not follow a fragment.
    if (marked) cut_record();
    count_lost();
    return nullptr;
}

void LogFile::end_message(const Logger& l, unsigned r)
{
    logger = &l;
    rank = r;
    bool whole = true;
    try {
        do_footer_message();
    } catch (...) {
        whole = false;
    }
    // A record missing bytes is dropped whole.
    if (!whole || record_torn()) {
        cut_record();
        count_lost();
    }
    // Whatever the record's end did, what was written goes out and the
    // file's bookkeeping goes on.
    try {
        do_footer_file();
    } catch (...) {
    }
}

std::uint64_t LogFile::lost_records() const { return lost_ + (commit_queue_ ? commit_queue_->lost() : 0); }

// The commit queue's losses are noted when its count has moved on.
std::string LogFile::lost_note()
{
    const std::uint64_t total = lost_records();
    if (!loss_unreported_ && total == noted_) return std::string();
    loss_unreported_ = false;
    noted_ = total;
    return ", lost=" + std::to_string(total);
}

void keep_unended(LogOfstream* output)
{
    // Reached from a static pointer, so never taken for a leak.
    static std::vector<LogOfstream*>* kept = new std::vector<LogOfstream*>;
    kept->push_back(output);
}

void LogFile::put_scope_text(std::ostream& out, const char* text, std::size_t size)
{
    out.rdbuf()->sputn(text, static_cast<std::streamsize>(size));
}

void LogFile::do_header_file() {}
void LogFile::do_footer_file() {}
LogFile::~LogFile() {}

} // namespace Jotwell
