// RecordFilter: passes on to the next sink the records that meet every
// condition set; a condition not set lets every record through.
#pragma once

#include "message_pattern.h"
#include "record_sink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace JotwellLog {

struct FilterSettings {
    int min_level = -1;              // -1: any
    unsigned severities = 0;         // bit 1 << severity (1 W, 2 E, 3 A); 0: any
    std::vector<std::uint64_t> tids; // any of them; empty: any
    std::vector<std::int64_t> pids;
    std::optional<std::string> root;      // the root's name, whole
    std::optional<std::string> root_id;   // the root's id, whole
    std::optional<std::int64_t> since_ms; // inclusive bounds
    std::optional<std::int64_t> until_ms;
    std::optional<std::string> grep; // RE2's syntax, searched in the message
    bool ignore_case = false;        // of grep
    // Any of them: a service's whole name (PROCESS or PROCESS_DEVICE), or
    // the name after its process's (a device's, or the service's own).
    std::vector<std::string> services;
    std::optional<double> min_elapsed_s; // Close records that took as long

    bool any() const
    {
        return min_level >= 0 || severities || !tids.empty() || !pids.empty() || root || root_id || since_ms ||
               until_ms || grep || !services.empty() || min_elapsed_s;
    }
};

class RecordFilter : public RecordSink {
public:
    // A grep expression must compile (MessagePattern::error).
    RecordFilter(const FilterSettings& settings, RecordSink& next);

    bool passes(const Record& r) const;
    // The same without the message: false when r fails a condition on its
    // other fields. A reader may ask this before it reads the message, and
    // leave out a record it fails.
    bool passes_without_message(const Record& r) const;
    // Whether service (PROCESS or PROCESS_DEVICE) is the one name gives.
    static bool service_is(std::string_view service, std::string_view name);

    void begin_input(const InputInfo& info) override { next_.begin_input(info); }
    void record(const Record& r) override
    {
        saw_root_ = saw_root_ || !r.names[JotwellLog::root].empty() || !r.names[JotwellLog::root_id].empty();
        saw_elapsed_ = saw_elapsed_ || r.has_elapsed;
        if (passes(r)) next_.record(r);
    }
    void end_input(const InputInfo& info, const InputSummary& summary) override { next_.end_input(info, summary); }
    void idle() override { next_.idle(); }
    void finish() override { next_.finish(); }

    // The options that ask for what no record read showed (the workflow
    // root on logs whose display mask leaves it out, an elapsed time where
    // no Close record has one), as "--root-id": they can match nothing,
    // and an operator should hear why.
    std::vector<std::string> unseen() const;

private:
    FilterSettings settings_;
    std::optional<MessagePattern> grep_;
    bool saw_root_ = false, saw_elapsed_ = false;
    RecordSink& next_;
};

} // namespace JotwellLog
