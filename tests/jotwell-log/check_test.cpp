// --check: what it finds in series the library wrote after a record, a
// file or a Close was taken away, and that it finds nothing in a whole
// series.
#include "log_check.h"
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace Jotwell;

namespace {

// Writes ranks 1..n into dir through a log file rotated every 3 records
// and kept; returns the files in the order they were written.
template <class LF>
std::vector<std::filesystem::path> series(const reader_test::TempDir& dir, const char* ext, std::uint32_t mask,
                                          unsigned n)
{
    reader_test::ServiceNames names("orders", ext, dir.lib());
    Config c;
    c.active = true;
    c.size = 3;
    c.keep = true;
    c.display_mask = mask;
    {
        // A rotation needs the clock to have moved since the file was named.
        test_support::StoppedClock clock;
        LF lf(names);
        const Importance m = {2, 0, "src\\orders.cpp", 40};
        for (unsigned rank = 1; rank <= n; ++rank) {
            clock.tick();
            reader_test::write_record(lf, m, Logger::Plain, c, nullptr, rank, "record " + std::to_string(rank));
        }
    }
    return reader_test::files_in(dir.path(), std::string(".") + ext);
}

// Runs the check over files; its report, and the problems it counted.
std::string check(const std::vector<std::filesystem::path>& files, unsigned& problems)
{
    std::ostringstream report, err;
    JotwellLog::Diagnostics diagnostics(err);
    JotwellLog::LogCheck check(report);
    JotwellLog::LogReader reader(check, diagnostics);
    for (const auto& f : files) reader.read(f.string());
    check.finish();
    problems = check.problems();
    return report.str();
}

// Removes from file the first count lines that match.
void remove_lines(const std::filesystem::path& file, const std::string& match, int count)
{
    std::istringstream in(reader_test::read_file(file));
    std::string out;
    const std::regex re(match);
    for (std::string line; std::getline(in, line);) {
        if (count > 0 && std::regex_search(line, re)) {
            --count;
            continue;
        }
        out += line + "\n";
    }
    reader_test::write_file(file, out);
}

} // namespace

TEST(CheckTest, WholeSeriesHaveNoProblems)
{
    for (std::uint32_t mask : {std::uint32_t(rank_mask), std::uint32_t(debug_mask), std::uint32_t(0)}) {
        SCOPED_TRACE(mask);
        reader_test::TempDir dir;
        const auto files = series<LogFileLog>(dir, "log", mask, 9);
        ASSERT_EQ(3u, files.size());
        unsigned problems = 99;
        const std::string report = check(files, problems);
        EXPECT_EQ(0u, problems) << report;
        EXPECT_NE(std::string::npos, report.find("check: 0 problems in 3 inputs, 9 records")) << report;
        // Without numbers nothing can be checked, and the report says so.
        EXPECT_EQ(mask == 0, report.find("no record numbers") != std::string::npos) << report;
    }
}

TEST(CheckTest, FindsWhatWasTakenAway)
{
    const struct {
        const char* what;
        const char* ext;
        std::uint32_t mask;
        // Which file to change, and the lines to take out of it; an empty
        // pattern takes the whole file away.
        int file;
        const char* lines;
        int count;
        const char* finding; // a regular expression for the report
    } cases[] = {
        {"a text record with its source line", "log", debug_mask, 1, "message 5$|record 5$", 2,
         "_trace\\.log:[0-9]+: record 5 is missing before this record"},
        {"a text record shown modulo 100", "log", rank_mask, 1, "record 5$", 1,
         ":[0-9]+: 1 record is missing \\(record numbers modulo 100 go from 04 to 06\\) before this record"},
        {"the first record of a file", "log", debug_mask, 2, "message 7$|record 7$", 2,
         "record 7 is missing between .*_trace\\.log and this file: a file of the series is missing"},
        {"a whole text file", "log", debug_mask, 1, "", 0,
         "records 4 to 6 are missing \\(3 records\\) between .*_trace\\.log and this file: a file of the series is missing"},
        {"a whole XML file", "xml", 0, 1, "", 0, "records 4 to 6 are missing \\(3 records\\) between"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        reader_test::TempDir dir;
        auto files = std::string(k.ext) == "xml" ? series<LogFileXml>(dir, k.ext, k.mask, 9)
                                                 : series<LogFileLog>(dir, k.ext, k.mask, 9);
        ASSERT_EQ(3u, files.size());
        if (*k.lines)
            remove_lines(files[static_cast<std::size_t>(k.file)], k.lines, k.count);
        else
            files.erase(files.begin() + k.file);
        unsigned problems = 0;
        const std::string report = check(files, problems);
        EXPECT_EQ(1u, problems) << report;
        EXPECT_TRUE(std::regex_search(report, std::regex(k.finding))) << report;
    }
}

TEST(CheckTest, FindsARecordDeletedFromAnXmlFile)
{
    reader_test::TempDir dir;
    const auto files = series<LogFileXml>(dir, "xml", 0, 6);
    ASSERT_EQ(2u, files.size());
    // The Msg of record 2: from its start tag to its end tag.
    std::string xml = reader_test::read_file(files[0]);
    const std::size_t from = xml.find("<Msg\nRank=\"2\"");
    ASSERT_NE(std::string::npos, from);
    xml.erase(from, xml.find("</Msg>\n", from) + 7 - from);
    reader_test::write_file(files[0], xml);
    unsigned problems = 0;
    const std::string report = check(files, problems);
    EXPECT_EQ(1u, problems) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("_trace\\.xml:[0-9]+: record 2 is missing before this record")))
        << report;
}

TEST(CheckTest, OpenWithoutCloseAndCutFiles)
{
    reader_test::TempDir dir;
    reader_test::ServiceNames names("scopes", "log", dir.lib());
    Config c;
    c.display_mask = debug_mask;
    const Importance l = {3, 0, "src\\scopes.cpp", 1};
    {
        LogFileLog lf(names);
        Context::WithContext scope;
        Context::Data* d = scope.data();
        reader_test::write_record(lf, l, Logger::Open, c, d, 1, "Billing#B-17");
        reader_test::write_record(lf, l, Logger::Open, c, d, 2, "Ledger#7");
        reader_test::write_record(lf, l, Logger::Open, c, d, 3, "Ship#9"); // its Close is lost
        reader_test::write_record(lf, l, Logger::Plain, c, d, 4, "posting");
        reader_test::write_record(lf, l, Logger::Close, c, d, 5, "Ledger#7: 0.001");
    }
    // A record cut in its line, as a killed writer leaves it.
    const std::filesystem::path file = reader_test::files_in(dir.path(), ".log").at(0);
    reader_test::write_file(file, reader_test::read_file(file) +
                                      "src\\scopes.cpp:1: this is Jotwell message 6\n2009/06/15 14:0");
    unsigned problems = 0;
    const std::string report = check({file}, problems);
    EXPECT_EQ(3u, problems) << report;
    EXPECT_TRUE(std::regex_search(
        report, std::regex(":1: Open record without its Close on pid [0-9]+ tid [0-9]+: Billing#B-17\n")))
        << report;
    // Ledger's Close ends Ledger, not the Open above it.
    EXPECT_TRUE(
        std::regex_search(report, std::regex(":5: Open record without its Close on pid [0-9]+ tid [0-9]+: Ship#9\n")))
        << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(":11: cut off: the last record is incomplete"))) << report;
    EXPECT_EQ(std::string::npos, report.find("Ledger#7\n")) << report;
}

// Each Close ends the innermost Open it repeats, found past the scopes
// opened inside it (which lost their Closes) and past an inner one of the
// same text that has ended already.
TEST(CheckTest, ACloseEndsTheInnermostOpenItRepeats)
{
    reader_test::TempDir dir;
    reader_test::ServiceNames names("scopes", "log", dir.lib());
    Config c;
    c.display_mask = debug_mask;
    const Importance l = {3, 0, "src\\scopes.cpp", 1};
    const std::pair<Logger::Tag, const char*> records[] = {
        {Logger::Open, "A#1"},         {Logger::Open, "B#1"},         {Logger::Open, "A#1"},
        {Logger::Open, "C#1"},         {Logger::Close, "A#1: 0.001"}, {Logger::Open, "D#1"},
        {Logger::Close, "A#1: 0.002"}, {Logger::Open, "E#1"},         {Logger::Close, "E#1: 0"},
    };
    {
        LogFileLog lf(names);
        Context::WithContext scope;
        unsigned rank = 0;
        for (const auto& [tag, text] : records) reader_test::write_record(lf, l, tag, c, scope.data(), ++rank, text);
    }
    unsigned problems = 0;
    const std::string report = check(reader_test::files_in(dir.path(), ".log"), problems);
    EXPECT_EQ(3u, problems) << report;
    // Each record is two lines: its source line, then the record line.
    for (const char* lost : {":7: Open record without its Close on pid [0-9]+ tid [0-9]+: C#1\n",
                             ":3: Open record without its Close on pid [0-9]+ tid [0-9]+: B#1\n",
                             ":11: Open record without its Close on pid [0-9]+ tid [0-9]+: D#1\n"})
        EXPECT_TRUE(std::regex_search(report, std::regex(lost))) << lost << report;
}

// Inputs followed at once hand their records over in turns: each is
// checked against its own series, and a gap is found in the one it is in.
TEST(CheckTest, InputsReadInTurnsAreCheckedEachOnTheirOwn)
{
    reader_test::TempDir a_dir, b_dir;
    const auto a = series<LogFileLog>(a_dir, "log", debug_mask, 3);
    const auto b = series<LogFileLog>(b_dir, "log", debug_mask, 3);
    ASSERT_EQ(1u, a.size());
    ASSERT_EQ(1u, b.size());
    remove_lines(b[0], "message 2$|record 2$", 2);
    reader_test::ReadResult read[2] = {reader_test::read_path(a[0]), reader_test::read_path(b[0])};
    JotwellLog::InputInfo info[2];
    for (int i = 0; i < 2; ++i) info[i].name = info[i].series = (i ? b : a)[0].string();
    std::ostringstream report;
    JotwellLog::LogCheck check(report);
    check.begin_input(info[0]);
    check.begin_input(info[1]);
    for (std::size_t k = 0; k < 3; ++k)
        for (int i = 0; i < 2; ++i)
            if (k < read[i].records.size()) {
                JotwellLog::Record r = read[i].records[k];
                r.input = &info[i].name;
                check.record(r);
            }
    check.end_input(info[0], read[0].summary);
    check.end_input(info[1], read[1].summary);
    check.finish();
    EXPECT_EQ(1u, check.problems()) << report.str();
    EXPECT_NE(std::string::npos, report.str().find(b[0].string() + ":")) << report.str();
    EXPECT_NE(std::string::npos, report.str().find("record 2 is missing before this record")) << report.str();
}
