// The three outputs: JSON Lines that a JSON parser reads back field for
// field, the normalised text line, and a timeline whose events nest as the
// scopes did.
#include "json_escaper.h"
#include "json_lines_writer.h"
#include "log_time.h"
#include "reader_test_support.h"
#include "speedscope_writer.h"
#include "text_record_writer.h"
#include "trace_event_writer.h"
#include "tsv_writer.h"

#include "test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace JotwellLog;
using nlohmann::json;

namespace {

using reader_test::record_at;

Record full()
{
    Record r = record_at("2009/06/15 14:03:27.484", Scope::open, 3368, "posting \"invoice\"\n42 | \\ caf\xe9 \x01");
    r.service = "orders";
    r.has_rank = true;
    r.rank = 1234;
    r.level = 3;
    r.severity = 1;
    r.exception = true;
    for (int c = 0; c < counter_count; ++c) {
        r.has_counter[c] = true;
        r.counters[c] = c == minor_depth ? -1 : 10 + c;
    }
    const char* names[] = {"Billing", "B-17", "Invoice", "42", "Ledger", "7", "alice", "core", "dev/x", "bob"};
    for (int n = 0; n < name_count; ++n) r.names[n] = names[n];
    r.has_source = true;
    r.file = "src\\billing.cpp";
    r.line = 118;
    r.nested_lost = true;
    return r;
}

// What a writer made of records, through a real C stream.
template <class Writer, class... Args>
std::string written(const std::vector<Record>& records, Args... args)
{
    return reader_test::through_c_stream([&](OutputBuffer& out) {
        Writer w(out, args...);
        for (const Record& r : records) w.record(r);
        w.finish();
    });
}

} // namespace

TEST(JsonLinesWriterTest, EveryFieldUnderItsKeyAndNothingElse)
{
    Record odd = record_at("2009/06/15 14:03:27.481", Scope::plain, 1, "");
    odd.level = -1;
    odd.severity = -1;
    odd.service = "-";
    odd.rank_digits = 7; // a text log's rank_mask: the number modulo 100
    Record close = record_at("2009/06/15 14:03:27.481", Scope::close, 1, "x");
    close.severity = 3;
    const std::string text =
        written<JsonLinesWriter>({full(), record_at("2009/06/15 14:03:27.481", Scope::plain, 77, "m"), odd, close});
    const json expected[] = {
        {{"time", "2009-06-15T14:03:27.484Z"},
         {"epoch_ms", 1245074607484},
         {"service", "orders"},
         {"rank", 1234},
         {"rank_mod100", 34},
         {"level", "L"},
         {"severity", "warning"},
         {"exception", true},
         {"pid", 4242},
         {"tid", 3368},
         {"scope", "open"},
         {"major_tick", 10},
         {"minor_tick", 11},
         {"major_depth", 12},
         {"minor_depth", -1},
         {"root", "Billing"},
         {"root_id", "B-17"},
         {"caller", "Invoice"},
         {"caller_id", "42"},
         {"callee", "Ledger"},
         {"callee_id", "7"},
         {"user", "alice"},
         {"architect", "core"},
         {"developer", "dev/x"},
         {"consultant", "bob"},
         {"file", "src\\billing.cpp"},
         {"line", 118},
         {"nested_lost", true},
         // A byte that is not UTF-8 is read as ISO 8859-1.
         {"message", "posting \"invoice\"\n42 | \\ caf\xc3\xa9 \x01"}},
        {{"time", "2009-06-15T14:03:27.481Z"},
         {"epoch_ms", 1245074607481},
         {"level", "M"},
         {"pid", 4242},
         {"tid", 77},
         {"message", "m"}},
        {{"time", "2009-06-15T14:03:27.481Z"},
         {"epoch_ms", 1245074607481},
         {"service", "-"},
         {"rank_mod100", 7},
         {"level", "??"},
         {"severity", "?"},
         {"pid", 4242},
         {"tid", 1},
         {"message", ""}},
        {{"time", "2009-06-15T14:03:27.481Z"},
         {"epoch_ms", 1245074607481},
         {"level", "M"},
         {"severity", "assertion"},
         {"pid", 4242},
         {"tid", 1},
         {"scope", "close"},
         {"message", "x"}},
    };
    std::istringstream in(text);
    std::size_t i = 0;
    for (std::string line; std::getline(in, line); ++i) {
        ASSERT_LT(i, std::size(expected));
        EXPECT_EQ(expected[i], json::parse(line)) << line;
    }
    EXPECT_EQ(std::size(expected), i);
    // The keys come in the order the formats list the fields.
    EXPECT_EQ(
        0u,
        text.find(
            "{\"time\":\"2009-06-15T14:03:27.484Z\",\"epoch_ms\":1245074607484,\"service\":\"orders\",\"rank\":1234,"
            "\"rank_mod100\":34,\"level\":\"L\",\"severity\":"));
}

TEST(JsonLinesWriterTest, AllFieldsGiveEveryLineTheSameKeys)
{
    Record close = full();
    close.scope = Scope::close;
    close.span_id = 7;
    close.parent_span_id = 3;
    close.scope_name = "Billing";
    close.scope_kind = ScopeKind::root;
    close.has_elapsed = true;
    close.elapsed_s = 0.012345;
    Record bare = record_at("2009/06/15 14:03:27.481", Scope::plain, 77, "m");
    bare.level = -1;
    std::FILE* f = std::tmpfile();
    {
        OutputBuffer out(f);
        JsonLinesWriter w(out, true);
        w.record(close);
        w.record(bare);
        w.finish();
    }
    std::rewind(f);
    std::vector<nlohmann::ordered_json> lines;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) lines.push_back(nlohmann::ordered_json::parse(line));
    std::fclose(f);
    ASSERT_EQ(2u, lines.size());
    const std::vector<std::string> schema = {
#define JW_RECORD_FIELD(key, sql_type) #key,
#include "jotwell/logfile/record_fields.def"
    };
    for (const auto& j : lines) {
        std::vector<std::string> keys;
        for (const auto& item : j.items()) keys.push_back(item.key());
        EXPECT_EQ(schema, keys) << j.dump();
    }
    EXPECT_EQ(7, lines[0]["span_id"]);
    EXPECT_EQ(3, lines[0]["parent_span_id"]);
    EXPECT_EQ("Billing", lines[0]["scope_name"]);
    EXPECT_EQ("root", lines[0]["scope_kind"]);
    EXPECT_EQ(34, lines[0]["rank_mod100"]);
    EXPECT_EQ(0.012345, lines[0]["elapsed_s"].get<double>());
    // Where the record has nothing: the same type, empty.
    const nlohmann::ordered_json empty = {
        {"service", "-"},       {"rank", 0},       {"rank_mod100", -1},   {"severity", ""},   {"exception", false},
        {"scope", ""},          {"major_tick", 0}, {"root", ""},          {"file", ""},       {"line", 0},
        {"nested_lost", false}, {"span_id", 0},    {"parent_span_id", 0}, {"scope_name", ""}, {"scope_kind", ""},
        {"elapsed_s", 0},       {"level", "??"}};
    for (const auto& item : empty.items()) EXPECT_EQ(item.value(), lines[1][item.key()]) << item.key();
    EXPECT_EQ(lines[0]["epoch_ms"].type(), lines[1]["epoch_ms"].type());
}

TEST(TextRecordWriterTest, OneLineInOneLayout)
{
    Record bars = record_at("2009/06/15 14:03:27.481", Scope::plain, 77, "a\r\nb | c");
    bars.names[user] = "cust|x";
    bars.rank_digits = 7; // shown as the log shows it
    const std::string text = written<TextRecordWriter>({full(), bars});
    EXPECT_EQ(
        "2009/06/15 14:03:27.484|orders|1234|>=|W|X|4242|3368|{|10|11|12|-1|Billing|B-17|Invoice|42|Ledger|7|alice|"
        "core|dev/x|bob|src\\billing.cpp:118|lost|posting \"invoice\"\\n42 | \\ caf\xe9 \x01\n"
        "2009/06/15 14:03:27.481||007|==| | |4242|77| |||||||||||cust\\x7cx||||||a\\r\\nb | c\n",
        text);
}

TEST(TextRecordWriterTest, ColoursBySeverityAndLocalTimes)
{
    Record error = record_at("2009/06/15 14:03:27.481", Scope::plain, 7, "failed");
    error.severity = 2;
    const Record plain = record_at("2009/06/15 23:59:59.999", Scope::plain, 7, "fine");
    const struct {
        bool colors, local;
        const char* tz;    // as the C library reads TZ: XYZ-02:30 is east of UTC
        const char* first; // the start of the error's line
        const char* second;
    } cases[] = {
        {false, false, "XYZ-02:30", "2009/06/15 14:03:27.481|", "2009/06/15 23:59:59.999|"},
        {true, false, "XYZ-02:30", "\x1b[31m2009/06/15 14:03:27.481|", "2009/06/15 23:59:59.999|"},
        // Local times say their offset.
        {false, true, "XYZ-02:30", "2009/06/15 16:33:27.481+02:30|", "2009/06/16 02:29:59.999+02:30|"},
        {false, true, "XYZ+05", "2009/06/15 09:03:27.481-05:00|", "2009/06/15 18:59:59.999-05:00|"},
    };
    for (const auto& k : cases) {
        const test_support::ScopedEnv tz("TZ", k.tz);
        std::FILE* f = std::tmpfile();
        {
            OutputBuffer out(f);
            TextRecordWriter w(out, false, k.colors, k.local);
            w.record(error);
            w.record(plain);
            w.finish();
        }
        std::rewind(f);
        char block[4096];
        const std::string text(block, std::fread(block, 1, sizeof block, f));
        std::fclose(f);
        const std::size_t nl = text.find('\n');
        ASSERT_NE(std::string::npos, nl);
        const std::string first = text.substr(0, nl), second = text.substr(nl + 1);
        EXPECT_EQ(0u, first.rfind(k.first, 0)) << first;
        EXPECT_EQ(k.colors, first.size() > 4 && first.compare(first.size() - 4, 4, "\x1b[0m") == 0) << first;
        EXPECT_EQ(0u, second.rfind(k.second, 0)) << second;
        EXPECT_EQ(std::string::npos, second.find('\x1b')) << second;
    }
}

TEST(TraceEventWriterTest, ScopesNestPerThreadAndEveryThreadIsNamed)
{
    const char* t = "2009/06/15 14:03:27.481";
    Record orphan = record_at(t, Scope::close, 1, "Step#2: 0.001");
    const std::string text = written<TraceEventWriter>({
        record_at(t, Scope::open, 1, "Billing#B-17"),
        record_at(t, Scope::open, 1, "Ledger#7"),
        record_at(t, Scope::plain, 2, "other thread"),
        record_at(t, Scope::plain, 1, "posting"),
        record_at(t, Scope::close, 1, "Ledger#7: 0.000"),
        record_at("2009/06/15 14:03:27.490", Scope::close, 1, "Billing#B-17: 0.009"),
        orphan,
        record_at("2009/06/15 14:03:27.495", Scope::open, 2, "never closed"),
        record_at("2009/06/15 14:03:27.497", Scope::plain, 2, "last"),
    });
    const json doc = json::parse(text);
    EXPECT_EQ("2009-06-15T14:03:27.481Z", doc["otherData"]["origin"]);
    std::map<std::string, json> by_name;
    std::set<std::uint64_t> named;
    for (const json& e : doc["traceEvents"]) {
        if (e["ph"] == "M") {
            EXPECT_EQ("thread_name", e["name"]);
            named.insert(e["tid"].get<std::uint64_t>());
        } else {
            by_name[e["name"].get<std::string>()] = e;
        }
    }
    EXPECT_EQ((std::set<std::uint64_t>{1, 2}), named);
    // Named by the scope's name; its id goes with the arguments.
    const json& outer = by_name["Billing"];
    const json& inner = by_name["Ledger"];
    EXPECT_EQ("B-17", outer["args"]["id"]);
    const json& posting = by_name["posting"];
    ASSERT_EQ("X", outer["ph"]);
    ASSERT_EQ("X", inner["ph"]);
    ASSERT_EQ("i", posting["ph"]);
    // Microseconds from the first record; equal times are spread a
    // nanosecond apart so that the inner scope lies strictly inside the
    // outer one.
    EXPECT_DOUBLE_EQ(0.0, outer["ts"].get<double>());
    const double outer_end = outer["ts"].get<double>() + outer["dur"].get<double>();
    const double inner_end = inner["ts"].get<double>() + inner["dur"].get<double>();
    EXPECT_LT(outer["ts"].get<double>(), inner["ts"].get<double>());
    EXPECT_LT(inner["ts"].get<double>(), posting["ts"].get<double>());
    EXPECT_LT(posting["ts"].get<double>(), inner_end);
    EXPECT_LT(inner_end, outer_end);
    EXPECT_DOUBLE_EQ(9000.0, outer_end);
    EXPECT_EQ("Billing#B-17: 0.009", outer["args"]["close"]);
    EXPECT_EQ(true, by_name["Step#2: 0.001"]["args"]["unmatched_close"]);
    const json& open_end = by_name["never closed"];
    EXPECT_EQ(true, open_end["args"]["unclosed"]);
    // Ended just after the thread's last record, which lies inside it.
    EXPECT_DOUBLE_EQ(2000.001, open_end["dur"].get<double>());
}

TEST(TraceEventWriterTest, OneThreadAcrossServicesNestsAndNeverCrossesItsParent)
{
    // A step that routes its work to a device: the device's records come
    // between the step's Open and Close, on the same thread. The device's
    // Close has the step's millisecond but comes after the step's Close.
    const auto of = [](const char* service, const char* stamp, Scope scope, const std::string& message) {
        Record r = record_at(stamp, scope, 9, message);
        r.service = service;
        return r;
    };
    const char* t0 = "2009/06/15 14:03:27.481";
    const char* t1 = "2009/06/15 14:03:27.493";
    const std::string text = written<TraceEventWriter>({
        of("orders", t0, Scope::open, "charge#A-1"),
        of("orders_payments", t0, Scope::open, "authorise#A-1"),
        // A Close of the step's service must not end the device's scope.
        of("orders_payments", t0, Scope::open, "call bank"),
        of("orders_payments", "2009/06/15 14:03:27.490", Scope::close, "call bank: 9 ms"),
        of("orders", t1, Scope::close, "charge#A-1: 12 ms"),
        of("orders_payments", t1, Scope::close, "authorise#A-1: 12 ms"),
    });
    const json doc = json::parse(text);
    std::map<std::string, json> spans;
    std::vector<json> threads, processes, others;
    for (const json& e : doc["traceEvents"]) {
        if (e["ph"] == "X")
            spans[e["name"].get<std::string>()] = e;
        else if (e["ph"] == "M")
            (e["name"] == "thread_name" ? threads : processes).push_back(e);
        else
            others.push_back(e);
    }
    std::set<std::string> names;
    for (const auto& span : spans) names.insert(span.first);
    ASSERT_EQ((std::set<std::string>{"charge", "authorise", "call bank"}), names);
    EXPECT_EQ(0u, others.size()) << "the device's late Close is drawn already: " << json(others);
    ASSERT_EQ(1u, threads.size());
    EXPECT_EQ("thread 9 (orders, orders_payments)", threads[0]["args"]["name"]);
    ASSERT_EQ(1u, processes.size());
    EXPECT_EQ("orders, orders_payments (4242)", processes[0]["args"]["name"]);
    const auto end = [](const json& e) { return e["ts"].get<double>() + e["dur"].get<double>(); };
    const json &charge = spans["charge"], &authorise = spans["authorise"], &call = spans["call bank"];
    EXPECT_EQ("orders", charge["args"]["service"]);
    EXPECT_EQ("A-1", charge["args"]["id"]);
    EXPECT_EQ("orders_payments", authorise["args"]["service"]);
    EXPECT_LT(charge["ts"].get<double>(), authorise["ts"].get<double>());
    // Cut short by its parent's end, the device's step still ends before
    // it, in the numbers written.
    EXPECT_LT(end(authorise), end(charge));
    EXPECT_TRUE(authorise["args"].contains("cut")) << authorise;
    EXPECT_FALSE(charge["args"].contains("cut")) << charge;
    EXPECT_LT(authorise["ts"].get<double>(), call["ts"].get<double>());
    EXPECT_DOUBLE_EQ(9000.0, end(call));
    EXPECT_FALSE(call["args"].contains("cut")) << call;
}

TEST(TraceEventWriterTest, RecordsCenturiesApartArePlacedExactly)
{
    const char* first = "0001/01/01 00:00:00.000";
    const char* last = "9999/12/31 23:59:59.999";
    const char* before = "0000/06/01 12:00:00.000";
    std::int64_t first_ms, last_ms, before_ms;
    ASSERT_TRUE(LogTime::parse_stamp(first, first_ms));
    ASSERT_TRUE(LogTime::parse_stamp(last, last_ms));
    ASSERT_TRUE(LogTime::parse_stamp(before, before_ms));
    const std::string text = written<TraceEventWriter>({
        record_at(first, Scope::open, 1, "ages"),
        record_at(last, Scope::plain, 1, "at the end"),
        record_at(last, Scope::close, 1, "ages: long"),
        record_at(before, Scope::plain, 2, "before the origin"),
        record_at(before, Scope::plain, 2, "just after it"),
    });
    const json doc = json::parse(text);
    std::map<std::string, json> by_name;
    for (const json& e : doc["traceEvents"])
        if (e["ph"] != "M") by_name[e["name"].get<std::string>()] = e;
    // Microseconds from midnight of the first record's day, in whole
    // numbers where the log's milliseconds allow.
    const std::int64_t span_us = (last_ms - first_ms) * 1000;
    EXPECT_EQ(0, by_name["ages"]["ts"].get<std::int64_t>());
    EXPECT_EQ(span_us, by_name["at the end"]["ts"].get<std::int64_t>());
    // The Close lies a nanosecond after the record before it on its thread.
    EXPECT_NE(std::string::npos, text.find("\"dur\":" + std::to_string(span_us) + ".001,")) << text;
    EXPECT_EQ((before_ms - first_ms) * 1000, by_name["before the origin"]["ts"].get<std::int64_t>());
    EXPECT_NE(std::string::npos, text.find("\"ts\":" + std::to_string((before_ms - first_ms) * 1000 + 1) + ".999,"))
        << text;
}

namespace {

Record of(const char* service, std::uint64_t tid, const char* stamp, Scope scope, const std::string& message)
{
    Record r = record_at(stamp, scope, tid, message);
    r.service = service;
    return r;
}

// A thread whose step routed to a device outlives the caller's step in
// the same millisecond (its Close comes after the caller's), two more of
// the device's scopes are open when the caller's root ends, and two are
// never closed at all.
std::vector<Record> crossing()
{
    const char* t0 = "2009/06/15 14:03:27.481";
    const char* t1 = "2009/06/15 14:03:27.483";
    return {
        of("shop", 9, t0, Scope::open, "order#A-1"),
        of("shop", 9, t0, Scope::open, "charge#A-1"),
        of("shop_payments", 9, t0, Scope::open, "authorise#A-1"),
        of("shop", 9, t0, Scope::close, "charge#A-1: 0.000"),
        of("shop_payments", 9, t0, Scope::close, "authorise#A-1: 0.000"),
        of("shop_payments", 9, t1, Scope::open, "refund#A-1"),
        of("shop_payments", 9, t1, Scope::open, "bob"),
        of("shop", 9, t1, Scope::close, "order#A-1: 0.002"),
        of("shop", 9, t1, Scope::open, "order#A-2"),
        of("shop_payments", 9, t1, Scope::open, "charge#A-2"),
        of("shop_payments", 9, t1, Scope::plain, "charging"),
    };
}

} // namespace

// However the scopes of a thread's services end, each event on a track
// ends strictly before the one around it, in the numbers as written and
// as a viewer adds them up (floating point, from the first event).
TEST(TraceEventWriterTest, EveryChildEndsStrictlyInsideItsParent)
{
    for (const TrackBy by : {TrackBy::thread, TrackBy::service}) {
        SCOPED_TRACE(by == TrackBy::thread ? "thread" : "service");
        const json doc = json::parse(written<TraceEventWriter>(crossing(), by));
        std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::pair<double, double>>> tracks;
        double first = 1e300;
        for (const json& e : doc["traceEvents"])
            if (e["ph"] != "M") first = std::min(first, e["ts"].get<double>());
        std::size_t cut = 0;
        for (const json& e : doc["traceEvents"]) {
            if (e["ph"] != "X") continue;
            const double from = e["ts"].get<double>() - first;
            tracks[{e["pid"], e["tid"]}].push_back({from, from + e["dur"].get<double>()});
            cut += e["args"].contains("cut");
        }
        std::size_t events = 0;
        for (auto& [track, spans] : tracks) {
            std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) {
                return a.first < b.first || (a.first == b.first && a.second > b.second);
            });
            std::vector<std::pair<double, double>> open;
            for (const auto& span : spans) {
                while (!open.empty() && open.back().second <= span.first) open.pop_back();
                if (!open.empty()) {
                    EXPECT_LT(open.back().first, span.first);
                    EXPECT_LT(span.second, open.back().second)
                        << "[" << span.first << ", " << span.second << "] inside [" << open.back().first << ", "
                        << open.back().second << "]";
                }
                open.push_back(span);
            }
            events += spans.size();
        }
        EXPECT_EQ(7u, events);
        // A service's scopes are cut short only where they share a track
        // with another's.
        EXPECT_EQ(by == TrackBy::thread ? 3u : 0u, cut);
        EXPECT_EQ(by == TrackBy::thread ? 1u : 2u, tracks.size());
    }
}

// --tracks service: each service of a process is a process of the
// timeline's own, named after it; its steps on a thread are a track there.
TEST(TraceEventWriterTest, ServicesAsTracksOfTheirOwn)
{
    const json doc = json::parse(written<TraceEventWriter>(crossing(), TrackBy::service));
    std::map<std::int64_t, std::string> processes;
    std::map<std::int64_t, std::set<std::string>> scopes; // per pid written
    for (const json& e : doc["traceEvents"]) {
        if (e["ph"] == "M" && e["name"] == "process_name") processes[e["pid"]] = e["args"]["name"];
        if (e["ph"] == "M" && e["name"] == "thread_name") {
            EXPECT_EQ("thread 9", e["args"]["name"]) << e;
        }
        if (e["ph"] != "X") continue;
        scopes[e["pid"]].insert(e["name"].get<std::string>());
        EXPECT_EQ(4242, e["args"]["pid"]) << e;
        EXPECT_EQ(e["pid"] == 1 ? "shop" : "shop_payments", e["args"]["service"]) << e;
    }
    EXPECT_EQ((std::map<std::int64_t, std::string>{{1, "shop (4242)"}, {2, "shop_payments (4242)"}}), processes);
    EXPECT_EQ((std::set<std::string>{"order", "charge"}), scopes[1]);
    EXPECT_EQ((std::set<std::string>{"authorise", "refund", "bob", "charge"}), scopes[2]);
}

// speedscope's file format: a profile per thread, every thread with a
// record among them; frames named by the scopes' names alone, one per
// name; each profile's events open and close as a stack, in time order.
TEST(SpeedscopeWriterTest, ProfilePerThreadFramesByNameAlone)
{
    std::vector<Record> records = crossing();
    const char* t2 = "2009/06/15 14:03:27.490";
    records.push_back(of("shop", 3, t2, Scope::plain, "a thread without scopes"));
    // A window that starts inside a workflow: Closes without their Opens.
    records.push_back(of("shop", 5, t2, Scope::plain, "picking"));
    records.push_back(of("shop_inventory", 5, t2, Scope::close, "pick#A-7: 0.004"));
    records.push_back(of("shop", 5, "2009/06/15 14:03:27.492", Scope::close, "order#A-7: 0.010"));
    const json doc = json::parse(written<SpeedscopeWriter>(records));
    EXPECT_EQ("https://www.speedscope.app/file-format-schema.json", doc["$schema"]);
    std::vector<std::string> frames;
    for (const json& f : doc["shared"]["frames"]) frames.push_back(f["name"]);
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ((std::vector<std::string>{"authorise", "bob", "charge", "order", "pick", "refund"}), frames);
    std::vector<std::string> names;
    std::map<std::string, std::vector<std::string>> drawn; // per profile: "O name" and "C name"
    for (const json& p : doc["profiles"]) {
        names.push_back(p["name"]);
        EXPECT_EQ("evented", p["type"]);
        std::vector<std::int64_t> stack;
        double at = p["startValue"].get<double>();
        for (const json& e : p["events"]) {
            EXPECT_LE(at, e["at"].get<double>()) << e;
            at = e["at"].get<double>();
            const std::int64_t frame = e["frame"];
            if (e["type"] == "O") {
                stack.push_back(frame);
            } else {
                ASSERT_FALSE(stack.empty()) << e;
                EXPECT_EQ(stack.back(), frame) << e;
                stack.pop_back();
            }
            drawn[p["name"]].push_back(
                e["type"].get<std::string>() + " " +
                doc["shared"]["frames"][static_cast<std::size_t>(frame)]["name"].get<std::string>());
        }
        EXPECT_TRUE(stack.empty()) << p["name"];
        EXPECT_LE(at, p["endValue"].get<double>());
    }
    EXPECT_EQ(
        (std::vector<std::string>{"thread 3 (shop), process 4242", "thread 5 (shop, shop_inventory), process 4242",
                                  "thread 9 (shop, shop_payments), process 4242"}),
        names);
    EXPECT_EQ(0u, drawn["thread 3 (shop), process 4242"].size());
    EXPECT_EQ((std::vector<std::string>{"O order", "O pick", "C pick", "C order"}),
              drawn["thread 5 (shop, shop_inventory), process 4242"]);
    EXPECT_EQ(14u, drawn["thread 9 (shop, shop_payments), process 4242"].size());
    // The thread with the most scopes is shown first.
    EXPECT_EQ(2, doc["activeProfileIndex"]);
}

// The escaper writes what nlohmann-json's serializer writes for a text of
// well-formed UTF-8, in runs longer and shorter than sixteen bytes, and
// reads a byte that is no UTF-8 as ISO 8859-1.
TEST(JsonEscaperTest, AsJsonsSerializerAndEveryByteKept)
{
    const std::string run(37, 'a');
    const std::vector<std::string> well_formed = {
        "",
        "plain",
        run + "\"" + run + "\\" + run,
        std::string("\0\x01\b\t\n\f\r\x1b\x1f\x7f", 11) + run,
        run + "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\x85" + run,
        std::string(15, 'x') + "\xc3\xa9" + std::string(15, 'y') + "\n",
    };
    for (const std::string& s : well_formed) {
        std::string got;
        JsonEscaper(got).quoted(s);
        EXPECT_EQ(json(s).dump(), got) << json(s).dump();
    }
    const struct {
        std::string in, out;
    } not_utf8[] = {
        {"caf\xe9", "\"caf\xc3\xa9\""},                          // a lone Latin-1 byte
        {run + "\xff\xc3(", "\"" + run + "\xc3\xbf\xc3\x83(\""}, // a sequence cut short
        {"\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\""},        // a surrogate
        {"\xc0\xaf\x01", "\"\xc3\x80\xc2\xaf\\u0001\""},         // overlong, then a control
        {"\xe2\x82", "\"\xc3\xa2\xc2\x82\""},                    // cut by the end
    };
    for (const auto& c : not_utf8) {
        std::string got = "[";
        JsonEscaper(got).quoted(c.in);
        EXPECT_EQ("[" + c.out, got);
        EXPECT_EQ(json::parse(c.out).get<std::string>().size() >= c.in.size(), true);
    }
}

// A TabSeparated row has the store table's columns in its order, with the
// values of JSON Lines' --all-fields: read back as ClickHouse reads it,
// field for field the same, whatever bytes the texts hold.
TEST(TsvWriterTest, TheStoreTablesColumnsWithTheValuesOfAllFieldsJsonLines)
{
    // The table's columns, but those worked out on insert.
    std::vector<std::string> columns;
    {
        std::ifstream sql(JOTWELL_STORE_TABLE);
        const std::regex column(R"(^    ([a-z_0-9]+) [A-Z][A-Za-z0-9]*,?$)");
        std::smatch m;
        for (std::string line; std::getline(sql, line);)
            if (std::regex_match(line, m, column)) columns.push_back(m[1]);
    }
    ASSERT_GT(columns.size(), 30u);

    std::vector<Record> records = {full(), record_at("2009/06/15 14:03:27.485", Scope::plain, 77, "")};
    records[1].rank_digits = 7;
    records[1].severity = -1;
    Record spans = record_at("2009/06/15 14:03:27.486", Scope::close, 3368, "done");
    spans.seq = 12;
    spans.span_id = 5;
    spans.parent_span_id = 2;
    spans.scope_name = "Billing\tB-17";
    spans.has_elapsed = true;
    spans.elapsed_s = 0.000125;
    records.push_back(spans);
    const std::string run(20, 'r');
    Record odd = record_at("2009/06/15 14:03:27.487", Scope::plain, 1, "");
    odd.message = run + std::string("\t\n\r\\\0\b\f\x01\x1f\x7f'\"", 12) + run +
                  "\xe9t\xc3\xa9 \xf0\x9f\x98\x80\xff\xc3(" + run + "\\n\\";
    odd.names[root] = "a\tb\\";
    odd.service = "svc\n1";
    records.push_back(odd);

    const std::string tsv = written<TsvWriter>(records);
    std::string jsonl;
    {
        std::FILE* f = std::tmpfile();
        {
            OutputBuffer out(f);
            JsonLinesWriter w(out, true);
            for (const Record& r : records) w.record(r);
            w.finish();
        }
        std::rewind(f);
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) jsonl.append(block, n);
        std::fclose(f);
    }
    std::istringstream rows(tsv), lines(jsonl);
    std::string row, line;
    std::size_t count = 0;
    while (std::getline(rows, row)) {
        ASSERT_TRUE(std::getline(lines, line));
        SCOPED_TRACE(line);
        // Split at the tabs, each value unescaped as ClickHouse does.
        std::vector<std::string> values(1);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const char c = row[i];
            if (c == '\t') {
                values.emplace_back();
            } else if (c != '\\') {
                values.back() += c;
            } else {
                ASSERT_LT(i + 1, row.size());
                const char e = row[++i];
                const char* const from = "tnrbf0\\";
                const char* const to = "\t\n\r\b\f\0\\";
                const char* at = std::strchr(from, e);
                ASSERT_TRUE(at && e) << "unknown escape \\" << e;
                values.back() += to[at - from];
            }
        }
        const nlohmann::ordered_json object = nlohmann::ordered_json::parse(line);
        ASSERT_EQ(columns.size(), values.size()) << row;
        ASSERT_EQ(columns.size(), object.size());
        std::size_t k = 0;
        for (auto it = object.begin(); it != object.end(); ++it, ++k) {
            SCOPED_TRACE(columns[k]);
            EXPECT_EQ(columns[k], it.key());
            const auto& v = it.value();
            if (v.is_string())
                EXPECT_EQ(v.get<std::string>(), values[k]);
            else if (v.is_boolean())
                EXPECT_EQ(v.get<bool>() ? "1" : "0", values[k]);
            else if (v.is_number_float())
                EXPECT_EQ(v.get<double>(), std::stod(values[k]));
            else
                EXPECT_EQ(v.dump(), values[k]);
        }
        ++count;
    }
    EXPECT_EQ(records.size(), count);
    EXPECT_FALSE(std::getline(lines, line));
}
