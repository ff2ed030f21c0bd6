// Span ids: an Open and its Close share one, per thread of each service,
// across the files of a series; the records between them carry it; and
// the elapsed time read from a Close record's message.
#include "reader_test_support.h"
#include "span_tracker.h"

#include <gtest/gtest.h>

using namespace JotwellLog;

TEST(SpanTrackerTest, ScopesNestPerThreadOfEachService)
{
    const struct {
        const char* series; // a new input starts where the series changes
        std::uint64_t tid;
        Scope scope;
        const char* message;
        std::uint64_t span, parent;
        const char* name;
        double elapsed; // -1: none
    } cases[] = {
        {"orders", 1, Scope::open, "orders#A-1", 1, 0, "orders", -1},
        {"orders", 1, Scope::open, "validate#A-1", 2, 1, "validate", -1},
        {"orders", 2, Scope::open, "call payments", 3, 0, "call payments", -1},
        {"orders", 1, Scope::plain, "inside", 2, 0, "", -1},
        {"orders", 1, Scope::close, "validate#A-1: 0.004", 2, 1, "validate", 0.004},
        // The same step again is another scope.
        {"orders", 1, Scope::open, "validate#A-1", 4, 1, "validate", -1},
        // Another service on the same thread has scopes of its own.
        {"payments", 1, Scope::plain, "other service", 0, 0, "", -1},
        {"payments", 1, Scope::close, "lost#9: 1:2.5", 5, 0, "lost", 62.5},
        // The series' next file: its scopes go on.
        {"orders", 1, Scope::close, "validate#A-1: 0.02", 4, 1, "validate", 0.02},
        {"orders", 2, Scope::close, "payments approved: 0.012", 3, 0, "call payments", 0.012},
        {"orders", 1, Scope::close, "orders#A-1: 1.5", 1, 0, "orders", 1.5},
        {"orders", 1, Scope::plain, "after", 0, 0, "", -1},
    };
    reader_test::CollectingSink sink;
    SpanTracker spans(sink);
    std::string series;
    for (const auto& k : cases) {
        if (series != k.series) {
            series = k.series;
            InputInfo info;
            info.series = series;
            spans.begin_input(info);
        }
        Record r;
        r.clear();
        r.pid = 4242;
        r.tid = k.tid;
        r.scope = k.scope;
        r.message = k.message;
        spans.record(r);
    }
    ASSERT_EQ(std::size(cases), sink.records.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Record& r = sink.records[i];
        const auto& k = cases[i];
        EXPECT_EQ(k.span, r.span_id) << k.message;
        EXPECT_EQ(k.parent, r.parent_span_id) << k.message;
        EXPECT_EQ(k.name, r.scope_name) << k.message;
        EXPECT_EQ(k.elapsed >= 0, r.has_elapsed) << k.message;
        if (k.elapsed >= 0) {
            EXPECT_DOUBLE_EQ(k.elapsed, r.elapsed_s) << k.message;
        }
        EXPECT_EQ(k.message, r.message);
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
        Scope scope;
        std::uint64_t span, parent;
    } cases[] = {
        {&orders, Scope::open, 1, 0},    {&payments, Scope::open, 2, 0}, {&orders, Scope::open, 3, 1},
        {&payments, Scope::plain, 2, 0}, {&orders, Scope::close, 3, 1},  {&payments, Scope::close, 2, 0},
        {&orders, Scope::close, 1, 0},
    };
    for (const auto& k : cases) {
        Record r;
        r.clear();
        r.input = k.input;
        r.pid = 4242;
        r.tid = 1;
        r.scope = k.scope;
        r.message = "m";
        spans.record(r);
    }
    ASSERT_EQ(std::size(cases), sink.records.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].span, sink.records[i].span_id) << i;
        EXPECT_EQ(cases[i].parent, sink.records[i].parent_span_id) << i;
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
