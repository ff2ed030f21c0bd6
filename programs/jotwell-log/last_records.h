// The last records of a read, as tail shows them: LastRecords holds back
// the last N records and passes them on at the end; for a follow, which
// writes records as they come, LastRecordsCount learns from a first read
// of what is there how many records of each input come before the last N,
// and SkipFirst leaves those out of the follow.
#pragma once

#include "record_sink.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace JotwellLog {

class LastRecords : public RecordSink {
public:
    // next outlives the sink.
    LastRecords(std::uint64_t count, RecordSink& next) : count_(count), next_(next) {}

    void begin_input(const InputInfo& info) override { next_.begin_input(info); }
    void record(const Record& r) override;
    void end_input(const InputInfo& info, const InputSummary& summary) override { next_.end_input(info, summary); }
    // The records held, then the next sink's finish.
    void finish() override;

private:
    struct Held {
        Record record;
        std::string input; // the record's points here once passed on
    };
    std::uint64_t count_;
    RecordSink& next_;
    std::deque<Held> held_;
};

class LastRecordsCount : public RecordSink {
public:
    explicit LastRecordsCount(std::uint64_t count) : count_(count) {}

    void record(const Record& r) override;
    // Per input (by name), how many of its records come before the last
    // count of all.
    std::map<std::string, std::uint64_t> before_last() const;

private:
    std::uint64_t count_;
    std::map<std::string, std::uint64_t> per_input_;
    std::deque<const std::string*> last_; // the inputs of the last records, in per_input_'s keys
};

class SkipFirst : public RecordSink {
public:
    // Leaves out the first skip[name] records of each input; next outlives
    // the sink.
    SkipFirst(std::map<std::string, std::uint64_t> skip, RecordSink& next) : skip_(std::move(skip)), next_(next) {}

    void begin_input(const InputInfo& info) override { next_.begin_input(info); }
    void record(const Record& r) override;
    void end_input(const InputInfo& info, const InputSummary& summary) override { next_.end_input(info, summary); }
    void idle() override { next_.idle(); }
    void finish() override { next_.finish(); }

private:
    std::map<std::string, std::uint64_t> skip_;
    RecordSink& next_;
};

} // namespace JotwellLog
