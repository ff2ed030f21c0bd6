// SpanTracker: one stack of open scopes per thread of each service.
#include "span_tracker.h"

#include <algorithm>
#include <charconv>

namespace JotwellLog {

namespace {

bool whole(std::string_view s, long long& v)
{
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 0;
}

} // namespace

bool SpanTracker::elapsed(std::string_view message, double& seconds, std::size_t& text_end)
{
    const std::size_t colon = message.rfind(": ");
    if (colon == std::string_view::npos) return false;
    std::string_view t = message.substr(colon + 2);
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) t.remove_prefix(1);
    long long days = 0, hours = 0, minutes = 0;
    if (const std::size_t d = t.find("::"); d != std::string_view::npos) {
        if (!whole(t.substr(0, d), days)) return false;
        t.remove_prefix(d + 2);
    }
    long long* const fields[] = {&hours, &minutes};
    const std::size_t colons = static_cast<std::size_t>(std::count(t.begin(), t.end(), ':'));
    if (colons > 2) return false;
    for (std::size_t i = 2 - colons; i < 2; ++i) {
        const std::size_t c = t.find(':');
        if (!whole(t.substr(0, c), *fields[i])) return false;
        t.remove_prefix(c + 1);
    }
    // Only digits, a point and an exponent: from_chars alone would take
    // "inf", "nan" and a sign.
    if (t.empty() || t.find_first_not_of("0123456789.e-+") != std::string_view::npos || t[0] == '-' || t[0] == '+')
        return false;
    double s = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), s);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    const double total =
        static_cast<double>(days) * 86400 + static_cast<double>(hours) * 3600 + static_cast<double>(minutes) * 60 + s;
    seconds = negative ? -total : total;
    text_end = colon;
    return true;
}

std::string_view SpanTracker::scope_name(std::string_view open_message)
{
    const std::size_t hash = open_message.rfind('#');
    return hash == std::string_view::npos ? open_message : open_message.substr(0, hash);
}

void SpanTracker::begin_input(const InputInfo& info)
{
    series_now_ = series_.emplace(info.series, static_cast<std::uint32_t>(series_.size())).first->second;
    input_series_[info.name] = series_now_;
    last_input_.clear();
    next_.begin_input(info);
}

std::uint32_t SpanTracker::series_of(const Record& r)
{
    if (!r.input) return series_now_;
    if (*r.input != last_input_ || last_input_.empty()) {
        const auto found = input_series_.find(*r.input);
        last_input_ = *r.input;
        last_series_ = found == input_series_.end() ? series_now_ : found->second;
    }
    return last_series_;
}

void SpanTracker::record(const Record& r)
{
    // Every span field is set, whatever the record held before.
    r.seq = ++seq_;
    r.parent_span_id = 0;
    r.has_elapsed = false;
    r.elapsed_s = 0;
    Thread& thread = threads_[{series_of(r), r.pid, r.tid}];
    const std::uint64_t around = thread.depth ? thread.open[thread.depth - 1].id : 0;
    if (r.scope == Scope::open) {
        if (thread.open.size() == thread.depth) thread.open.emplace_back();
        Open& o = thread.open[thread.depth++];
        o.id = next_id_++;
        o.name = scope_name(r.message);
        r.span_id = o.id;
        r.parent_span_id = around;
        r.scope_name = o.name;
    } else if (r.scope == Scope::close) {
        std::size_t text_end = r.message.size();
        r.has_elapsed = elapsed(r.message, r.elapsed_s, text_end);
        if (thread.depth) {
            const Open& o = thread.open[--thread.depth];
            r.span_id = o.id;
            r.parent_span_id = thread.depth ? thread.open[thread.depth - 1].id : 0;
            r.scope_name = o.name;
        } else {
            r.span_id = next_id_++;
            r.scope_name = scope_name(std::string_view(r.message).substr(0, text_end));
        }
    } else {
        r.span_id = around;
        r.scope_name.clear();
    }
    next_.record(r);
}

} // namespace JotwellLog
