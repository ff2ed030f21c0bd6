// The command line, the time forms it takes, the filters it sets up and
// the log file names --dir looks for.
#include "command_line.h"
#include "log_file_name.h"
#include "log_time.h"
#include "reader_test_support.h"
#include "record_filter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace JotwellLog;

namespace {

// Discards every record: RecordFilter needs a next stage to hand passing records to, but these
// tests read only passes() and unseen(), so nothing has to be kept.
struct NullSink : RecordSink {
    void record(const Record&) override {}
};

// Turns LogTime::parse_option's bool plus out-parameter into an optional, so a table row can
// expect std::nullopt for a rejected text and compare it with EXPECT_EQ.
std::optional<std::int64_t> option_time(const char* text)
{
    // Left unset on purpose: it is read only when parse_option returns true.
    std::int64_t ms;
    return LogTime::parse_option(text, ms) ? std::optional<std::int64_t>(ms) : std::nullopt;
}

} // namespace

TEST(LogTimeTest, OptionForms)
{
    // 2009-06-15T14:03:27.481Z
    const std::int64_t t = 1245074607481;
    // Worked cases: ".48" is read as 480 ms, so t - 1; a missing seconds field means the start of
    // the minute (t - 27481); "+02:00" subtracts two hours and "-00:30" adds half an hour, both
    // landing on t. 2000 is a leap year, 2009 is not; 24:00 is rejected, as are a fourth fraction
    // digit, trailing text, mixed separators and day-first order.
    const struct {
        const char* text;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"2009/06/15 14:03:27.481", t},
        {"2009-06-15T14:03:27.481Z", t},
        {"2009-06-15 14:03:27.481", t},
        {"2009-06-15T14:03:27.48Z", t - 1},
        {"2009-06-15T14:03:27Z", t - 481},
        {"2009-06-15T14:03", t - 27481},
        {"2009-06-15", t - (14 * 3600 + 3 * 60 + 27) * 1000 - 481},
        {"2009-06-15T16:03:27.481+02:00", t},
        {"2009-06-15T13:33:27.481-00:30", t},
        {"1970-01-01T00:00:00.000Z", 0},
        {"2000-02-29", 951782400000},
        {"2009-02-29", std::nullopt},
        {"2009-06-15T24:00", std::nullopt},
        {"2009-06-15T14:03:27.4811Z", std::nullopt},
        {"2009-06-15T14:03:27.481Zjunk", std::nullopt},
        {"2009/06-15", std::nullopt},
        {"15/06/2009", std::nullopt},
        {"", std::nullopt},
    };
    // The optionals are compared whole, so a rejected case passes only if parse_option returned
    // false, not merely if it gave some other number.
    for (const auto& k : cases) EXPECT_EQ(k.ms, option_time(k.text)) << k.text;

    std::int64_t ms;
    // parse_stamp reads the log's own "yyyy/mm/dd hh:mm:ss.mmm" form, the one parse_option also
    // takes as its first case.
    EXPECT_TRUE(LogTime::parse_stamp("2009/06/15 14:03:27.481", ms));
    EXPECT_EQ(t, ms);
    char iso[24];
    // The buffer holds exactly 24 characters. The string below is built from that length, so no
    // terminating zero is looked for.
    LogTime::iso_from_stamp("2009/06/15 14:03:27.481", iso);
    EXPECT_EQ("2009-06-15T14:03:27.481Z", std::string(iso, 24));
}

TEST(LogFileNameTest, NamesOfRotatedFiles)
{
    // Accepted names have the form base_pid_yyyy_mm_dd_hh_mm_ss_mmm_trace.ext. The base may hold
    // underscores, the pid must be digits, the extension log or xml, and month 13 or an empty base
    // is rejected.
    const struct {
        const char* name;
        bool ok;
        const char* base;
        std::int64_t pid;
        const char* ext;
    } cases[] = {
        {"server_orders_4242_2009_06_15_14_03_27_481_trace.log", true, "server_orders", 4242, "log"},
        {"server_4242_2009_06_15_14_03_27_481_trace.xml", true, "server", 4242, "xml"},
        {"my_server_orders_7_2009_06_15_14_03_27_481_trace.log", true, "my_server_orders", 7, "log"},
        {"server_4242_2009_06_15_14_03_27_481_trace.txt", false, "", 0, ""},
        {"server_4242_2009_13_15_14_03_27_481_trace.log", false, "", 0, ""},
        {"server_42x_2009_06_15_14_03_27_481_trace.log", false, "", 0, ""},
        {"4242_2009_06_15_14_03_27_481_trace.log", false, "", 0, ""},
        {"_trace.log", false, "", 0, ""},
    };
    for (const auto& k : cases) {
        LogFileName n;
        ASSERT_EQ(k.ok, LogFileName::parse(k.name, n)) << k.name;
        // The expected fields of a rejected row are placeholders and are not compared.
        if (!k.ok) continue;
        EXPECT_EQ(k.base, n.base);
        EXPECT_EQ(k.pid, n.pid);
        EXPECT_EQ(k.ext, n.ext);
        // Every accepted row carries the same stamp, 2009-06-15 14:03:27.481 UTC, in its name.
        EXPECT_EQ(1245074607481, n.time_ms);
    }
    LogFileName n;
    ASSERT_TRUE(LogFileName::parse("server_orders_1_2009_06_15_14_03_27_481_trace.log", n));
    // A service matches the whole base or a part of it that starts after an underscore and runs to
    // the end. "ders" starts mid-word and "server" is not the end, so both fail.
    EXPECT_TRUE(n.of_service("orders"));
    EXPECT_TRUE(n.of_service("server_orders"));
    EXPECT_FALSE(n.of_service("ders"));
    EXPECT_FALSE(n.of_service("server"));
}

TEST(LogFileNameTest, FindOrdersByTheTimeInTheNames)
{
    reader_test::TempDir dir;
    // Six files: four whose names match "orders", one of billing and one with no rotated name. All
    // are empty, since find judges names only.
    for (const char* name :
         {"server_orders_9_2009_06_15_14_03_27_481_trace.log", "server_orders_9_2009_06_15_14_03_27_482_trace.xml",
          "other_orders_3_2009_06_15_14_03_27_480_trace.log", "server_orders_9_2008_12_31_23_59_59_999_trace.log",
          "server_billing_9_2009_06_15_14_03_27_481_trace.log", "orders.txt"})
        reader_test::write_file(dir / name, "");
    std::vector<std::string> paths;
    std::string error;
    ASSERT_TRUE(LogFileName::find(dir.path().string(), "orders", paths, error));
    std::vector<std::string> names;
    for (const std::string& p : paths) names.push_back(std::filesystem::path(p).filename().string());
    // Sorted by the time in each name, not by base or extension. The 2008 file comes first, and
    // other_orders at .480 comes before server_orders at .481; billing and orders.txt are left
    // out.
    const std::vector<std::string> expected = {
        "server_orders_9_2008_12_31_23_59_59_999_trace.log", "other_orders_3_2009_06_15_14_03_27_480_trace.log",
        "server_orders_9_2009_06_15_14_03_27_481_trace.log", "server_orders_9_2009_06_15_14_03_27_482_trace.xml"};
    EXPECT_EQ(expected, names);
    // A directory that cannot be read gives false and fills error.
    EXPECT_FALSE(LogFileName::find((dir / "missing").string(), "orders", paths, error));
    EXPECT_FALSE(error.empty());
}

TEST(CommandLineTest, UsageErrors)
{
    const struct {
        std::vector<const char*> args;
        // Each row is accepted exactly when this text is empty; otherwise the error must contain
        // it.
        const char* error; // empty: accepted
    } cases[] = {
        {{"a.log"}, ""},
        {{"--format=jsonl", "-", "b.xml"}, ""},
        {{"--dir", "logs", "--name", "orders", "--check"}, ""},
        {{"--min-level", "l", "--severity", "W,error", "--tid", "1,2", "--pid=3", "--root", "Billing", "--since",
          "2009-06-15", "--until", "2009/06/15 14:03:27.481", "--grep", "led(ger)?", "a.log"},
         ""},
        {{}, "no input"},
        {{"--format", "xml", "a.log"}, "'xml' is not text, jsonl, trace, tsv, speedscope or html"},
        {{"--format", "speedscope", "--tracks", "service", "a.log"}, ""},
        {{"--format", "trace", "--tracks=thread", "a.log"}, ""},
        {{"--format", "trace", "--tracks", "device", "a.log"}, "'device' is not thread or service"},
        {{"--tracks", "service", "a.log"}, "--tracks goes with --format trace or speedscope"},
        {{"--format", "html", "--top", "5", "--since", "1h", "a.log"}, ""},
        {{"--format", "html", "--follow", "a.log"}, "it does not --follow"},
        {{"--format", "html", "--top", "0", "a.log"}, "'0' is not a number of roots from 1"},
        {{"--top", "5", "a.log"}, "--top goes with --summary or --format html"},
        {{"--summary", "--format", "jsonl", "--top", "3", "a.log"}, ""},
        {{"--summary", "--format", "jsonl", "--all-fields", "a.log"}, "--all-fields goes with --format jsonl"},
        {{"--format"}, "option '--format' needs a value"},
        {{"--min-level", "XXL", "a.log"}, "'XXL' is not XS"},
        {{"--severity", "W,X", "a.log"}, "'X' is not W, E or A"},
        {{"--tid", "1,,2", "a.log"}, "not a list of thread ids"},
        {{"--pid", "-", "a.log"}, "not a list of process ids"},
        {{"--since", "tomorrow", "a.log"}, "'tomorrow' is not a time"},
        {{"--since", "25:00", "a.log"}, "'25:00' is not a time"},
        {{"--since", "yesterday", "--until", "-5m", "--local", "a.log"}, ""},
        {{"-h"}, ""},
        {{"-V"}, ""},
        {{"-f", "-n", "all", "--service", "orders,payments", "--min-elapsed", "0.25", "a.log"}, ""},
        {{"--lines", "ten", "a.log"}, "'ten' is not a number of records or all"},
        {{"-n", "5", "--summary", "a.log"}, "--lines chooses records"},
        {{"--min-elapsed", "-1", "a.log"}, "'-1' is not a number of seconds"},
        {{"--min-elapsed", "1s", "a.log"}, "'1s' is not a number of seconds"},
        {{"--service", "orders,", "a.log"}, "not a list of services"},
        {{"-d", "a", "-d", "b"}, ""},
        {{"--grep", "(", "a.log"}, "not a regular expression"},
        {{"--grep", "(?=back)ref", "a.log"}, "not a regular expression"},
        {{"-i", "--grep", "ledger", "a.log"}, ""},
        {{"--grep", "ledger", "--ignore-case", "a.log"}, ""},
        {{"-i", "a.log"}, "--ignore-case goes with --grep"},
        {{"--dir", "logs"}, ""},
        {{"-d", "logs", "-n", "orders", "--root-id", "B-17", "--color=never", "a.log"}, ""},
        {{"--since", "10m", "--until", "1d", "a.log"}, ""},
        {{"--version"}, ""},
        {{"--since", "10w", "a.log"}, "'10w' is not a time"},
        {{"--until", "m", "a.log"}, "'m' is not a time"},
        {{"--color=sometimes", "a.log"}, "'sometimes' is not auto, always or never"},
        {{"-n"}, "option '--name' needs a value"},
        {{"--name", "orders", "a.log"}, "--name needs --dir"},
        {{"--check", "--format", "text", "a.log"}, "--check reads every record"},
        {{"--check", "--tid", "1", "a.log"}, "--check reads every record"},
        {{"--summary", "--severity", "W", "a.log"}, ""},
        {{"--format", "jsonl", "--all-fields", "a.log"}, ""},
        {{"--summary", "--format", "tsv", "a.log"}, "--summary writes no records"},
        {{"--check", "--summary", "a.log"}, "--check reads every record"},
        {{"--all-fields", "a.log"}, "--all-fields goes with --format jsonl"},
        {{"--format", "trace", "--all-fields", "a.log"}, "--all-fields goes with --format jsonl"},
        {{"-x", "a.log"}, "unknown option '-x'"},
        {{"--colour", "a.log"}, "unknown option '--colour'"},
    };
    for (const auto& k : cases) {
        // argv[0] is the program's name, so CommandLine::parse sees the options from index 1, as
        // it would from main.
        std::vector<const char*> argv = {"jotwell-log"};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        Options o;
        std::string error;
        const bool ok = CommandLine::parse(static_cast<int>(argv.size()), argv.data(), o, error);
        // *k.error == 0 tests for an empty expected text.
        EXPECT_EQ(*k.error == 0, ok) << error;
        // find of an empty text returns 0, so for accepted rows this check always holds; it bites
        // only on rejected ones.
        EXPECT_NE(std::string::npos, error.find(k.error)) << error;
    }
    Options o;
    std::string error;
    // "--" ends the options, so "--x" is taken as a file. "l" is min_level 3, and W and error set
    // severity bits 1 and 2: (1 << 1) | (1 << 2) = 6.
    const char* argv[] = {"jotwell-log", "--min-level", "l", "--severity", "W,error", "--tid", "1,2", "--", "--x"};
    ASSERT_TRUE(CommandLine::parse(9, argv, o, error)) << error;
    EXPECT_EQ(3, o.filter.min_level);
    EXPECT_EQ((1u << 1) | (1u << 2), o.filter.severities);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2}), o.filter.tids);
    EXPECT_EQ(std::vector<std::string>{"--x"}, o.files);

    // What the newer options set: relative times count back from now.
    const std::int64_t now = 1245074607481;
    const char* more[] = {"jotwell-log", "-d", "logs",    "-n",  "orders",         "--root-id", "B-17",
                          "--since",     "2h", "--until", "30s", "--color=always", "a.log"};
    Options m;
    // The fifth argument is the clock that relative times count back from: "2h" gives now -
    // 7,200,000 ms and "30s" gives now - 30,000 ms.
    ASSERT_TRUE(CommandLine::parse(13, more, m, error, now)) << error;
    EXPECT_EQ(std::vector<std::string>{"logs"}, m.dirs);
    EXPECT_EQ("orders", m.name);
    EXPECT_EQ(std::optional<std::string>("B-17"), m.filter.root_id);
    EXPECT_EQ(std::optional<std::int64_t>(now - 2 * 3600 * 1000), m.filter.since_ms);
    EXPECT_EQ(std::optional<std::int64_t>(now - 30 * 1000), m.filter.until_ms);
    EXPECT_EQ(Color::always, m.color);
    const char* version[] = {"jotwell-log", "--version"};
    Options v;
    ASSERT_TRUE(CommandLine::parse(2, version, v, error)) << error;
    EXPECT_TRUE(v.version);
    // rfind at position 0 returns 0 only when the text starts with "jotwell-log ".
    EXPECT_EQ(0, std::string(CommandLine::version_text()).rfind("jotwell-log ", 0));
}

TEST(CommandLineTest, TheHabitsOfTailAndJournalctl)
{
    // 2009-06-15T14:03:27.481Z; the local zone two and a half hours east.
    const std::int64_t now = 1245074607481, day = 1245024000000, hour = 3600000, minute = 60000;
    // In the POSIX TZ form a minus offset lies east of UTC, so local time is UTC plus 2 h 30 min
    // for the rest of this test.
    const test_support::ScopedEnv tz("TZ", "XYZ-02:30");
    const struct {
        std::vector<const char*> args;
        std::int64_t since;
    } times[] = {
        {{"--since", "today"}, day},
        {{"--since", "yesterday"}, day - 24 * hour},
        {{"--since", "14:03"}, day + 14 * hour + 3 * minute},
        {{"--since", "14:03:27.481"}, now},
        {{"--since", "-5m"}, now - 5 * minute},
        {{"--since", "5m"}, now - 5 * minute},
        // Local: midnight there was 21:30 UTC the day before.
        {{"--since", "today", "--local"}, day - 150 * minute},
        {{"--local", "--since", "yesterday"}, day - 150 * minute - 24 * hour},
        {{"--since", "16:33:27.481", "--local"}, now},
        {{"--since", "2009-06-15 16:33:27.481", "--local"}, now},
        {{"--since", "-5m", "--local"}, now - 5 * minute},
        // A time that says its zone is read in it.
        {{"--since", "2009-06-15T14:03:27.481Z", "--local"}, now},
        {{"--since", "2009-06-15T15:03:27.481+01:00", "--local"}, now},
    };
    // "a.log" is added to each row so the command has an input and only the time is judged.
    for (const auto& k : times) {
        std::vector<const char*> argv = {"jotwell-log"};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        argv.push_back("a.log");
        Options o;
        std::string error;
        ASSERT_TRUE(CommandLine::parse(static_cast<int>(argv.size()), argv.data(), o, error, now)) << error;
        EXPECT_EQ(std::optional<std::int64_t>(k.since), o.filter.since_ms) << k.args[1];
    }

    // -n: a count or all is --lines, anything else the name it always was.
    const struct {
        std::vector<const char*> args;
        std::optional<std::uint64_t> lines;
        const char* name;
    } counts[] = {
        {{"-d", "logs", "-n", "20"}, 20, ""},
        {{"-d", "logs", "-n", "all"}, Options::all_lines, ""},
        {{"-d", "logs", "-n", "orders"}, std::nullopt, "orders"},
        {{"-d", "logs", "--lines", "0", "--name", "7"}, 0, "7"},
        {{"-d", "logs", "-n", "3", "-n", "orders"}, 3, "orders"},
    };
    for (const auto& k : counts) {
        std::vector<const char*> argv = {"jotwell-log"};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        Options o;
        std::string error;
        ASSERT_TRUE(CommandLine::parse(static_cast<int>(argv.size()), argv.data(), o, error, now)) << error;
        // Element 3 is the value that followed -n or --lines, printed to tell a failing row apart.
        EXPECT_EQ(k.lines, o.lines) << k.args[3];
        EXPECT_EQ(k.name, o.name) << k.args[3];
    }

    const char* more[] = {"jotwell-log",   "-d",   "a", "-d", "b", "--service", "orders,payments",
                          "--min-elapsed", "0.25", "-h"};
    Options o;
    std::string error;
    // No file is given: -h sets help and is accepted without an input, as the "-h" row of
    // UsageErrors also shows.
    ASSERT_TRUE(CommandLine::parse(10, more, o, error, now)) << error;
    EXPECT_TRUE(o.help);
    // Each -d adds a directory in order, and the --service list is split at its commas.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), o.dirs);
    EXPECT_EQ((std::vector<std::string>{"orders", "payments"}), o.filter.services);
    EXPECT_EQ(std::optional<double>(0.25), o.filter.min_elapsed_s);
    const char* version[] = {"jotwell-log", "-V"};
    Options v;
    // -V is the short form of --version.
    ASSERT_TRUE(CommandLine::parse(2, version, v, error)) << error;
    EXPECT_TRUE(v.version);
}

TEST(RecordFilterTest, EveryConditionMustHold)
{
    // Five records, each set apart on every field a filter reads, so each row below picks out a
    // known set of indices.
    std::vector<Record> records(5);
    const char* stamps[] = {"2009/06/15 14:03:27.000", "2009/06/15 14:03:28.000", "2009/06/15 14:03:29.000",
                            "2009/06/15 14:03:30.000", "2009/06/15 14:03:31.000"};
    // The -1 level and severity stand for a value the record does not show.
    const int levels[] = {0, 2, 3, 4, -1};
    const int severities[] = {0, 1, 2, 3, -1};
    // In turn the tids are 10, 11, 10, 11, 10 and the pids 100, 100, 100, 101, 101. Roots run
    // Billing twice, Billing/B twice, then empty, and root ids alternate B-18 and B-17. The
    // services are shop, shop, shop_payments, shop_payments, shop_payments2; odd indices are Close
    // records with an elapsed time, index 1 at 0.5 s and the rest at 0.1 s.
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        LogTime::parse_stamp(stamps[i], r.time_ms);
        r.level = levels[i];
        r.severity = severities[i];
        r.tid = 10 + i % 2;
        r.pid = 100 + i / 3;
        r.names[root] = i < 2 ? "Billing" : i < 4 ? "Billing/B" : "";
        r.names[root_id] = i % 2 ? "B-17" : "B-18";
        r.message = "message " + std::to_string(i) + (i == 3 ? " ledger unreachable" : "");
        r.service = i < 2 ? "shop" : i < 4 ? "shop_payments" : "shop_payments2";
        r.scope = i % 2 ? Scope::close : Scope::open;
        r.has_elapsed = i % 2;
        r.elapsed_s = i == 1 ? 0.5 : 0.1;
    }
    const auto since = [](const char* t) { return option_time(t); };
    const struct {
        const char* what;
        FilterSettings settings;
        std::vector<int> passing;
    } cases[] = {
        {"none", {}, {0, 1, 2, 3, 4}},
        // A level shown as "??" cannot be compared and is kept.
        {"min level L",
         [] {
             FilterSettings s;
             s.min_level = 3;
             return s;
         }(),
         {2, 3, 4}},
        {"warnings and assertions",
         [] {
             FilterSettings s;
             // Severity s passes when bit 1 << s is set: 2 picks severity 1 and 8 severity 3. The
             // record of severity -1 has no bit and is dropped.
             s.severities = 2 | 8;
             return s;
         }(),
         {1, 3}},
        {"thread",
         [] {
             FilterSettings s;
             s.tids = {11};
             return s;
         }(),
         {1, 3}},
        {"processes",
         [] {
             FilterSettings s;
             // A listed pid that no record has, like 7, changes nothing; records of pid 100 pass.
             s.pids = {100, 7};
             return s;
         }(),
         {0, 1, 2}},
        {"root",
         [] {
             FilterSettings s;
             // A root matches whole: "Billing/B" does not pass for "Billing".
             s.root = "Billing";
             return s;
         }(),
         {0, 1}},
        {"root id",
         [] {
             FilterSettings s;
             s.root_id = "B-17";
             return s;
         }(),
         {1, 3}},
        {"time range, both ends kept",
         [&] {
             FilterSettings s;
             // Both ends are inclusive: 14:03:28 and 14:03:30 themselves pass. The two ends are
             // given in different accepted forms.
             s.since_ms = since("2009-06-15T14:03:28Z");
             s.until_ms = since("2009/06/15 14:03:30.000");
             return s;
         }(),
         {1, 2, 3}},
        {"grep",
         [] {
             FilterSettings s;
             s.grep = "led(ger)? un";
             return s;
         }(),
         {3}},
        {"grep ignoring case",
         [] {
             FilterSettings s;
             s.grep = "LED(GER)? UN";
             s.ignore_case = true;
             return s;
         }(),
         {3}},
        {"grep minding case",
         [] {
             FilterSettings s;
             s.grep = "LED(GER)? UN";
             return s;
         }(),
         {}},
        {"a device by its own name, or a service whole",
         [] {
             FilterSettings s;
             // "payments" matches shop_payments by its last part. "ments" matches nothing, and
             // shop_payments2 fails, since its last part is "payments2".
             s.services = {"payments", "shop", "ments"};
             return s;
         }(),
         {0, 1, 2, 3}},
        {"a service whole",
         [] {
             FilterSettings s;
             // A whole name does not match longer names that start with it: shop_payments2 fails.
             s.services = {"shop_payments"};
             return s;
         }(),
         {2, 3}},
        {"Close records that took long",
         [] {
             FilterSettings s;
             s.min_elapsed_s = 0.25;
             return s;
         }(),
         {1}},
        {"Close records with an elapsed time",
         [] {
             FilterSettings s;
             // A threshold of zero still needs an elapsed time, so only the two Close records with
             // has_elapsed pass.
             s.min_elapsed_s = 0;
             return s;
         }(),
         {1, 3}},
        {"all at once",
         [&] {
             FilterSettings s;
             // Level 2 or more keeps 1 to 4, tid 11 keeps 1 and 3, and since 14:03:29 keeps 2 to
             // 4; only record 3 is in all three.
             s.min_level = 2;
             s.tids = {11};
             s.since_ms = since("2009-06-15T14:03:29Z");
             return s;
         }(),
         {3}},
    };
    for (const auto& k : cases) {
        NullSink next;
        // passes() is asked directly, so next never sees a record here.
        RecordFilter filter(k.settings, next);
        std::vector<int> passing;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (filter.passes(records[i])) passing.push_back(static_cast<int>(i));
        EXPECT_EQ(k.passing, passing) << k.what;
    }

    // Options asking for a column no record shows are named, to be warned
    // about; a column shown, even empty in most records, is not.
    FilterSettings asks;
    // Two options whose columns may be absent from a log: root ids and elapsed times.
    asks.root_id = "B-17";
    asks.min_elapsed_s = 1;
    for (const bool shown : {false, true}) {
        NullSink next;
        RecordFilter filter(asks, next);
        // Taken by value, so clearing fields here leaves the shared records for the other pass
        // untouched.
        for (Record r : records) {
            if (!shown) {
                r.names[root].clear();
                r.names[root_id].clear();
                r.has_elapsed = false;
            }
            // record() is what notes which columns appeared; unseen() reports the asked-for ones
            // never seen, in this order.
            filter.record(r);
        }
        const std::vector<std::string> unseen = {"--root-id", "--min-elapsed"};
        // In the shown pass records 1 and 3 have elapsed times and every record has a root id, so
        // nothing is named.
        EXPECT_EQ(shown ? std::vector<std::string>() : unseen, filter.unseen());
    }
}

TEST(RecordFilterTest, GrepSearchesMessagesOfAnySize)
{
    // Patterns that a backtracking engine follows one call deeper for each
    // character (std::regex overflowed its stack on such a line), over a
    // 200 kB message: each is decided, the right way.
    Record r;
    // 204,800 'a' characters, then " ledger", a newline and "unreachable". The match must cross
    // the long run, and the (?s) case must cross the newline.
    r.message = std::string(200 * 1024, 'a') + " ledger\nunreachable";
    const struct {
        const char* grep;
        bool found;
    } cases[] = {
        {"(a|b)*z", false},        {"(a|b)* ledger", true}, {"(?m)^(a|x)+ ledger$", true},
        {"(?s)a+.*unreach", true}, {"^a*$", false},         {"(aa|a)*q", false},
    };
    for (const auto& k : cases) {
        FilterSettings s;
        s.grep = k.grep;
        NullSink next;
        // A fresh filter per pattern, so no compiled pattern is carried between cases.
        EXPECT_EQ(k.found, RecordFilter(s, next).passes(r)) << k.grep;
    }
}
