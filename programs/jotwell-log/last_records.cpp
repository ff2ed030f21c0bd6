// LastRecords, LastRecordsCount, SkipFirst: counts per input.
#include "last_records.h"

namespace JotwellLog {

void LastRecords::record(const Record& r)
{
    // With a count of zero nothing is held, so finish passes on no records at all.
    if (!count_) return;
    if (held_.size() == count_) held_.pop_front();
    // Finish points the record at this copy of its input name; a record without an input stays
    // without one.
    held_.push_back({r, r.input ? *r.input : std::string()});
}

void LastRecords::finish()
{
    for (Held& h : held_) {
        h.record.input = h.record.input ? &h.input : nullptr;
        next_.record(h.record);
    }
    held_.clear();
    next_.finish();
}

void LastRecordsCount::record(const Record& r)
{
    // Counted even with a count of zero; records without an input count under the empty name.
    const auto at = per_input_.emplace(r.input ? *r.input : std::string(), 0).first;
    ++at->second;
    if (!count_) return;
    if (last_.size() == count_) last_.pop_front();
    // Map keys stay in place, so this pointer stays valid.
    last_.push_back(&at->first);
}

std::map<std::string, std::uint64_t> LastRecordsCount::before_last() const
{
    std::map<std::string, std::uint64_t> before = per_input_;
    // E.g. a with 10 records, b with 5, count 3 and last inputs a, a, b: a gives 8, b gives 4.
    for (const std::string* input : last_) --before[*input];
    return before;
}

void SkipFirst::record(const Record& r)
{
    if (r.input) {
        const auto at = skip_.find(*r.input);
        if (at != skip_.end() && at->second) {
            --at->second;
            return;
        }
    }
    next_.record(r);
}

} // namespace JotwellLog
