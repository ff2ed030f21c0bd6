// The trace service under load: many threads stating into one service that
// rotates its log file every few records, and a configuration file
// rewritten over and over while statements re-read it at every statement.
// What must hold: ranks consecutive across the files left, every record
// whole and alone on its lines, at most two files, every XML file one
// document, and every configuration a statement sees one that a whole file
// gave.
#include "trace_fixture.h"
#include "xmllint.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Jotwell;
using trace_test::ServiceTest;

namespace {

using trace_test::time_re;

// A log file's lines without their ends (LF, or CR LF where files are in
// text mode); complete is false when the last line has no end.
std::vector<std::string> split_lines(const std::string& text, bool& complete)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    complete = at == text.size();
    if (!complete) lines.push_back(text.substr(at));
    return lines;
}

// One record as the stress statements write it: "thread T record I".
struct Record {
    unsigned long rank;
    int thread;
    int index;
};

// Reads the records of a text log written with src_line_mask: a source line
// carrying the whole rank, then the record line. Anything else (a torn
// line, two records run together) is a fault, returned as its text.
std::string parse_text_log(const std::string& text, std::vector<Record>& out)
{
    bool complete = false;
    const std::vector<std::string> lines = split_lines(text, complete);
    if (!complete) return "the file ends inside a line";
    if (lines.size() % 2 != 0) return "an odd number of lines";
    const std::regex source("^.*stress_test\\.cpp:[0-9]+: this is Jotwell message ([0-9]+)$");
    const std::regex record("^" + time_re +
                            "\\|==\\| \\| \\| *[0-9]+\\| *[0-9]+\\| \\|{15}thread ([0-9]+) record ([0-9]+)$");
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        std::smatch s, r;
        if (!std::regex_match(lines[i], s, source)) return "not a source line: " + lines[i];
        if (!std::regex_match(lines[i + 1], r, record)) return "not a record line: " + lines[i + 1];
        out.push_back({std::stoul(s[1]), std::stoi(r[1]), std::stoi(r[2])});
    }
    return "";
}

// Reads the Msg elements of a whole XML log: the declaration, the root
// element's start, Msg elements only, the root's end.
std::string parse_xml_log(const std::string& text, std::vector<Record>& out)
{
    bool complete = false;
    const std::vector<std::string> lines = split_lines(text, complete);
    if (!complete) return "the file ends inside a line";
    if (lines.size() < 3 || lines[0] != "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" || lines[1] != "<Jotwell")
        return "no document start";
    std::size_t i = 2;
    while (i < lines.size() && lines[i].compare(0, 6, "Build=") != 0) ++i;
    if (i == lines.size() || lines[i].back() != '>') return "no root element start";
    ++i;
    const std::regex rank("^Rank=\"([0-9]+)\"$");
    const std::regex time("^Time=\"" + time_re + "\"$");
    const std::regex id("^(Pid|Tid)=\"[0-9]+\"$");
    const std::regex message("^thread ([0-9]+) record ([0-9]+)$");
    while (i + 8 <= lines.size() && lines[i] == "<Msg") {
        std::smatch r, m;
        if (!std::regex_match(lines[i + 1], r, rank) || !std::regex_match(lines[i + 2], time) ||
            !std::regex_match(lines[i + 3], id) || !std::regex_match(lines[i + 4], id) ||
            lines[i + 5] != "Imp=\"==\">" || !std::regex_match(lines[i + 6], m, message) || lines[i + 7] != "</Msg>")
            return "a broken Msg element at line " + std::to_string(i + 1) + ": " + lines[i + 1] + " / " + lines[i + 6];
        out.push_back({std::stoul(r[1]), std::stoi(m[1]), std::stoi(m[2])});
        i += 8;
    }
    if (i + 1 != lines.size() || lines[i] != "</Jotwell>")
        return "the document does not end after its Msg elements, at line " + std::to_string(i + 1);
    return "";
}

class StressTest : public ServiceTest {};

} // namespace

TEST_F(StressTest, RotatingThreadsKeepRanksConsecutiveAndRecordsWhole)
{
    const int threads = 4, each = 2000;
    // Rotating every few records, and one file, where every record but the
    // document's first goes through the writes that several threads share.
    const struct {
        unsigned size;
        const char* ext;
    } cases[] = {{20, "log"}, {20, "xml"}, {1000000, "log"}, {1000000, "xml"}};
    for (const auto& k : cases) {
        const unsigned size = k.size;
        const char* ext = k.ext;
        SCOPED_TRACE(std::string(ext) + ", size " + std::to_string(size));
        const bool xml = std::string(ext) == "xml";
        const std::filesystem::path logdir = dir / (ext + std::to_string(size));
        std::filesystem::create_directories(logdir);
        open_service("svc", ext, test_support::library_path(logdir));
        ASSERT_TRUE(Admin::config("active = true; display_mask = src_line_mask;"));
        Admin::size(size);
        Admin::keep(false);

        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([t, xml] {
                for (int i = 0; i < each; ++i) {
                    // XML records carry the whole rank of their own; text
                    // records carry it in their source line.
                    if (xml)
                        Jotwell::Printf{Jotwell::M}("thread %d record %d", t, i);
                    else
                        Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("thread %d record %d", t, i);
                }
            });
        for (std::thread& th : pool) th.join();
        if (size > static_cast<unsigned>(threads * each)) {
            // Every statement has returned, so every record is in the file
            // before the service is closed.
            std::size_t found = 0;
            const std::string text = test_support::read_file(test_support::files_ending(logdir, ext).at(0));
            for (std::size_t at = 0; (at = text.find(" record ", at)) != std::string::npos; ++at) ++found;
            EXPECT_EQ(static_cast<std::size_t>(threads * each), found) << "records still unwritten";
        }
        close_service(); // ends the current XML document

        const std::vector<std::filesystem::path> files =
            test_support::files_ending(logdir, std::string("_trace.") + ext);
        ASSERT_GE(files.size(), 1u);
        ASSERT_LE(files.size(), 2u) << "a completed file was not deleted";

        std::vector<std::vector<Record>> per_file;
        for (const std::filesystem::path& f : files) {
            const std::string text = test_support::read_file(f);
            std::vector<Record> records;
            const std::string fault = xml ? parse_xml_log(text, records) : parse_text_log(text, records);
            ASSERT_EQ("", fault) << f;
            ASSERT_FALSE(records.empty()) << f;
            if (xml) {
                xml_test::expect_well_formed(text, f.string());
            }
            per_file.push_back(records);
        }
        // File names sort by time only while the clock moved between them:
        // order the files by their records.
        std::sort(per_file.begin(), per_file.end(),
                  [](const std::vector<Record>& a, const std::vector<Record>& b) { return a[0].rank < b[0].rank; });
        // A completed file was rotated at its size, or later when the clock
        // had not moved since it was named ("keep long").
        if (per_file.size() == 2) {
            EXPECT_GE(per_file[0].size(), size);
        }

        std::vector<Record> all;
        for (const std::vector<Record>& r : per_file) all.insert(all.end(), r.begin(), r.end());
        std::map<int, int> next_index;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (i > 0) {
                ASSERT_EQ(all[i - 1].rank + 1, all[i].rank) << "ranks are consecutive across the files";
            }
            const Record& r = all[i];
            ASSERT_TRUE(r.thread >= 0 && r.thread < threads) << r.thread;
            // In a window of consecutive ranks, each thread's records are
            // consecutive statements of that thread.
            auto seen = next_index.find(r.thread);
            if (seen != next_index.end()) {
                EXPECT_EQ(seen->second, r.index) << "thread " << r.thread;
            }
            next_index[r.thread] = r.index + 1;
        }
        EXPECT_EQ(static_cast<unsigned long>(threads * each), all.back().rank) << "the last statement's rank";
    }
}

namespace {

// A configuration file version: every field it sets derives from its
// number, so that a record mixing two versions shows.
struct Version {
    int number;
    unsigned size() const { return 100 + number; }
    int major_width() const { return 1 + number % 7; }
    int minor_width() const { return 1 + (number / 7) % 5; }
    std::string consultant() const { return "v" + std::to_string(number); }

    std::string text() const
    {
        // keep: every log file stays, so the records show every version.
        return "active = true;\n"
               "keep = true;\n"
               "display_mask = major_tick_mask | minor_tick_mask | consultant_mask;\n"
               "size = " +
               std::to_string(size()) +
               ";\n"
               "major_steps_display_width = " +
               std::to_string(major_width()) +
               ";\n"
               "minor_steps_display_width = " +
               std::to_string(minor_width()) +
               ";\n"
               "consultant = \"" +
               consultant() + "\";\n";
    }
};

// The version a consultant text names; -1 for none.
int version_of(const std::string& consultant)
{
    if (consultant.size() < 2 || consultant[0] != 'v') return -1;
    if (consultant.find_first_not_of("0123456789", 1) != std::string::npos) return -1;
    return std::stoi(consultant.substr(1));
}

// Empty when the snapshot is wholly one version.
std::string mixed_snapshot(const Config& c)
{
    const Version v{version_of(c.consultant)};
    if (v.number < 1) return std::string("no version: consultant '") + c.consultant + "'";
    if (!c.active || c.size != v.size() || c.major_steps_display_width != v.major_width() ||
        c.minor_steps_display_width != v.minor_width())
        return "a mixed snapshot: consultant " + v.consultant() + ", size " + std::to_string(c.size) + ", widths " +
               std::to_string(c.major_steps_display_width) + "/" + std::to_string(c.minor_steps_display_width);
    return "";
}

// Empty when a record line shows wholly one version: the blank tick
// columns as wide as that version's widths.
std::string mixed_record(const std::string& line, int& version)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
        fields.push_back(line.substr(at, bar - at));
    fields.push_back(line.substr(at));
    if (fields.size() != 22) return "not a record line: " + line;
    const Version v{version_of(fields[20])};
    version = v.number;
    if (v.number < 1) return "no version: " + line;
    if (fields[7] != std::string(v.major_width(), ' ') || fields[8] != std::string(v.minor_width(), ' '))
        return "a mixed record: " + line;
    if (fields[21].compare(0, 15, "stating thread ") != 0) return "another message: " + line;
    return "";
}

} // namespace

TEST_F(StressTest, RewrittenConfigurationIsSeenOnlyWhole)
{
    open_service();
    const std::filesystem::path file = dir / "svc_trace.ini";
    const std::filesystem::path next = dir / "svc_trace.ini.new";
    // Each version reaches the file's name whole: written aside, renamed in.
    auto install = [&](int number) {
        test_support::write_file(next, Version{number}.text());
        std::error_code ec;
        // Where a reader holding the file open stops the rename (Windows),
        // try again; the version is only installed when the rename took.
        for (int tries = 0; tries < 1000; ++tries) {
            std::filesystem::rename(next, file, ec);
            if (!ec) return true;
            std::this_thread::yield();
        }
        return false;
    };
    ASSERT_TRUE(install(1));
    Admin::period(SimpleTime::Duration::Zero);
    Admin::configfile(test_support::library_path(file));
    // Until the first re-reading the record is the default one, and a
    // thread that finds another re-reading goes on with that; read the
    // first version here, so that every snapshot after holds a version.
    ASSERT_EQ(1, version_of(Admin::config().consultant));

    std::atomic<bool> done{false};
    std::atomic<int> installed{1};
    const int staters = 2;
    std::vector<std::vector<std::string>> faults(staters);
    std::vector<std::set<int>> seen(staters);
    // Per thread: the newest version it has seen, and its rounds so far.
    std::vector<std::atomic<int>> newest(staters);
    std::vector<std::atomic<long>> rounds(staters);
    std::vector<std::atomic<bool>> faulty(staters); // stop waiting for a thread that went wrong
    std::vector<std::thread> pool;
    for (int t = 0; t < staters; ++t)
        pool.emplace_back([&, t] {
            while (!done.load()) {
                try {
                    Jotwell::Printf{Jotwell::M}("stating thread %d", t);
                    const Config c = Admin::config();
                    const std::string fault = mixed_snapshot(c);
                    if (!fault.empty()) faulty[t] = true;
                    if (!fault.empty() && faults[t].size() < 5) faults[t].push_back(fault);
                    if (fault.empty()) {
                        const int v = version_of(c.consultant);
                        seen[t].insert(v);
                        if (v > newest[t].load()) newest[t] = v;
                    }
                } catch (...) {
                    faulty[t] = true;
                    if (faults[t].size() < 5) faults[t].push_back("a statement or Admin::config threw");
                }
                ++rounds[t];
            }
        });
    // Waits, however long the machine takes, until every stating thread
    // has done what is asked.
    auto wait_for_all = [&](auto reached) {
        for (int t = 0; t < staters; ++t)
            while (!reached(t) && !faulty[t].load()) std::this_thread::yield();
    };
    // Each version is installed only once every thread has seen the one
    // before, so that every thread goes through many of them.
    for (int number = 2; number <= 30; ++number) {
        if (!install(number)) continue;
        installed = number;
        wait_for_all([&](int t) { return newest[t].load() >= number; });
    }
    // One more whole round each: its statement was decided with the last
    // version.
    std::vector<long> rounds_then(staters);
    for (int t = 0; t < staters; ++t) rounds_then[t] = rounds[t].load();
    wait_for_all([&](int t) { return rounds[t].load() >= rounds_then[t] + 2; });
    done = true;
    for (std::thread& th : pool) th.join();
    Admin::pullable(false);
    close_service();

    for (int t = 0; t < staters; ++t) {
        for (const std::string& f : faults[t]) ADD_FAILURE() << "thread " << t << ": " << f;
        // Every snapshot re-reads the file: a thread that stated through
        // many versions saw more than one.
        EXPECT_GT(seen[t].size(), 1u) << "thread " << t << " saw one version of " << installed.load();
    }

    std::set<int> in_records;
    std::size_t records = 0;
    for (const std::filesystem::path& f : logs()) {
        bool complete = false;
        const std::vector<std::string> lines = split_lines(test_support::read_file(f), complete);
        EXPECT_TRUE(complete) << f;
        int shown = 0;
        for (const std::string& line : lines) {
            const std::string fault = mixed_record(line, shown);
            ASSERT_EQ("", fault) << f;
            in_records.insert(shown);
            ++records;
        }
    }
    EXPECT_GT(records, 0u);
    EXPECT_GT(in_records.size(), 1u) << "records of one version only";
}
