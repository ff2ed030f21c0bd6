// RecordFilter: the conditions, cheapest first.
#include "record_filter.h"

#include <algorithm>

namespace JotwellLog {

RecordFilter::RecordFilter(const FilterSettings& settings, RecordSink& next) : settings_(settings), next_(next)
{
    // The expression is compiled once, here; the caller must have checked it with
    // MessagePattern::error.
    if (settings_.grep) grep_.emplace(*settings_.grep, settings_.ignore_case);
}

bool RecordFilter::passes(const Record& r) const
{
    // The message search runs last and only when every cheaper condition holds, since it is the
    // costliest.
    return passes_without_message(r) && (!grep_ || grep_->found_in(r.message));
}

bool RecordFilter::passes_without_message(const Record& r) const
{
    const FilterSettings& s = settings_;
    // A level the log shows as "??" is out of the scale: it is kept rather
    // than hidden by a threshold it cannot be compared with.
    if (s.min_level >= 0 && r.level >= 0 && r.level < s.min_level) return false;
    // The mask is bit 1 << severity. Asking for errors only gives 4: severity 2 passes, while
    // plain (0), unknown (-1) and warnings (1) fail.
    if (s.severities && (r.severity <= 0 || r.severity > 3 || !(s.severities & (1u << r.severity)))) return false;
    if (!s.tids.empty() && std::find(s.tids.begin(), s.tids.end(), r.tid) == s.tids.end()) return false;
    if (!s.pids.empty() && std::find(s.pids.begin(), s.pids.end(), r.pid) == s.pids.end()) return false;
    if (s.since_ms && r.time_ms < *s.since_ms) return false;
    if (s.until_ms && r.time_ms > *s.until_ms) return false;
    // The name must match exactly. A record that does not carry the root has an empty name, so it
    // fails whenever --root is set.
    if (s.root && r.names[root] != *s.root) return false;
    if (s.root_id && r.names[root_id] != *s.root_id) return false;
    // Only Close records whose elapsed time SpanTracker could parse can pass.
    if (s.min_elapsed_s && !(r.scope == Scope::close && r.has_elapsed && r.elapsed_s >= *s.min_elapsed_s)) return false;
    if (!s.services.empty() && std::none_of(s.services.begin(), s.services.end(),
                                            [&](const std::string& name) { return service_is(r.service, name); }))
        return false;
    return true;
}

bool RecordFilter::service_is(std::string_view service, std::string_view name)
{
    // For service "app_disk" and name "disk": 8 > 4, the byte at 8-4-1=3 is '_', and the tail
    // matches, so the result is true.
    return service == name || (service.size() > name.size() && service[service.size() - name.size() - 1] == '_' &&
                               service.compare(service.size() - name.size(), name.size(), name) == 0);
}

std::vector<std::string> RecordFilter::unseen() const
{
    std::vector<std::string> options;
    // saw_root_ is set in record() before filtering, so it counts every record read, not only
    // those that passed.
    if (!saw_root_) {
        if (settings_.root) options.push_back("--root");
        if (settings_.root_id) options.push_back("--root-id");
    }
    if (!saw_elapsed_ && settings_.min_elapsed_s) options.push_back("--min-elapsed");
    return options;
}

} // namespace JotwellLog
