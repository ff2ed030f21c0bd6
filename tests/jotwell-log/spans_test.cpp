// Span ids: an Open and its Close share one, per thread of each service,
// across the files of a series; the records between them carry it; a
// scope's parent is the thread's innermost scope, of any service; the id
// comes from the Open record, the same in every run; what opened a scope;
// and the elapsed time read from a Close record's message.
#include "reader_test_support.h"
#include "span_tracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace JotwellLog;

namespace {

// One record as a series' reader hands it over.
struct Given {
    const char* series; // a new input starts where the series changes
    std::uint64_t tid;
    std::int64_t ms;
    Scope scope;
    const char* message;
};

// The records through a tracker, in turn.
std::vector<Record> tracked(const Given* given, std::size_t n)
{
    reader_test::CollectingSink sink;
    SpanTracker spans(sink);
    std::string series;
    for (std::size_t i = 0; i < n; ++i) {
        const Given& g = given[i];
        if (series != g.series) {
            series = g.series;
            InputInfo info;
            info.series = series;
            spans.begin_input(info);
        }
        Record r;
        r.clear();
        r.service = g.series;
        r.pid = 4242;
        r.tid = g.tid;
        r.time_ms = g.ms;
        r.scope = g.scope;
        r.message = g.message;
        spans.record(r);
    }
    return sink.records;
}

} // namespace

// Scopes are named by letters here: the same letter, the same id; another
// letter, another id; '-' none (0).
TEST(SpanTrackerTest, ScopesNestPerThreadAcrossItsServices)
{
    const struct {
        Given given;
        char span, parent;
        const char* name;
        double elapsed; // -1: none
    } cases[] = {
        {{"orders", 1, 10, Scope::open, "orders#A-1"}, 'a', '-', "orders", -1},
        {{"orders", 1, 11, Scope::open, "validate#A-1"}, 'b', 'a', "validate", -1},
        {{"orders", 2, 11, Scope::open, "call payments"}, 'c', '-', "call payments", -1},
        {{"orders", 1, 12, Scope::plain, "inside"}, 'b', '-', "", -1},
        {{"orders", 1, 12, Scope::close, "validate#A-1: 0.004"}, 'b', 'a', "validate", 0.004},
        // The same step again, in the same millisecond: another scope.
        {{"orders", 1, 12, Scope::open, "validate#A-1"}, 'd', 'a', "validate", -1},
        // A step the thread routed to a device nests in its caller's step.
        {{"payments", 1, 13, Scope::open, "charge#A-1"}, 'e', 'd', "charge", -1},
        {{"payments", 1, 13, Scope::plain, "charging"}, 'e', '-', "", -1},
        {{"payments", 2, 13, Scope::plain, "another thread"}, '-', '-', "", -1},
        {{"payments", 1, 14, Scope::close, "charge#A-1: 0.001"}, 'e', 'd', "charge", 0.001},
        // A Close whose Open was never read: a scope of its own, at the top.
        {{"payments", 1, 14, Scope::close, "lost#9: 1:2.5"}, 'f', '-', "lost", 62.5},
        // The series' next file: its scopes go on.
        {{"orders", 1, 15, Scope::close, "validate#A-1: 0.02"}, 'd', 'a', "validate", 0.02},
        {{"orders", 2, 15, Scope::close, "payments approved: 0.012"}, 'c', '-', "call payments", 0.012},
        {{"orders", 1, 16, Scope::close, "orders#A-1: 1.5"}, 'a', '-', "orders", 1.5},
        {{"orders", 1, 16, Scope::plain, "after"}, '-', '-', "", -1},
    };
    std::vector<Given> given;
    for (const auto& k : cases) given.push_back(k.given);
    const std::vector<Record> got = tracked(given.data(), given.size());
    ASSERT_EQ(std::size(cases), got.size());
    std::map<char, std::uint64_t> ids{{'-', 0}};
    std::set<std::uint64_t> distinct{0};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Record& r = got[i];
        const auto& k = cases[i];
        SCOPED_TRACE(k.given.message);
        EXPECT_EQ(i + 1, r.seq);
        if (!ids.count(k.span)) {
            ids[k.span] = r.span_id;
            EXPECT_TRUE(distinct.insert(r.span_id).second) << "an id given twice";
        }
        EXPECT_EQ(ids[k.span], r.span_id);
        EXPECT_EQ(ids.at(k.parent), r.parent_span_id);
        EXPECT_EQ(k.name, r.scope_name);
        EXPECT_EQ(k.elapsed >= 0, r.has_elapsed);
        if (k.elapsed >= 0) {
            EXPECT_DOUBLE_EQ(k.elapsed, r.elapsed_s);
        }
        EXPECT_EQ(k.given.message, r.message);
        EXPECT_LT(r.span_id, 1ull << 63);
    }

    // Another run, or one that starts at a later record (a follow started
    // again, a series whose first files are gone), gives every scope it
    // sees opened the same id.
    for (std::size_t from : {std::size_t(0), std::size_t(5), std::size_t(6)}) {
        SCOPED_TRACE(from);
        const std::vector<Record> again = tracked(given.data() + from, given.size() - from);
        for (std::size_t i = from; i < given.size(); ++i) {
            if (given[i].scope != Scope::open) continue;
            EXPECT_EQ(got[i].span_id, again[i - from].span_id) << given[i].message;
        }
    }
}

TEST(SpanTrackerTest, InterleavedInputsKeepTheirServices)
{
    // Two services' inputs begun first, then their records by time.
    reader_test::CollectingSink sink;
    SpanTracker spans(sink);
    const std::string orders = "orders.log", payments = "payments.xml";
    for (const std::string* name : {&orders, &payments}) {
        InputInfo info;
        info.name = *name;
        info.series = *name + " series";
        spans.begin_input(info);
    }
    const struct {
        const std::string* input;
        std::uint64_t tid;
        Scope scope;
        char span, parent;
    } cases[] = {
        {&orders, 1, Scope::open, 'a', '-'},  {&payments, 2, Scope::open, 'b', '-'},
        {&orders, 1, Scope::open, 'c', 'a'},  {&payments, 2, Scope::plain, 'b', '-'},
        {&orders, 1, Scope::close, 'c', 'a'}, {&payments, 2, Scope::close, 'b', '-'},
        {&orders, 1, Scope::close, 'a', '-'},
    };
    for (const auto& k : cases) {
        Record r;
        r.clear();
        r.input = k.input;
        r.pid = 4242;
        r.tid = k.tid;
        r.scope = k.scope;
        r.message = "m";
        spans.record(r);
    }
    ASSERT_EQ(std::size(cases), sink.records.size());
    std::map<char, std::uint64_t> ids{{'-', 0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Record& r = sink.records[i];
        if (!ids.count(cases[i].span)) ids[cases[i].span] = r.span_id;
        EXPECT_EQ(ids[cases[i].span], r.span_id) << i;
        EXPECT_EQ(ids.at(cases[i].parent), r.parent_span_id) << i;
    }
    EXPECT_EQ(4u, ids.size());
}

TEST(SpanTrackerTest, AnIdNamesTheOpenRecordItCameFrom)
{
    // Records alike but for one thing each: each gets another id.
    Record base;
    base.clear();
    base.service = "orders";
    base.pid = 4242;
    base.tid = 7;
    base.time_ms = 1245074607484;
    base.scope = Scope::open;
    base.message = "validate#A-1";
    const std::function<void(Record&)> changes[] = {
        [](Record&) {},
        [](Record& r) { r.service = "payments"; },
        [](Record& r) { r.pid = 4243; },
        [](Record& r) { r.tid = 8; },
        [](Record& r) { r.time_ms += 1; },
        [](Record& r) { r.message = "validate#A-2"; },
        [](Record& r) { r.rank_digits = 7; },
        [](Record& r) {
            r.has_rank = true;
            r.rank = 7;
        },
        [](Record& r) {
            r.has_counter[minor_tick] = true;
            r.counters[minor_tick] = 3;
        },
        // An Open's id and that of a Close whose Open was never read.
        [](Record& r) { r.scope = Scope::close; },
    };
    std::set<std::uint64_t> ids;
    for (const auto& change : changes) {
        reader_test::CollectingSink sink;
        SpanTracker spans(sink);
        Record r = base;
        change(r);
        spans.record(r);
        ids.insert(sink.records.at(0).span_id);
    }
    EXPECT_EQ(std::size(changes), ids.size());
    EXPECT_EQ(0u, ids.count(0));
}

TEST(SpanTrackerTest, WhatOpenedAScope)
{
    // The fields a scope's Open record shows, as the library writes them.
    const struct {
        const char* what;
        const char* text;
        std::array<const char*, name_count> names;
        int major_depth; // -1: not shown
        bool xml;
        ScopeKind kind;
    } cases[] = {
        {"a root", "orders#A-1", {"orders", "A-1", "", "", "orders", "A-1", "carol"}, 0, false, ScopeKind::root},
        {"a step",
         "charge#A-1",
         {"orders", "A-1", "orders", "A-1", "charge", "A-1", "carol"},
         1,
         false,
         ScopeKind::step},
        {"a step named as its root",
         "orders#A-1",
         {"orders", "A-1", "orders", "A-1", "orders", "A-1"},
         1,
         false,
         ScopeKind::step},
        {"an architect",
         "core",
         {"orders", "A-1", "", "", "orders", "A-1", "carol", "core"},
         0,
         false,
         ScopeKind::architect},
        {"a developer",
         "alice",
         {"orders", "A-1", "", "", "orders", "A-1", "carol", "core", "alice"},
         0,
         false,
         ScopeKind::developer},
        {"a call", "call payments", {"orders", "A-1", "", "", "orders", "A-1", "carol"}, 0, false, ScopeKind::call},
        {"a call in XML", "call payments", {"orders", "A-1"}, 0, true, ScopeKind::call},
        {"an actor in XML, no context", "alice", {}, -1, true, ScopeKind::actor},
        // Columns the log does not show: a "name#id" is a step, the rest
        // cannot be told.
        {"no columns, a position", "charge#A-1", {}, -1, false, ScopeKind::step},
        {"counters only, a position at the top", "orders#A-1", {}, 0, false, ScopeKind::root},
        {"no columns", "alice", {}, -1, false, ScopeKind::unknown},
        {"workflow columns, no actors",
         "alice",
         {"orders", "A-1", "", "", "orders", "A-1"},
         0,
         false,
         ScopeKind::unknown},
    };
    for (const auto& k : cases) {
        Record r;
        r.clear();
        for (int n = 0; n < name_count; ++n)
            if (k.names[n]) r.names[n] = k.names[n];
        if (k.major_depth >= 0) {
            r.has_counter.fill(true);
            r.counters[major_depth] = k.major_depth;
        }
        EXPECT_EQ(k.kind, SpanTracker::kind_of(r, k.text, k.xml)) << k.what;
    }
}

TEST(SpanTrackerTest, ElapsedTimeAtTheEndOfACloseMessage)
{
    const struct {
        const char* message;
        bool found;
        double seconds;
        std::size_t text_end;
    } cases[] = {
        {"a/b#7: 0.006", true, 0.006, 5},
        {"x: 0", true, 0, 1},
        {"x: 1:1", true, 61, 1},
        {"x: 1:60", true, 120, 1},
        {"x: 1:0:0", true, 3600, 1},
        {"x: 1::1:1:1.5", true, 90061.5, 1},
        {"x: -0.25", true, -0.25, 1},
        {"x: 1.2e-05", true, 1.2e-05, 1},
        {"call: a: b: 12.3457", true, 12.3457, 10},
        {"two\nlines: 0.5", true, 0.5, 9},
        {"no elapsed", false, 0, 0},
        {"x: ", false, 0, 0},
        {"x: soon", false, 0, 0},
        {"x: inf", false, 0, 0},
        {"x: +1", false, 0, 0},
        {"x: 1:2:3:4", false, 0, 0},
        {"x: 1::", false, 0, 0},
        {"x: -:1", false, 0, 0},
        {"x: 0.5 s", false, 0, 0},
    };
    for (const auto& k : cases) {
        double seconds = -99;
        std::size_t text_end = 99;
        EXPECT_EQ(k.found, SpanTracker::elapsed(k.message, seconds, text_end)) << k.message;
        if (!k.found) continue;
        EXPECT_DOUBLE_EQ(k.seconds, seconds) << k.message;
        EXPECT_EQ(k.text_end, text_end) << k.message;
    }
}
