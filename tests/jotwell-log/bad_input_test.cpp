// Inputs that are cut off, malformed or not logs at all: a clear error
// naming the file and line, every good record still read, no crash and no
// hang.
#include "reader_test_support.h"

#include "json_lines_writer.h"
#include "record_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <unistd.h>

using namespace Jotwell;
using reader_test::ReadResult;

namespace {

const std::string stamp = "2009/06/15 14:03:27.481";
const std::string fields = "|==| | | 4242|3368| |||||||||||||||";

std::string record_line(const std::string& message) { return stamp + fields + message + "\n"; }

// What the process writes on its standard error (descriptor 2) while it
// lives: the libraries the reader uses may write there on their own.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const std::filesystem::path& file) : file_(file)
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int to = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(to, 2);
        ::close(to);
    }
    ~StandardErrorCapture() { release(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    std::string text()
    {
        release();
        return reader_test::read_file(file_);
    }

private:
    void release()
    {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    std::filesystem::path file_;
    int saved_ = -1;
};

class BadInputTest : public ::testing::Test {
protected:
    // Writes n records through the library's log file of the given kind
    // and returns the whole file with the size it had after each record.
    template <class LF>
    std::string written(const std::string& ext, const Config& c, int n, std::vector<std::size_t>& ends)
    {
        reader_test::TempDir own;
        reader_test::ServiceNames names("cut", ext.substr(1), own.lib());
        {
            LF lf(names);
            const Importance m = {2, 0, "src\\cut.cpp", 12};
            for (int i = 1; i <= n; ++i) {
                reader_test::write_record(lf, m, Logger::Plain, c, nullptr, static_cast<unsigned>(i),
                                          "record " + std::to_string(i) + " <&> " + std::string(i * 7, 'x'));
                // Each record is on disk when it ends.
                ends.push_back(std::filesystem::file_size(reader_test::files_in(own.path(), ext).at(0)));
            }
        }
        return reader_test::read_file(reader_test::files_in(own.path(), ext).at(0));
    }

    reader_test::TempDir dir;
};

} // namespace

TEST_F(BadInputTest, TextCutAnywhereKeepsEveryWholeRecord)
{
    Config c;
    c.display_mask = rank_mask;
    std::vector<std::size_t> ends;
    const std::string text = written<LogFileLog>(".log", c, 4, ends);
    for (std::size_t length = 0; length <= text.size(); ++length) {
        SCOPED_TRACE(length);
        const ReadResult r = reader_test::read_text(dir, "prefix.log", text.substr(0, length));
        std::size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= length) ++whole;
        const bool at_end = length == 0 || (whole > 0 && length == ends[whole - 1]);
        ASSERT_EQ(whole, r.records.size());
        for (std::size_t i = 0; i < whole; ++i) EXPECT_EQ(static_cast<int>(i + 1), r.records[i].rank_digits);
        EXPECT_EQ(!at_end, r.summary.cut);
        EXPECT_EQ(0u, r.errors) << r.diagnostics;
        if (!at_end) {
            EXPECT_NE(std::string::npos,
                      r.diagnostics.find("prefix.log:" + std::to_string(whole + 1) + ": warning: cut off"))
                << r.diagnostics;
        }
    }
}

TEST_F(BadInputTest, XmlCutAnywhereKeepsEveryWholeRecord)
{
    std::vector<std::size_t> ends;
    const std::string written_xml = written<LogFileXml>(".xml", Config(), 3, ends);
    // libxml2's reader hands its parser the first 4 bytes, then 512 at a
    // time. Blanks before the first record, and inside the second's start
    // tag, end such a step (not the first) right after each one's end tag,
    // or after the line end that follows it, whatever the length of the
    // document's header.
    const auto blanks_to_step = [](std::size_t at) {
        return std::string((512 + 4 - at % 512) % 512 + (at < 516 ? 512 : 0), ' ');
    };
    for (const std::size_t step_ends_past_tag : {0, 1}) {
        SCOPED_TRACE(step_ends_past_tag);
        std::string xml = written_xml;
        xml.insert(xml.find("<Msg"), blanks_to_step(xml.find("</Msg>") + 6 + step_ends_past_tag));
        const std::size_t second = xml.find("<Msg", xml.find("</Msg>")) + 4;
        xml.insert(second, blanks_to_step(xml.find("</Msg>", second) + 6 + step_ends_past_tag));
        for (std::size_t at = xml.find("</Msg>"), n = 0; n < 2; at = xml.find("</Msg>", at + 1), ++n)
            ASSERT_EQ(4u, (at + 6 + step_ends_past_tag) % 512) << n;
        for (std::size_t length = 0; length <= xml.size(); ++length) {
            SCOPED_TRACE(length);
            const std::string prefix = xml.substr(0, length);
            const ReadResult r = reader_test::read_text(dir, "prefix.xml", prefix);
            std::size_t whole = 0;
            for (std::size_t at = 0; (at = prefix.find("</Msg>", at)) != std::string::npos; at += 6) ++whole;
            ASSERT_EQ(whole, r.records.size()) << r.diagnostics;
            for (std::size_t i = 0; i < whole; ++i) EXPECT_EQ(i + 1, r.records[i].rank);
            EXPECT_EQ(0u, r.errors) << r.diagnostics;
            EXPECT_EQ(length == 0, r.summary.empty);
            EXPECT_EQ(length > 0 && prefix.find("</Jotwell>") == std::string::npos, r.summary.cut) << r.diagnostics;
        }
    }
}

TEST_F(BadInputTest, TextCutAfterASourceLineOrInsideALongMessage)
{
    const std::string source = "src\\a.cpp:7: this is Jotwell message 2\n";
    const struct {
        const char* what;
        std::string text;
        std::size_t records;
        int cut_line;
    } cases[] = {
        {"source line alone at the end", record_line("one") + source, 1, 2},
        {"message cut in its second line", record_line("one") + record_line("two\npart") + "of the second li", 1, 2},
        {"record line cut", record_line("one") + stamp.substr(0, 7), 1, 2},
        {"whole", record_line("one") + source + record_line("two"), 2, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ReadResult r = reader_test::read_text(dir, "cut.log", k.text);
        EXPECT_EQ(k.records, r.records.size());
        EXPECT_EQ(k.cut_line != 0, r.summary.cut);
        EXPECT_EQ(static_cast<std::uint64_t>(k.cut_line), r.summary.cut_line);
        EXPECT_EQ(0u, r.errors) << r.diagnostics;
    }
}

TEST_F(BadInputTest, MalformedInputNamesFileAndLineAndKeepsTheRest)
{
    const std::string good = record_line("good");
    const struct {
        const char* what;
        const char* name;
        std::string text;
        const char* error; // a regular expression for the diagnostics
        std::size_t records;
    } cases[] = {
        {"not a log", "notes.log", "dear diary\nnothing here\n", "notes.log:1: error: not a log record.*2 lines", 0},
        {"text before the first record", "lead.log", "junk\n" + good + good, "lead.log:1: error: not a log record", 2},
        {"binary", "core.log",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\0\xff\xfe\n\0\0",
                     16),
         "core.log:1: error: not a log", 0},
        {"bad level glyph", "a.log", good + stamp + "|=>| | | 4242|3368| |||||||||||||||m\n" + good,
         "a.log:2: error: malformed record: importance '=>'", 2},
        {"bad process id", "b.log", stamp + "|==| | | 42x2|3368| |||||||||||||||m\n" + good,
         "b.log:1: error: malformed record: process id ' 42x2'", 1},
        {"bad scope", "c.log", stamp + "|==| | | 4242|3368|[|||||||||||||||m\nits message\n" + good,
         "c.log:1: error: malformed record: scope", 1},
        {"bad counter", "d.log", good + stamp + "|==| | | 4242|3368| |x||||||||||||||m\n", "d.log:2: .*major_tick 'x'",
         1},
        {"month 13", "e.log", "2009/13/15 14:03:27.481" + fields + "m\n" + good, "e.log:1: .*time stamp out of range",
         1},
        {"rank digits above 99", "f.log", stamp + "123" + fields + "m\n" + good, "f.log:1: .*rank digits", 1},
        {"XML that is not a Jotwell log", "g.xml", "<?xml version=\"1.0\"?>\n<html>\n</html>\n",
         "g.xml:2: error: not a Jotwell XML log", 0},
        {"XML broken in the middle", "h.xml",
         "<Jotwell>\n<Msg Rank=\"1\" Time=\"2009/06/15 14:03:27.481\" Pid=\"1\" Tid=\"2\" Imp=\"==\">\nok\n</Msg>\n"
         "<Msg Rank=\"2\" Time=\"2009/06/15 14:03:27.481\" Pid=\"1\" Tid=\"2\" Imp=\"==\">\n</Mgs>\n"
         "<Msg Rank=\"3\" Time=\"2009/06/15 14:03:27.481\" Pid=\"1\" Tid=\"2\" Imp=\"==\">\nlater\n</Msg>\n</Jotwell>\n",
         "h.xml:6: error: malformed XML", 1},
        {"XML record with a bad value", "i.xml",
         "<Jotwell>\n<Msg Rank=\"x\" Time=\"2009/06/15 14:03:27.481\" Pid=\"1\" Tid=\"2\" Imp=\"==\">\nbad\n</Msg>\n"
         "<Msg Rank=\"2\" Time=\"2009/06/15 14:03:27.481\" Pid=\"1\" Tid=\"2\" Imp=\"==\">\nok\n</Msg>\n</Jotwell>\n",
         "i.xml:2: error: malformed record: Rank 'x'", 1},
        {"XML record without its time", "j.xml",
         "<Jotwell>\n<Msg Rank=\"1\" Pid=\"1\" Tid=\"2\" Imp=\"==\">\nbad\n</Msg>\n</Jotwell>\n",
         "j.xml:2: error: malformed record: Msg without its Time", 0},
        {"a text log named .xml", "k.xml", good, "k.xml:1: error: malformed XML", 0},
        {"trailing garbage after the document", "l.xml", "<Jotwell>\n</Jotwell>\n<Jotwell>\n",
         "l.xml:3: error: malformed XML", 0},
        // Told by the first four bytes, before the first element.
        {"UCS-4 by its first bytes, with bytes that are none", "m.xml", std::string("\x3c\0\0\0\x3f\0\0\0", 8),
         "m.xml:1: error: malformed XML \\(input conversion failed", 0},
        {"UCS-4 in an order no encoder reads", "n.xml", std::string("\0\0\x3c\0\0\0\x3f\0", 8),
         "n.xml:1: error: malformed XML \\(encoding not supported UCS4 2143\\)", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Every word about the input is the reader's own, in its
        // diagnostics; nothing reaches the error stream past them.
        StandardErrorCapture stderr_output(dir / "stderr.txt");
        const ReadResult r = reader_test::read_text(dir, k.name, k.text);
        EXPECT_EQ("", stderr_output.text());
        EXPECT_GE(r.errors, 1u);
        EXPECT_TRUE(std::regex_search(r.diagnostics, std::regex(k.error))) << r.diagnostics;
        EXPECT_EQ(k.records, r.records.size());
        EXPECT_FALSE(r.summary.cut);
    }
}

TEST_F(BadInputTest, EmptyFilesAndOverlongLines)
{
    for (const char* name : {"empty.log", "empty.xml"}) {
        const ReadResult r = reader_test::read_text(dir, name, "");
        EXPECT_TRUE(r.summary.empty) << name;
        EXPECT_EQ(0u, r.errors) << r.diagnostics;
        EXPECT_TRUE(r.records.empty());
    }
    // With records of at most 4 kB: a longer line is refused, its record
    // with it, and reading goes on after it.
    const std::string long_line(10000, 'y');
    const struct {
        const char* what;
        std::string text;
        const char* error;
        std::size_t records;
    } cases[] = {
        {"long record line", record_line("a") + record_line(long_line) + record_line("b"),
         "t.log:2: error: line longer", 2},
        {"long message line", record_line("a\n" + long_line) + record_line("b"), "t.log:2: error: line longer", 1},
        {"long message in many lines",
         record_line(std::string(3000, 'p') + "\n" + std::string(3000, 'q')) + record_line("b"),
         "t.log:1: error: malformed record: record longer", 1},
        // A line that does not start a record belongs to the one before.
        {"long line without end", record_line("a") + long_line, "t.log:2: error: line longer", 0},
        {"binary without line ends", std::string(20000, '\0'), "t.log:1: error: line longer", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ReadResult r = reader_test::read_text(dir, "t.log", k.text, 4096);
        EXPECT_TRUE(std::regex_search(r.diagnostics, std::regex(k.error))) << r.diagnostics;
        ASSERT_EQ(k.records, r.records.size());
        for (const auto& rec : r.records) EXPECT_TRUE(rec.message == "a" || rec.message == "b") << rec.message;
    }
}

TEST_F(BadInputTest, DamagedRecordLinesAreReportedNotTakenAsText)
{
    // A line that starts like a record line but is not one is reported
    // with its file and line and left out with the text that follows it;
    // the record before keeps its own message. A message line that merely
    // starts with a date is text.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> messages;
        std::uint64_t damaged_line; // 0: nothing damaged
    } cases[] = {
        {"a digit of the time replaced",
         record_line("before") + "2009/06/15 14:0X:27.481" + fields + "broken\nits second line\n" +
             record_line("after"),
         {"before", "after"},
         2},
        {"a digit of the date replaced",
         record_line("before") + "2026/1X/13 14:03:27.481" + fields + "broken\n" + record_line("after"),
         {"before", "after"},
         2},
        {"a date cut short",
         record_line("before") + "2026/1/13 14:03:27.481" + fields + "broken\n" + record_line("after"),
         {"before", "after"},
         2},
        {"rank digits replaced",
         record_line("before") + stamp + "0x7" + fields + "broken\n" + record_line("after"),
         {"before", "after"},
         2},
        {"too few '|'",
         record_line("before") + record_line("one") + stamp + "|==| | | 4242|broken\n",
         {"before", "one"},
         3},
        {"the first line of the file",
         "2009/06/15 14:03:2?.481" + fields + "broken\n" + record_line("after"),
         {"after"},
         1},
        {"a date in a message",
         record_line("before\n2009/06/15 was a Monday") + record_line("after"),
         {"before\n2009/06/15 was a Monday", "after"},
         0},
        {"a date and a '|' in a message, no time",
         record_line("before\n2009/1X/15 | a table") + record_line("after"),
         {"before\n2009/1X/15 | a table", "after"},
         0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ReadResult r = reader_test::read_text(dir, "d.log", k.text);
        std::vector<std::string> messages;
        for (const auto& rec : r.records) messages.push_back(rec.message);
        EXPECT_EQ(k.messages, messages);
        EXPECT_EQ(0u, r.errors) << r.diagnostics;
        EXPECT_EQ(k.damaged_line ? 1u : 0u, r.summary.damaged);
        EXPECT_EQ(k.damaged_line, r.summary.first_damaged_line);
        if (k.damaged_line)
            EXPECT_TRUE(std::regex_search(r.diagnostics, std::regex("d.log:" + std::to_string(k.damaged_line) +
                                                                    ": warning: damaged record line")))
                << r.diagnostics;
        else
            EXPECT_EQ("", r.diagnostics);
    }
    // Many are counted, and shown one by one only up to a point.
    std::string many = record_line("before");
    for (int i = 0; i < 25; ++i) many += "2009/06/15 14:0X:27.481" + fields + "broken\n";
    const ReadResult r = reader_test::read_text(dir, "d.log", many);
    EXPECT_EQ(25u, r.summary.damaged);
    std::size_t shown = 0;
    for (std::size_t at = 0; (at = r.diagnostics.find("warning: damaged record line", at)) != std::string::npos; ++at)
        ++shown;
    EXPECT_EQ(20u, shown);
    EXPECT_NE(std::string::npos, r.diagnostics.find("d.log:2: warning: 25 damaged record lines in all"))
        << r.diagnostics;
}

// A reader told of the filter in front of its sink leaves the records the
// filter fails out before their messages are read: the same records come
// through, with the same diagnostics, source lines, message lines and
// lost-nested markers, and the records it leaves out are still counted.
TEST_F(BadInputTest, RecordsLeftOutBeforeTheirMessagesAreTheFiltersRecords)
{
    const std::string root = "2009/06/15 14:03:27.482|==|E| | 4242|  77|{|1|2|1|2|orders|o-1|||orders|o-1|alice||||";
    const std::string log =
        record_line("first\nnot a line end") + "src\\a.cpp:7: this is Jotwell message 12\n" +
        "2009/06/15 14:03:27.481012|>>|W| | 4242|3368| |||||||||||||||warned\nsecond line\n" + root +
        "orders#o-1\n### Jotwell: Incorrect usage: NestedTrace Lost ###\n" +
        "2009/06/15 14:03:27.483|<<| | | 4242|  77|}|1|3|1|1|orders|o-1|||orders|o-1|alice||||done: 0.5\n" +
        "2009/06/15 14:03:27.484|==|E| | 4242|  77| |x||||||||||||||bad counter\n" + "2009/06/15 14:0X:27.485" +
        fields + "damaged\nits text\n" +
        "2009/06/15 14:03:27.486|>=|A| | 999|  77| |||||||||||||||other process\nmore\n" +
        "2009/06/15 14:03:27.487|>=|E| | 4242|  77| |||||||||||||||cut";
    test_support::write_file(dir / "t.log", log);
    // Records longer than the reader takes (256 bytes here), by their
    // message lines together or by one line, and one cut in its message,
    // among the records any filter below leaves out: each is reported and
    // none is counted, as when the filter sees them whole.
    const std::string other = "|==|W| | 4242|  78| |||||||||||||||";
    const std::string sixty(60, 'a');
    const std::string too_long = stamp + other + "long\n" + sixty + "\n" + sixty + "\n" + sixty + "\n" + sixty + "\n" +
                                 sixty + "\n" + "2009/06/15 14:03:27.482|>=|E| | 4242|  77| |||||||||||||||between\n" +
                                 stamp + other + "one long line\n" + std::string(300, 'b') + "\n" +
                                 "2009/06/15 14:03:27.485|>=|E| | 4242|  77| |||||||||||||||after\n" + stamp + other +
                                 "cut\nin its message";
    test_support::write_file(dir / "long.log", too_long);
    // What a reader makes of a file through filter, and the JSON Lines of
    // the records that came through.
    const auto read = [&](const JotwellLog::FilterSettings& settings, bool leave_out, const char* file,
                          std::size_t max_record) {
        reader_test::CollectingSink sink;
        JotwellLog::RecordFilter filter(settings, sink);
        std::ostringstream err;
        JotwellLog::Diagnostics diagnostics(err);
        JotwellLog::LogReader reader(filter, diagnostics, max_record);
        if (leave_out) reader.leave_out(&filter);
        reader.read((dir / file).string());
        std::FILE* f = std::tmpfile();
        {
            JotwellLog::OutputBuffer out(f);
            JotwellLog::JsonLinesWriter writer(out, true);
            for (const JotwellLog::Record& r : sink.records) writer.record(r);
            writer.finish();
        }
        std::rewind(f);
        std::string text = err.str() + "\n" + std::to_string(diagnostics.errors()) + " errors, " +
                           std::to_string(sink.summaries.at(0).records) + " records read, cut " +
                           std::to_string(sink.summaries.at(0).cut_line) + "\n";
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
        std::fclose(f);
        return std::make_pair(text, sink.records.size());
    };
    struct Case {
        const char* what;
        JotwellLog::FilterSettings settings;
        std::size_t passing, long_passing; // records through, of t.log and long.log
    };
    std::vector<Case> cases(8);
    cases[0] = {"severity E", {}, 1, 2};
    cases[0].settings.severities = 1u << 2;
    cases[1] = {"level L and above", {}, 2, 2};
    cases[1].settings.min_level = 3;
    cases[2] = {"thread 77", {}, 3, 2};
    cases[2].settings.tids = {77};
    cases[3] = {"process 999", {}, 1, 0};
    cases[3].settings.pids = {999};
    cases[4] = {"a time window", {}, 2, 1};
    cases[4].settings.since_ms = 1245074607482;
    cases[4].settings.until_ms = 1245074607483;
    cases[5] = {"root id", {}, 2, 0};
    cases[5].settings.root_id = "o-1";
    cases[6] = {"none passes", {}, 0, 0};
    cases[6].settings.tids = {5};
    cases[7] = {"the service of long.log", {}, 0, 2};
    cases[7].settings.services = {"long"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto whole = read(c.settings, false, "t.log", JotwellLog::TextLogReader::default_max_record);
        const auto left_out = read(c.settings, true, "t.log", JotwellLog::TextLogReader::default_max_record);
        EXPECT_EQ(c.passing, whole.second);
        EXPECT_EQ(whole.first, left_out.first);
        const auto long_whole = read(c.settings, false, "long.log", 256);
        const auto long_left_out = read(c.settings, true, "long.log", 256);
        EXPECT_EQ(c.long_passing, long_whole.second);
        EXPECT_NE(std::string::npos, long_whole.first.find("long.log:1: error: malformed record: record longer than"))
            << long_whole.first;
        EXPECT_NE(std::string::npos, long_whole.first.find("long.log:9: error: line longer than")) << long_whole.first;
        EXPECT_EQ(long_whole.first, long_left_out.first);
    }
}

TEST_F(BadInputTest, MessageLinesWithAndWithoutTheWritersTab)
{
    // The writer starts each message line after the first with a tab; logs
    // written before it did hold the lines as they are. Both read back, and
    // a tabbed line is the message's whatever it looks like.
    const std::string record = "2026/12/12 17:37:01.918|==| | | 4242|3368| |||||||||||||||";
    const std::string marker = "### Jotwell: Incorrect usage: NestedTrace Lost ###";
    const struct {
        std::string text;
        std::vector<std::string> messages;
        bool nested_lost; // of the last record
    } cases[] = {
        {record + "one\n\ttwo\n\t\tthree\n", {"one\ntwo\n\tthree"}, false},
        {record + "one\ntwo\n", {"one\ntwo"}, false},
        {record + "one\r\n\ttwo\r\r\n\t\r\n", {"one\ntwo\r\n"}, false},
        {record + "one\n\t" + record + "two\n", {"one\n" + record + "two"}, false},
        {record + "one\n\tsrc/a.cpp:1: this is Jotwell message 2\n" + record + "two\n",
         {"one\nsrc/a.cpp:1: this is Jotwell message 2", "two"},
         false},
        {record + "one\n\t" + marker + "\n", {"one\n" + marker}, false},
        {record + "one\n" + marker + "\n", {"one"}, true},
        {record + "one\n\ttwo\nthree\n" + record + "four\n", {"one\ntwo\nthree", "four"}, false},
    };
    for (const auto& k : cases) {
        const ReadResult r = reader_test::read_text(dir, "tabs.log", k.text);
        EXPECT_EQ("", r.diagnostics) << k.text;
        ASSERT_EQ(k.messages.size(), r.records.size()) << k.text;
        for (std::size_t i = 0; i < k.messages.size(); ++i) EXPECT_EQ(k.messages[i], r.records[i].message) << k.text;
        EXPECT_EQ(k.nested_lost, r.records.back().nested_lost) << k.text;
    }
}
