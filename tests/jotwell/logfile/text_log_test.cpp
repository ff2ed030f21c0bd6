// The text record, byte for byte.
#include "jotwell/logfile/log_file_log.h"
#include "log_test_support.h"

#include <jotwell/context.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iomanip>
#include <regex>
#include <sstream>
#include <thread>

using namespace Jotwell;
using namespace log_test;
using Context::SubFields;

namespace {

// Matches the first 23 characters of a record line, a date and a time to the millisecond; the
// three rank digits that can follow them stay outside the match, so without_times keeps them.
const std::regex time_stamp("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}");

// Every leading time stamp (without rank digits) becomes "T".
std::string without_times(const std::string& text)
{
    std::string out;
    // Each line is rebuilt with its own "\n", so two texts compare equal when they differ only in
    // their leading stamps.
    for (const std::string& line : lines_of(text)) out += std::regex_replace(line, time_stamp, "T") + "\n";
    return out;
}

// Writes into the one file of lf, named "server", in a temporary directory of its own; single
// names the files that one_record makes.
class TextLogTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so dir exists before its lib() path
    // reaches info, single and lf.
    TextLogTest() : info("server", "log", dir.lib()), single("single", "log", dir.lib()), lf(info) {}

    // The whole of the one file written so far.
    std::string contents()
    {
        const LogFileState s = lf.state();
        // Before any record there is no output to read, so an empty text stands for the empty
        // file.
        return s.has_output ? read_library_file(s.name) : std::string();
    }

    // One record with its text in a fresh log file; returns the file.
    std::string one_record(const Logger& l, unsigned rank, const std::string& text)
    {
        // A new LogFileLog for each call keeps the record alone in its file, away from lf and from
        // earlier calls.
        LogFileLog fresh(single);
        write_record(fresh, l, rank, text);
        return read_library_file(fresh.state().name);
    }

    test_support::TempDir dir;
    TestInfo info;
    TestInfo single; // one_record's files never share a name with lf's
    LogFileLog lf;
};

// The context values in WorkedExamples' expected line, such as "Billing", "B-17" and "alice", come
// from this filler.
void fill_example_context(Context::Data& d) { test_support::fill_billing_context(d); }

// Writes a record from a destructor that runs while an exception
// propagates.
struct RecordDuringUnwinding {
    // References: the file and the logger must outlive the object, as they do inside
    // WorkedExamples' try block.
    LogFile& lf;
    const Logger& l;
    unsigned rank;
    const char* text;
    // In WorkedExamples the record written here shows "X" in the fourth column, where the other
    // records show a space.
    ~RecordDuringUnwinding() { write_record(lf, l, rank, text, true); }
};

std::size_t bars_after_time(const std::string& line)
{
    const std::size_t first = line.find('|');
    // Counts from the first bar to the line's end, that bar included; a line with no bar gives 0.
    // A bar inside the message would be counted too, so the callers' messages hold none.
    return first == std::string::npos ? 0 : std::count(line.begin() + first, line.end(), '|');
}

} // namespace

TEST_F(TextLogTest, WorkedExamples)
{
    const Config defaults;
    const Importance m = {2, 0, nullptr, 0};
    // Default config and no context: level 2 with severity 0 shows "==" and a blank severity, and
    // every context column is empty.
    write_record(lf, LoggerAccess::make_value(m, Logger::Plain, defaults, nullptr), 1, "connected to database");

    Config full;
    full.display_mask = 0x003FFF82;
    // Widths pad to the right edge: with width 3 the major tick 2 shows as "  2", and with width
    // 10 "Billing" shows as "   Billing".
    full.major_steps_display_width = 3;
    full.minor_steps_display_width = 3;
    full.workflow_names_display_width = 10;
    full.workflow_ids_display_width = 6;
    full.actors_display_width = 8;
    // The consultant comes from the config, not the context, so it shows even in the record
    // without context, padded to the actors' width of 8.
    std::strcpy(full.consultant, "bob");
    const Importance warning = {3, 1, nullptr, 0};
    {
        Context::WithContext scope;
        fill_example_context(*scope.data());
        // Ranks 1234 and 1235 show as the digits "034" and "035" after the milliseconds; an Open
        // logger puts "{" in the scope column.
        write_record(lf, LoggerAccess::make_value(warning, Logger::Open, full, scope.data()), 1234,
                     "posting invoice 42");
    }
    // Without context the context columns stay blank but keep their padded widths.
    write_record(lf, LoggerAccess::make_value(warning, Logger::Open, full, nullptr), 1235, "no context");

    Config debug;
    debug.display_mask = debug_mask;
    const Importance error = {4, 2, "src\\billing.cpp", 118};
    // With the debug mask and a source file, a line "file:line: this is Jotwell message rank"
    // comes before the record line.
    const Logger failing = LoggerAccess::make_value(error, Logger::Plain, debug, nullptr);
    try {
        RecordDuringUnwinding r{lf, failing, 7, "ledger unreachable"};
        // The throw makes the destructor of r write its record while the exception propagates; the
        // marker line follows that record in the expected text.
        throw 1;
    } catch (int) {
    }

    std::string expected =
        "2009/06/15 14:03:27.481|==| | | 4242|3368| |||||||||||||||connected to database\n"
        "2009/06/15 14:03:27.484034|>=|W| | 4242|3368|{|  2| 15|  1|  4|   Billing|  B-17|   Invoice|    42|    "
        "Ledger|     7|   alice|    core|        |     bob|posting invoice 42\n"
        "2009/06/15 14:03:27.484035|>=|W| | 4242|3368|{|   |   |   |   |          |      |          |      |     "
        "     |      |        |        |        |     bob|no context\n"
        "src\\billing.cpp:118: this is Jotwell message 7\n"
        "2009/06/15 14:03:27.490|>>|E|X| 4242|  77| |||||||||||||||ledger unreachable\n"
        "### Jotwell: Incorrect usage: NestedTrace Lost ###\n";
    // Process and thread ids vary from run to run, so the expected columns take the running
    // process's id padded to 5 and the thread's to 4.
    expected = replace_all(expected, " 4242|3368|", pid_text(5) + "|" + tid_text(4) + "|");
    // The record written while unwinding gets the same replacement, as it runs on the same thread.
    expected = replace_all(expected, " 4242|  77|", pid_text(5) + "|" + tid_text(4) + "|");

    const std::string actual = contents();
    // Only record lines hold bars; the source line and the marker line are left out of these
    // checks.
    for (const std::string& line : lines_of(actual))
        if (line.find('|') != std::string::npos) {
            EXPECT_TRUE(std::regex_search(line, time_stamp)) << line;
            EXPECT_EQ(21u, bars_after_time(line)) << line;
        }
    // The expected stamps carry rank digits after the milliseconds; since only the first 23
    // characters become "T", those digits are still compared.
    EXPECT_EQ(without_times(expected), without_times(actual));
}

TEST_F(TextLogTest, TwentyOneBarsWhateverTheMask)
{
    // Every mask, from none to every bit set, must leave the same 21 bars, so readers can split
    // any line the same way.
    const std::uint32_t masks[] = {0,
                                   rank_mask,
                                   steps_mask,
                                   workflow_mask,
                                   actors_mask,
                                   all_mask,
                                   0xFFFFFFFF,
                                   consultant_mask,
                                   root_id_mask | developer_mask};
    const Importance imp = {2, 0, nullptr, 0};
    Context::WithContext scope;
    // A context with only a user set, so the context columns are tried both filled and empty.
    scope.data()->user = SubFields("u");
    unsigned rank = 0;
    for (std::uint32_t mask : masks) {
        Config c;
        c.display_mask = mask;
        c.actors_display_width = 4;
        write_record(lf, LoggerAccess::make_value(imp, Logger::Plain, c, scope.data()), ++rank, "m");
        // Two records per mask, one with the context and one without, each with its own rank.
        write_record(lf, LoggerAccess::make_value(imp, Logger::Plain, c, nullptr), ++rank, "m");
    }
    const std::vector<std::string> lines = lines_of(contents());
    // No mask adds a line: the importance has no source file, so no source line appears.
    ASSERT_EQ(2 * std::size(masks), lines.size());
    for (const std::string& line : lines) {
        EXPECT_EQ(21u, bars_after_time(line)) << line;
        EXPECT_EQ('m', line.back());
    }
    // Default mask: the scope character, then fifteen bars in a row.
    EXPECT_NE(std::string::npos, lines[0].find("| |||||||||||||||m"));
}

TEST_F(TextLogTest, RankDigits)
{
    Config c;
    c.display_mask = rank_mask;
    const Importance imp = {2, 0, nullptr, 0};
    const struct {
        unsigned rank;
        const char* digits;
    } cases[] = {{100, "000"}, {7, "007"}, {1234, "034"}, {99, "099"}, {4294967295u, "095"}};
    for (const auto& k : cases) write_record(lf, LoggerAccess::make_value(imp, Logger::Plain, c, nullptr), k.rank, "x");
    const std::vector<std::string> lines = lines_of(contents());
    ASSERT_EQ(std::size(cases), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The stamp takes 23 characters and the rank 3, so the first bar stands at index 26.
        EXPECT_EQ(26u, lines[i].find('|')) << lines[i];
        EXPECT_EQ(cases[i].digits, lines[i].substr(23, 3));
    }
}

TEST_F(TextLogTest, OutOfRangeValuesAndWidths)
{
    const struct {
        std::int32_t level, severity;
        const char* glyphs;
    } importances[] = {
        {0, 0, "|<<| |"}, {1, 1, "|<=|W|"}, {4, 3, "|>>|A|"}, {5, 4, "|??|?|"}, {-1, -1, "|??|?|"},
    };
    for (const auto& k : importances) {
        const Importance imp = {k.level, k.severity, nullptr, 0};
        EXPECT_NE(std::string::npos,
                  one_record(LoggerAccess::make_value(imp, Logger::Plain, Config(), nullptr), 1, "x").find(k.glyphs))
            << k.glyphs;
    }

    Config c;
    c.display_mask = all_mask;
    c.major_steps_display_width = -5;                    // no padding
    c.workflow_names_display_width = 2;                  // shorter than the name: never cut
    c.actors_display_width = 100;                        // consultant stops at 63
    // Without a terminator the reader stops after 63 characters, as the expected line with 63 'c'
    // shows.
    std::memset(c.consultant, 'c', sizeof c.consultant); // no terminator
    const Importance imp = {2, 0, nullptr, 0};
    Context::WithContext scope;
    Context::Data& d = *scope.data();
    // The tick is shown as a signed 32-bit number, so 0x80000000 appears as -2147483648.
    d.major_tick = 0x80000000u; // shown signed
    d.root.name = SubFields("LongerThanTwo");
    d.user = SubFields("u");
    const std::string line = one_record(LoggerAccess::make_value(imp, Logger::Plain, c, &d), 1, "x");
    EXPECT_NE(std::string::npos, line.find("| |-2147483648|0|0|0|LongerThanTwo|"));
    // Width 100 pads the user "u" with 99 spaces.
    EXPECT_NE(std::string::npos, line.find("|" + std::string(99, ' ') + "u|"));
    EXPECT_NE(std::string::npos, line.find("|" + std::string(63, 'c') + "|x\n"));
    EXPECT_EQ(21u, bars_after_time(line));
}

TEST_F(TextLogTest, MinorCountersMoveOnlyWithWrittenRecords)
{
    Config c;
    c.display_mask = minor_steps_mask;
    const Importance imp = {2, 0, nullptr, 0};
    Context::WithContext scope;
    Context::Data& d = *scope.data();
    const Logger open = LoggerAccess::make_value(imp, Logger::Open, c, &d);
    const Logger close = LoggerAccess::make_value(imp, Logger::Close, c, &d);
    const Logger plain = LoggerAccess::make_value(imp, Logger::Plain, c, &d);
    // An Open raises tick and depth before its line is written: here 1 and 1, then 2 and 2.
    write_record(lf, open, 1, "a");
    write_record(lf, open, 2, "b");
    write_record(lf, plain, 3, "p");
    // A Close is written with the counters as they stand, then raises the tick and lowers the
    // depth: this line shows 2 and 2, and leaves 3 and 1.
    write_record(lf, close, 4, "b");
    write_record(lf, close, 5, "a");
    write_record(lf, close, 6, "extra"); // below zero
    // The third Close finds depth 0 and lowers it to 0xFFFFFFFF; the tick has moved once for each
    // of the five scope records.
    EXPECT_EQ(0xFFFFFFFFu, d.minor_depth);
    EXPECT_EQ(5u, d.minor_tick);

    const std::vector<std::string> lines = lines_of(contents());
    ASSERT_EQ(6u, lines.size());
    // Tick | minor depth columns: an Open counts before it is written, a
    // Close after, so pairs show the same depth.
    const char* columns[] = {"|{||1||1|", "|{||2||2|", "| ||2||2|", "|}||2||2|", "|}||3||1|", "|}||4||0|"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NE(std::string::npos, lines[i].find(columns[i])) << lines[i];
    write_record(lf, plain, 7, "after");
    // The depth 0xFFFFFFFF is shown signed, as -1; a Plain record moves neither counter, so the
    // tick stays 5.
    EXPECT_NE(std::string::npos, lines_of(contents())[6].find("| ||5||-1|"));

    // The counters move the same when the mask shows none of them.
    const Config hidden;
    write_record(lf, LoggerAccess::make_value(imp, Logger::Open, hidden, &d), 8, "hidden open");
    EXPECT_EQ(6u, d.minor_tick);
    // The Open lifts tick 5 to 6 and wraps depth 0xFFFFFFFF back to 0.
    EXPECT_EQ(0u, d.minor_depth);
    write_record(lf, LoggerAccess::make_value(imp, Logger::Close, hidden, &d), 9, "hidden close");
    EXPECT_EQ(7u, d.minor_tick);
    EXPECT_EQ(0xFFFFFFFFu, d.minor_depth);
}

namespace {

// The file's bytes where lines end in CR LF, from those where they end in
// a bare LF: there a CR that ends a message line is written once, and the
// line end adds its own.
std::string on_disk(const std::string& bare_lf)
{
    // Off Windows the file holds the bytes as written.
    if (!windows_build()) return bare_lf;
    std::string out;
    for (std::size_t i = 0; i < bare_lf.size(); ++i) {
        // Only an LF without a CR before it gets one: "a\n" becomes "a\r\n", while "x\r\r\n" stays
        // as it is.
        if (bare_lf[i] == '\n' && (i == 0 || bare_lf[i - 1] != '\r')) out += '\r';
        out += bare_lf[i];
    }
    return out;
}

// What a record's message became in a file holding that record only: the
// bytes after the record line's last column.
std::string written_message(const std::string& file)
{
    std::size_t at = 0;
    // The message begins after the record line's 21st bar; bars inside the message come later and
    // are kept. The cases write no source line, so the first bar is on the record line.
    for (int bars = 0; bars < 21; ++bars) at = file.find('|', at) + 1;
    return file.substr(at);
}

} // namespace

TEST_F(TextLogTest, MessagesKeepTheirBytes)
{
    // Each line after the first starts with a tab; a CR that ends a line
    // is doubled, for a reader takes one CR off each line's end. Nothing
    // else changes, on the record line or after it.
    const std::string big(100 * 1024, 'b');
    const struct {
        std::string message;
        std::string written; // where lines end in a bare LF
    } cases[] = {
        {"one|two\nthree", "one|two\n\tthree\n"},
        {"", "\n"},
        {big, big + "\n"},
        {"\ttab first, \\x0a kept", "\ttab first, \\x0a kept\n"},
        {"x\n\tindented\n", "x\n\t\tindented\n\t\n"},
        {"\n\n", "\n\t\n\t\n"},
        {"crlf\r\nlines\r\n", "crlf\r\r\n\tlines\r\r\n\t\n"},
        {"ends in CR\r", "ends in CR\r\r\n"},
        {"a lone\rCR, \r\r two", "a lone\rCR, \r\r two\n"},
        {"two CRs\r\r\nend", "two CRs\r\r\r\n\tend\n"},
    };
    const Importance imp = {2, 0, "a.cpp", 3};
    Config c; // no source bits: no source line even with a file
    const Logger l = LoggerAccess::make_value(imp, Logger::Plain, c, nullptr);
    // A fresh file per case, so the message is the file's last bytes and earlier cases cannot mix
    // in.
    for (const auto& k : cases) {
        LogFileLog fresh(single);
        write_record(fresh, l, 1, k.message);
        EXPECT_EQ(on_disk(k.written), written_message(test_support::read_file(host(fresh.state().name)))) << k.message;
    }
}

TEST_F(TextLogTest, NoTextOfTheProgramStartsALineOfItsOwn)
{
    // Texts shaped like a record line, a source line or the marker, put
    // where a program's text goes: the message, the source file name and a
    // scope's text. The file must hold one record line, at most one
    // source line before it, and lines that start with a tab.
    const std::string forged = "2009/06/15 14:03:27.481|==| | | 4242|3368| |||||||||||||||forged";
    const std::string marker = "### Jotwell: Incorrect usage: NestedTrace Lost ###";
    const std::string long_file(5000, 'f');
    const struct {
        std::string message;
        std::string file;
        std::string scope_text; // written after the message when not empty
        std::string shown_file; // the source line's file, as written
    } cases[] = {
        {"ok\n" + forged, "a.cpp", "", "a.cpp"},
        {"ok\r\n" + forged + "\r\n" + forged, "a.cpp", "", "a.cpp"},
        {"ok\nsrc/b.cpp:9: this is Jotwell message 9\n" + forged, "a.cpp", "", "a.cpp"},
        {"ok\n" + marker, "a.cpp", "", "a.cpp"},
        {"m", forged, "", replace_all(forged, "|", "\\x7c")},
        {"m", "x\n" + forged, "", "x\\x0a" + replace_all(forged, "|", "\\x7c")},
        {"m", "\tb.cpp", "", "\\x09b.cpp"},
        {"m", "\\x09b.cpp", "", "\\x5cx09b.cpp"},
        {"m", long_file, "", long_file.substr(0, LogFileLog::max_source_file)},
        {"", "a.cpp", "id\n" + forged, "a.cpp"},
    };
    // With the source bit set, a record whose importance names a file gets its source line first.
    Config c;
    c.display_mask = src_line_mask;
    for (const auto& k : cases) {
        const Importance imp = {2, 0, k.file.c_str(), 3};
        const Logger l = LoggerAccess::make_value(imp, Logger::Plain, c, nullptr);
        LogFileLog fresh(single);
        std::ostream* s = fresh.begin_message(l, 5);
        ASSERT_NE(nullptr, s);
        *s << k.message;
        // The scope text goes into the same stream after the message, so its LF also starts a line
        // with a tab, as for the message.
        if (!k.scope_text.empty()) fresh.put_scope_text(*s, k.scope_text.data(), k.scope_text.size());
        fresh.end_message(l, 5);
        const std::vector<std::string> lines = lines_of(read_library_file(fresh.state().name));
        ASSERT_GE(lines.size(), 2u) << k.message;
        // The file name is escaped, not the line: '|' becomes \x7c, LF \x0a, tab \x09 and a
        // backslash \x5c; a long name is cut to max_source_file characters.
        EXPECT_EQ(k.shown_file + ":3: this is Jotwell message 5", lines[0]) << k.file;
        EXPECT_TRUE(std::regex_search(lines[1], time_stamp)) << lines[1];
        EXPECT_EQ(21u, bars_after_time(lines[1])) << lines[1];
        // Any line the message or scope text adds starts with a tab, so a forged record or marker
        // line never starts a line.
        for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ('\t', lines[i].front()) << k.message;
    }

    const Importance no_file = {2, 0, nullptr, 0};
    // Importance without a file: the record line is the file's only line.
    EXPECT_EQ(1u, lines_of(one_record(LoggerAccess::make_value(no_file, Logger::Plain, c, nullptr), 1, "x")).size())
        << "no source line without a file";
}

TEST_F(TextLogTest, LineEndsAreFoundHoweverTheMessageIsWritten)
{
    // One message, "one\r\ntwo\nthree\r", written through each of the
    // ways a stream takes text, a CR and its LF in separate writes.
    using Write = std::function<void(std::ostream&)>;
    // Each way must give the same bytes, whether the stream sends the text in one write, in single
    // characters, or splits a CR from its LF.
    const Write ways[] = {
        [](std::ostream& s) { s << "one\r\ntwo\nthree\r"; },
        [](std::ostream& s) {
            for (char ch : std::string("one\r\ntwo\nthree\r")) s.put(ch);
        },
        [](std::ostream& s) { s << "one\r" << std::endl
                                << "two" << '\n'
                                << "three" << '\r'; },
        [](std::ostream& s) { s.write("one\r", 4).write("\ntwo\nthree\r", 11); },
        [](std::ostream& s) {
            // Straight to the buffer, past the stream's formatting.
            s.rdbuf()->sputn("one\r\nt", 6);
            s.rdbuf()->sputc('w');
            s.rdbuf()->sputn("o\nthree\r", 8);
        },
        [](std::ostream& s) {
            // The widths equal the texts' lengths, 4 and 7, so setw adds no padding and the bytes
            // stay as in the other ways.
            s << std::setw(4) << std::left << "one\r"
              << "\ntwo" << std::setw(7) << "\nthree\r";
        },
    };
    const Importance imp = {2, 0, nullptr, 0};
    const Config c;
    const Logger l = LoggerAccess::make_value(imp, Logger::Plain, c, nullptr);
    int n = 0;
    for (const Write& way : ways) {
        LogFileLog fresh(single);
        std::ostream* s = fresh.begin_message(l, 1);
        ASSERT_NE(nullptr, s);
        way(*s);
        fresh.end_message(l, 1);
        // A CR before an LF is doubled, "two" and "three" start with a tab, and the trailing CR is
        // doubled before the record's line end.
        EXPECT_EQ(on_disk("one\r\r\n\ttwo\n\tthree\r\r\n"),
                  written_message(test_support::read_file(host(fresh.state().name))))
            << "way " << n;
        ++n;
    }
}

TEST_F(TextLogTest, RecordIsOnDiskWhenItEnds)
{
    const Importance imp = {2, 0, nullptr, 0};
    Config c;
    c.active = true; // the file stays open between records
    // Read while lf still holds the file open: the record must be on disk once end_message
    // returns, with no close to flush it.
    write_record(lf, LoggerAccess::make_value(imp, Logger::Plain, c, nullptr), 1, "flushed");
    EXPECT_TRUE(lf.state().open);
    // The bytes as they are on disk: Windows text files end lines with CR LF.
    const std::string raw = test_support::read_file(host(lf.state().name));
    const std::string end = windows_build() ? "flushed\r\n" : "flushed\n";
    ASSERT_GE(raw.size(), end.size());
    EXPECT_EQ(end, raw.substr(raw.size() - end.size()));
}

TEST_F(TextLogTest, EachRecordShowsItsOwnColumnsWhateverCameBefore)
{
    // One file takes the records one after the other, each also written
    // alone into a fresh file: the two must show the same columns, so that
    // nothing kept from one record shows in the next; and each shows its
    // own kind in the scope column.
    const Config plain;
    Config consultant;
    consultant.display_mask = consultant_mask;
    std::strcpy(consultant.consultant, "eve");
    Config steps;
    steps.display_mask = steps_mask;
    Config debug;
    debug.display_mask = debug_mask;
    Config workflow;
    workflow.display_mask = steps_mask | workflow_mask;
    workflow.workflow_names_display_width = 8;
    Config actors;
    actors.display_mask = actors_mask;
    const Importance m = {2, 0, nullptr, 0};
    const Importance lower = {1, 0, nullptr, 0};
    const Importance lower_warning = {1, 1, nullptr, 0};
    const Importance warning = {3, 1, nullptr, 0};
    const Importance error = {4, 2, "src/a.cpp", 7};
    Context::WithContext scope;
    Context::Data& d = *scope.data();
    fill_example_context(d);
    const auto same = [](Context::Data&) {};
    // Moves the context to the next step: the callee becomes the caller, the major tick rises and
    // the user changes.
    const auto next_step = [](Context::Data& c) {
        c.caller = c.callee;
        c.callee = Context::Position(SubFields("Posting"), SubFields("8"));
        ++c.major_tick;
        c.user = SubFields("bob");
    };
    const auto other_developer = [](Context::Data& c) { c.developer = SubFields("dan"); };
    enum Where { here, other_thread, unwinding };
    const struct {
        const char* what;
        const Importance* importance;
        Logger::Tag tag;
        const Config* config;
        Where where;
        Context::Data* data;
        std::function<void(Context::Data&)> change; // before the record
    } cases[] = {
        {"first", &m, Logger::Plain, &plain, here, nullptr, same},
        {"another level", &lower, Logger::Plain, &plain, here, nullptr, same},
        {"another severity", &lower_warning, Logger::Plain, &plain, here, nullptr, same},
        {"another importance", &warning, Logger::Plain, &plain, here, nullptr, same},
        {"an open scope", &warning, Logger::Open, &plain, here, nullptr, same},
        {"a close scope", &warning, Logger::Close, &plain, here, nullptr, same},
        {"another thread", &warning, Logger::Close, &plain, other_thread, nullptr, same},
        {"back on this thread", &warning, Logger::Close, &plain, here, nullptr, same},
        {"while unwinding", &warning, Logger::Close, &plain, unwinding, nullptr, same},
        {"after unwinding", &warning, Logger::Close, &plain, here, nullptr, same},
        {"consultant shown", &m, Logger::Plain, &consultant, here, nullptr, same},
        {"consultant hidden", &m, Logger::Plain, &plain, here, nullptr, same},
        {"steps shown", &m, Logger::Plain, &steps, here, nullptr, same},
        {"steps hidden", &m, Logger::Plain, &plain, here, nullptr, same},
        {"source line", &error, Logger::Plain, &debug, here, nullptr, same},
        {"no source line", &error, Logger::Plain, &plain, here, nullptr, same},
        {"workflow shown", &m, Logger::Plain, &workflow, here, &d, same},
        {"workflow, another level", &lower, Logger::Plain, &workflow, here, &d, same},
        {"workflow, an open scope", &warning, Logger::Open, &workflow, here, &d, same},
        {"workflow, the next step", &warning, Logger::Open, &workflow, here, &d, next_step},
        {"workflow, a close scope", &warning, Logger::Close, &workflow, here, &d, same},
        {"workflow, another thread", &warning, Logger::Close, &workflow, other_thread, &d, same},
        {"workflow, back on this thread", &warning, Logger::Close, &workflow, here, &d, same},
        {"workflow, while unwinding", &warning, Logger::Close, &workflow, unwinding, &d, same},
        {"workflow, after unwinding", &m, Logger::Open, &workflow, here, &d, same},
        {"workflow, no context", &m, Logger::Open, &workflow, here, nullptr, same},
        {"actors, another developer", &m, Logger::Open, &actors, here, &d, other_developer},
        {"actors, another importance", &error, Logger::Close, &actors, here, &d, same},
        {"context, workflow hidden", &m, Logger::Open, &plain, here, &d, same},
    };
    // Runs its work in its destructor, so the throw below has the records written while unwinding.
    struct OnUnwinding {
        std::function<void()> work;
        ~OnUnwinding() { work(); }
    };
    unsigned rank = 0;
    for (const auto& c : cases) {
        ++rank;
        c.change(d);
        const Logger l = LoggerAccess::make_value(*c.importance, c.tag, *c.config, c.data);
        std::string alone;
        const std::function<void()> write_both = [&] {
            // A scope record moves the context's counters: both records
            // start from the same ones.
            const std::uint32_t tick = d.minor_tick, depth = d.minor_depth;
            write_record(lf, l, rank, c.what);
            const std::uint32_t tick_after = d.minor_tick, depth_after = d.minor_depth;
            d.minor_tick = tick;
            d.minor_depth = depth;
            alone = one_record(l, rank, c.what);
            // Writing alone must move the counters exactly as writing into lf did.
            EXPECT_EQ(tick_after, d.minor_tick) << c.what;
            EXPECT_EQ(depth_after, d.minor_depth) << c.what;
        };
        if (c.where == other_thread) {
            // Joined at once, so both files are complete before they are read.
            std::thread(write_both).join();
        } else if (c.where == unwinding) {
            try {
                OnUnwinding u{write_both};
                throw 1;
            } catch (int) {
            }
        } else {
            write_both();
        }
        const std::vector<std::string> lines = lines_of(contents());
        const std::vector<std::string> expected = lines_of(alone);
        ASSERT_GE(lines.size(), expected.size()) << c.what;
        ASSERT_FALSE(expected.empty()) << c.what;
        // The record's lines must match the last lines of the shared file, stamps aside: nothing
        // from an earlier record may change them.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(without_times(expected[i]), without_times(lines[lines.size() - expected.size() + i])) << c.what;
        // The record line is the last; its seventh field is the scope's.
        std::vector<std::string> fields;
        std::stringstream record(lines.back());
        // Split at the bars: 0 is the stamp, 1 the level, 2 the severity, 3 the unwinding mark, 4
        // the process, 5 the thread and 6 the scope.
        for (std::string field; std::getline(record, field, '|');) fields.push_back(field);
        ASSERT_GE(fields.size(), 7u) << c.what;
        EXPECT_EQ(c.tag == Logger::Open ? "{" : c.tag == Logger::Close ? "}" : " ", fields[6]) << c.what;
    }
}
