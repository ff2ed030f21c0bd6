// RecordFilter: the conditions, cheapest first.
#include "record_filter.h"

#include <algorithm>

namespace JotwellLog {

RecordFilter::RecordFilter(const FilterSettings& settings, RecordSink& next) : settings_(settings), next_(next)
{
    if (settings_.grep) grep_.emplace(*settings_.grep, std::regex::ECMAScript);
}

bool RecordFilter::passes(const Record& r) const
{
    return passes_without_message(r) && (!grep_ || std::regex_search(r.message, *grep_));
}

bool RecordFilter::passes_without_message(const Record& r) const
{
    const FilterSettings& s = settings_;
    // A level the log shows as "??" is out of the scale: it is kept rather
    // than hidden by a threshold it cannot be compared with.
    if (s.min_level >= 0 && r.level >= 0 && r.level < s.min_level) return false;
    if (s.severities && (r.severity <= 0 || r.severity > 3 || !(s.severities & (1u << r.severity)))) return false;
    if (!s.tids.empty() && std::find(s.tids.begin(), s.tids.end(), r.tid) == s.tids.end()) return false;
    if (!s.pids.empty() && std::find(s.pids.begin(), s.pids.end(), r.pid) == s.pids.end()) return false;
    if (s.since_ms && r.time_ms < *s.since_ms) return false;
    if (s.until_ms && r.time_ms > *s.until_ms) return false;
    if (s.root && r.names[root] != *s.root) return false;
    if (s.root_id && r.names[root_id] != *s.root_id) return false;
    return true;
}

} // namespace JotwellLog
