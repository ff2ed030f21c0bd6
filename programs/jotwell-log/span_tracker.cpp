// SpanTracker: one stack of open scopes per thread of each service, and
// one per thread across its services for the parents.
#include "span_tracker.h"

#include <algorithm>
#include <charconv>

namespace JotwellLog {

namespace {

// FNV-1a over the bytes given, in an order that does not depend on the
// host's, then mixed (SplitMix64's finaliser) so that alike inputs give
// unlike ids.
class Hash {
public:
    void bytes(std::string_view s)
    {
        for (const char c : s) byte(static_cast<unsigned char>(c));
        byte(0);
    }
    void number(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(v >> (8 * i)));
    }
    void byte(unsigned char b)
    {
        h_ ^= b;
        h_ *= 1099511628211ull;
    }
    std::uint64_t value() const { return h_; }

    static std::uint64_t mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t h_ = 14695981039346656037ull;
};

bool is_position(std::string_view text, const std::string& name, const std::string& id)
{
    return text.size() == name.size() + 1 + id.size() && text.compare(0, name.size(), name) == 0 &&
           text[name.size()] == '#' && text.compare(name.size() + 1, id.size(), id) == 0;
}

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

ScopeKind SpanTracker::kind_of(const Record& r, std::string_view text, bool xml)
{
    const auto& n = r.names;
    const bool at_top = !r.has_counter[major_depth] || r.counters[major_depth] == 0;
    // A workflow scope's base sets the callee before its Open is written.
    if ((!n[callee].empty() || !n[callee_id].empty()) && is_position(text, n[callee], n[callee_id]))
        return n[root] == n[callee] && n[root_id] == n[callee_id] && at_top ? ScopeKind::root : ScopeKind::step;
    // So does an actor scope's base with its actor.
    if (!n[developer].empty() && text == n[developer]) return ScopeKind::developer;
    if (!n[architect].empty() && text == n[architect]) return ScopeKind::architect;
    // An XML log shows every column of a thread with a context, and a call
    // always has one; an actor scope on a thread without one shows none.
    if (xml) return r.has_counter[major_tick] ? ScopeKind::call : ScopeKind::actor;
    // Actor columns with a text in them: the log shows the actors, so this
    // is not an actor scope.
    if (!n[user].empty() || !n[architect].empty() || !n[developer].empty()) return ScopeKind::call;
    for (int k = root; k <= callee_id; ++k)
        if (!n[k].empty()) return ScopeKind::unknown;
    // No workflow column shown: only the text's "name#id" tells.
    if (text.find('#') != std::string_view::npos)
        return at_top && r.has_counter[major_depth] ? ScopeKind::root : ScopeKind::step;
    return ScopeKind::unknown;
}

std::uint64_t SpanTracker::identity(const Record& r, char salt)
{
    Hash h;
    h.byte(static_cast<unsigned char>(salt));
    h.bytes(r.service);
    h.number(static_cast<std::uint64_t>(r.pid));
    h.number(r.tid);
    h.number(static_cast<std::uint64_t>(r.time_ms));
    if (r.has_rank) {
        h.byte('w');
        h.number(r.rank);
    } else if (r.rank_digits >= 0) {
        h.byte('d');
        h.number(static_cast<std::uint64_t>(r.rank_digits));
    } else {
        h.byte('n');
    }
    for (int c = 0; c < counter_count; ++c) {
        h.byte(r.has_counter[c] ? 'c' : 'n');
        if (r.has_counter[c]) h.number(static_cast<std::uint32_t>(r.counters[c]));
    }
    h.bytes(r.message);
    return h.value();
}

std::uint64_t SpanTracker::id_for(Thread& thread, const Record& r, char salt)
{
    const std::uint64_t base = identity(r, salt);
    if (r.time_ms != thread.ms) {
        thread.ms = r.time_ms;
        thread.in_ms.clear();
    }
    const auto alike = static_cast<std::uint64_t>(std::count(thread.in_ms.begin(), thread.in_ms.end(), base));
    thread.in_ms.push_back(base);
    // 63 bits, so that a signed 64-bit column holds it too; 0 is no scope.
    const std::uint64_t id = Hash::mix(base ^ Hash::mix(alike)) >> 1;
    return id ? id : 1;
}

void SpanTracker::begin_input(const InputInfo& info)
{
    series_now_ = series_.emplace(info.series, static_cast<std::uint32_t>(series_.size())).first->second;
    if (series_xml_.size() <= series_now_) series_xml_.resize(series_now_ + 1);
    series_xml_[series_now_] = info.format == LogFormat::xml;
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
    // The span fields are set on the record handed in (they are mutable for
    // this), so that no record is copied on its way.
    r.seq = ++seq_;
    r.span_id = 0;
    r.parent_span_id = 0;
    r.scope_name.clear();
    r.scope_kind = ScopeKind::unknown;
    r.has_elapsed = false;
    r.elapsed_s = 0;
    const std::uint32_t series = series_of(r);
    const std::tuple<std::uint32_t, std::int64_t, std::uint64_t> key(series, r.pid, r.tid);
    if (!last_thread_ || key != last_key_) {
        last_thread_ = &threads_[key];
        last_key_ = key;
    }
    Thread& thread = *last_thread_;
    if (!thread.track) thread.track = &tracks_[{r.pid, r.tid}];
    Track& track = *thread.track;
    const bool xml = series < series_xml_.size() && series_xml_[series];
    if (r.scope == Scope::open) {
        if (thread.open.size() == thread.depth) thread.open.emplace_back();
        Open& o = thread.open[thread.depth++];
        o.id = id_for(thread, r, 'o');
        o.parent = track.empty() ? 0 : track.back();
        o.name = scope_name(r.message);
        o.kind = kind_of(r, r.message, xml);
        track.push_back(o.id);
        r.span_id = o.id;
        r.parent_span_id = o.parent;
        r.scope_name = o.name;
        r.scope_kind = o.kind;
    } else if (r.scope == Scope::close) {
        std::size_t text_end = r.message.size();
        r.has_elapsed = elapsed(r.message, r.elapsed_s, text_end);
        if (thread.depth) {
            const Open& o = thread.open[--thread.depth];
            r.span_id = o.id;
            r.parent_span_id = o.parent;
            r.scope_name = o.name;
            r.scope_kind = o.kind;
            // Scopes of other services opened inside it and still open
            // (their Close lost) nest nothing after it.
            const auto at = std::find(track.rbegin(), track.rend(), o.id);
            if (at != track.rend()) track.erase(std::prev(at.base()), track.end());
        } else {
            const std::string_view text = std::string_view(r.message).substr(0, text_end);
            r.span_id = id_for(thread, r, 'c');
            r.scope_name = scope_name(text);
            r.scope_kind = kind_of(r, text, xml);
        }
    } else {
        r.span_id = thread.depth ? thread.open[thread.depth - 1].id : 0;
    }
    next_.record(r);
}

} // namespace JotwellLog
