// LogCheck: looks over every record for what was lost: gaps in the record
// numbers within an input and between the inputs of one rotated series
// (a missing file), Open records never closed on their thread, inputs cut
// off by the end of the writing process and damaged record lines. Each
// finding is one line of the report; a summary line ends it.
//
// Scopes are paired within one series (a service's files from one
// process), across its files, on each thread: a Close ends the innermost
// open scope whose Open it repeats (the innermost at all when it repeats
// none). Records of different series may come in any interleaving (a
// merge, inputs followed at once): what is found does not depend on it,
// as long as each series' files come in their order. The open scopes are
// indexed by thread and text, so the work per record does not grow with
// the scopes open.
//
// Text logs show the whole record number only in source lines, and its
// last two digits with rank_mask; those are checked modulo 100, so a loss
// of a multiple of 100 records in a row is not seen there. Logs without
// either cannot be checked for gaps, which the report notes.
#pragma once

#include "record_sink.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace JotwellLog {

class LogCheck : public RecordSink {
public:
    explicit LogCheck(std::ostream& report) : report_(report) {}

    void begin_input(const InputInfo& info) override;
    void record(const Record& r) override;
    void end_input(const InputInfo& info, const InputSummary& summary) override;
    void idle() override;
    void finish() override;

    // Findings so far; notes are not counted.
    unsigned problems() const { return problems_; }

private:
    struct OpenScope {
        const std::string* input; // in names_
        std::uint64_t line;
        std::string message;
        std::size_t same_text = 0; // indexed: the place of the next one out with its text, plus 1 (0: none)
    };
    // One thread's open scopes in one series. Most Closes end the innermost
    // scope; the index, for those that do not, is made only then, for the
    // scopes opened since, so a scope is indexed at most once.
    struct Scopes {
        std::deque<OpenScope> open; // innermost last; a deque keeps the messages in place
        std::size_t indexed = 0;    // the outermost ones in by_text
        std::unordered_map<std::string_view, std::size_t> by_text; // the innermost place of each text
    };
    struct Series {
        bool known = false; // the last record's number is known
        bool whole = false; // ... in full, else modulo 100
        std::uint32_t last = 0;
        std::string last_input;
        std::map<std::pair<std::int64_t, std::uint64_t>, Scopes> threads;
    };
    // An input being read; inputs followed at once take turns.
    struct Reading {
        Series* series = nullptr;
        const std::string* name = nullptr; // in names_
        bool first = true;                 // no record of it yet
        bool numbers = false;              // some record shows its number
    };
    Reading& reading(const std::string* input);
    void gap(const Record& r, const Series& s, bool first, bool whole, std::uint32_t expected, std::uint32_t got);
    void close_scope(const Record& r, Scopes& scopes);
    void unclosed(std::int64_t pid, std::uint64_t tid, const OpenScope& o);
    void problem(const std::string& input, std::uint64_t line, const std::string& text);

    std::ostream& report_;
    std::map<std::string, Series> series_;
    std::map<std::string, Reading> reading_; // by input name
    std::set<std::string> names_;            // every input's, for the open scopes to name
    const std::string* now_name_ = nullptr;  // the last record's input ...
    Reading* now_ = nullptr;                 // ... and its reading
    unsigned problems_ = 0;
    unsigned inputs_ = 0;
    std::uint64_t records_ = 0;
};

} // namespace JotwellLog
