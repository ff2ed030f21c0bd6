// ThreadOrder: the rules in turn, each keeping the candidates it cannot
// tell apart for the next.
#include "thread_order.h"

#include <tuple>

namespace JotwellLog {

namespace {

int phase_of(Scope s) { return s == Scope::open ? 0 : s == Scope::plain ? 1 : 2; }

bool has_ticks(const Record& r) { return r.has_counter[major_tick] && r.has_counter[minor_tick]; }

bool has_root(const Record& r) { return !r.names[root].empty() || !r.names[root_id].empty(); }

bool has_depths(const Record& r) { return r.has_counter[major_depth] && r.has_counter[minor_depth]; }

// The Open of a new context's workflow: its first scope record.
bool fresh_start(const Record& r)
{
    return r.scope == Scope::open && has_ticks(r) && has_depths(r) && r.counters[major_tick] == 0 &&
           r.counters[minor_tick] == 1 && r.counters[major_depth] == 0 && r.counters[minor_depth] == 1;
}

std::tuple<std::int32_t, std::int32_t, int> rise(const Record& r)
{
    return {r.counters[major_tick], r.counters[minor_tick], phase_of(r.scope)};
}

} // namespace

ThreadOrder::Thread& ThreadOrder::thread(const Record& r)
{
    const std::pair<std::int64_t, std::uint64_t> key(r.pid, r.tid);
    if (!last_ || key != last_key_) {
        last_ = &threads_[key];
        last_key_ = key;
    }
    return *last_;
}

std::vector<std::size_t>* ThreadOrder::scopes_of(Thread& t, std::uint32_t input)
{
    for (auto& [in, places] : t.of_input)
        if (in == input) return &places;
    return nullptr;
}

bool ThreadOrder::continues(const Thread& t, const Record& r) const
{
    if (!t.known) return true;
    if (t.has_root && has_root(r) && (t.root != r.names[root] || t.root_id != r.names[root_id])) return false;
    if (r.scope == Scope::close && r.counters[minor_tick] == 0) return r.counters[major_tick] >= t.major;
    return rise(r) >= std::make_tuple(t.major, t.minor, t.phase);
}

std::size_t ThreadOrder::first(const Candidate* c, std::size_t n)
{
    Thread& t = thread(*c[0].record);
    const auto keep = [&](auto&& wanted) {
        next_.clear();
        for (std::size_t i : kept_)
            if (wanted(i)) next_.push_back(i);
        if (!next_.empty()) kept_.swap(next_);
    };
    kept_.clear();
    for (std::size_t i = 0; i < n; ++i) kept_.push_back(i);

    // The least rise among the counted records that continue the last
    // workflow, or among all counted ones when none does; records without
    // counters stay for the rules below. Once the last workflow's outermost
    // scope has closed, a new context's first Open begins the next one.
    bool fresh = false;
    if (t.ended)
        for (std::size_t i : kept_) fresh = fresh || fresh_start(*c[i].record);
    const auto goes_on = [&](const Record& r) { return fresh ? fresh_start(r) : continues(t, r); };
    bool any_goes_on = false;
    for (std::size_t i : kept_) any_goes_on = any_goes_on || (has_ticks(*c[i].record) && goes_on(*c[i].record));
    const Record* least = nullptr;
    for (std::size_t i : kept_) {
        const Record& r = *c[i].record;
        if (has_ticks(r) && (!any_goes_on || goes_on(r)) && (!least || rise(r) < rise(*least))) least = &r;
    }
    if (least)
        keep([&](std::size_t i) {
            const Record& r = *c[i].record;
            return !has_ticks(r) || (rise(r) == rise(*least) && (!any_goes_on || goes_on(r)));
        });

    if (t.any) {
        const std::uint32_t owner = t.open.empty() ? t.last_input : t.open.back();
        keep([&](std::size_t i) { return c[i].input == owner; });
    }

    std::size_t best = kept_.front();
    for (std::size_t i : kept_)
        if (std::tie(c[i].name_rank, c[i].input) < std::tie(c[best].name_rank, c[best].input)) best = i;
    return best;
}

void ThreadOrder::passed(const Record& r, std::uint32_t input)
{
    Thread& t = thread(r);
    t.any = true;
    t.last_input = input;
    if (r.scope == Scope::open) {
        std::vector<std::size_t>* mine = scopes_of(t, input);
        if (!mine) {
            t.of_input.emplace_back(input, std::vector<std::size_t>());
            mine = &t.of_input.back().second;
        }
        mine->push_back(t.open.size());
        t.open.push_back(input);
    } else if (r.scope == Scope::close) {
        // Scopes of other services opened inside the one it ends end with it,
        // as a timeline draws them.
        std::vector<std::size_t>* mine = scopes_of(t, input);
        if (mine && !mine->empty()) {
            const std::size_t at = mine->back();
            while (t.open.size() > at + 1) {
                scopes_of(t, t.open.back())->pop_back();
                t.open.pop_back();
            }
            t.open.pop_back();
            mine->pop_back();
        }
    }
    if (has_ticks(r)) {
        t.known = true;
        t.major = r.counters[major_tick];
        t.minor = r.counters[minor_tick];
        t.phase = phase_of(r.scope);
        t.ended =
            r.scope == Scope::close && has_depths(r) && r.counters[major_depth] == 0 && r.counters[minor_depth] == 1;
        t.has_root = has_root(r);
        if (t.root != r.names[root]) t.root = r.names[root];
        if (t.root_id != r.names[root_id]) t.root_id = r.names[root_id];
    }
}

} // namespace JotwellLog
