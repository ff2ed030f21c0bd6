// The program on a log folder that other users may write to as well: a
// file another user made under the service's name, a FIFO or a link named
// like a log file, whether the folder is read once or followed, and a
// followed file replaced by another user's. The service's own records are
// the library's; the hostile entries are the test's, chowned to other
// users (the tests run as root, as CI does; elsewhere they are skipped).
#include "html_page.h"
#include "log_folder.h"
#include "reader_test_support.h"
#include "running_program.h"
#include "series_fixture.h"
#include "span_tracker.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Jotwell;

namespace {

#if !defined(_WIN32)

using reader_test::messages_of;
using reader_test::numbered;
using reader_test::Running;
using reader_test::shows_up_to;

const uid_t nobody = 65534, daemon_user = 1;

// The name of a file of the same series as last, named in the year 2999:
// it sorts after every file the service has made.
std::filesystem::path later_name(const std::filesystem::path& last)
{
    std::string name = last.filename().string();
    const std::size_t year = name.size() - std::string("_trace.log").size() - 23;
    name.replace(year, 4, "2999");
    return last.parent_path() / name;
}

// A record line like the service's first one, saying text.
std::string forged(const std::filesystem::path& genuine, const std::string& text)
{
    const std::string line = test_support::read_lines(genuine).at(0);
    return line.substr(0, line.rfind('|') + 1) + text + "\n";
}

// Writes text into a file of owner's at path, which appears there whole
// and already the owner's, as a file the owner makes does.
void write_as(const std::filesystem::path& path, const std::string& text, uid_t owner)
{
    const std::filesystem::path made = path.string() + ".new";
    reader_test::write_file(made, text);
    ASSERT_EQ(0, ::chown(made.c_str(), owner, owner));
    std::filesystem::rename(made, path);
}

// What is put in the folder under the series' name, at path; genuine is
// one of the series' own files.
struct Hostile {
    const char* what;
    std::function<void(const std::filesystem::path& path, const std::filesystem::path& genuine)> make;
    const char* warning; // what the one warning about it says
};

const std::vector<Hostile>& hostile_entries()
{
    static const std::vector<Hostile> entries = {
        {"another user's file",
         [](const std::filesystem::path& path, const std::filesystem::path& genuine) {
             write_as(path, forged(genuine, "forged"), nobody);
         },
         "left out: owned by nobody (65534), but the first file of its series by root (0)"},
        {"a FIFO no one writes to",
         [](const std::filesystem::path& path, const std::filesystem::path&) {
             ASSERT_EQ(0, ::mkfifo(path.c_str(), 0666));
         },
         "left out: a FIFO, not a regular file"},
        {"a link to a file elsewhere",
         [](const std::filesystem::path& path, const std::filesystem::path& genuine) {
             const std::filesystem::path target = path.parent_path().parent_path() / "elsewhere.log";
             reader_test::write_file(target, forged(genuine, "forged"));
             std::filesystem::create_symlink(target, path);
         },
         "left out: a symbolic link, not a regular file"},
    };
    return entries;
}

// Whether err is exactly one warning line about path that says what.
bool one_warning(const std::string& err, const std::filesystem::path& path, const std::string& what)
{
    return err == "jotwell-log: " + path.string() + ": warning: " + what + "\n";
}

#endif

class SharedFolderTest : public reader_test::SeriesTest {
protected:
    void SetUp() override
    {
#if defined(_WIN32)
        GTEST_SKIP() << "needs fork, FIFOs and user ids";
#else
        if (::geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
#endif
    }
};

} // namespace

#if !defined(_WIN32)

// Read once with -d: the service's rotated files are shown whole, and the
// entry another user put among them is left out with one warning,
// whoever the series belongs to; a FIFO does not hold the reader.
TEST_F(SharedFolderTest, TakesASeriesOnlyFromItsOwnersRegularFiles)
{
    const unsigned records = 5;
    struct Case {
        const Hostile& hostile;
        uid_t series_owner; // the service's files are chowned to it
    };
    std::vector<Case> cases;
    for (const Hostile& h : hostile_entries()) cases.push_back(Case{h, 0});
    // A service that runs as nobody: a third user's file is not its.
    const Hostile daemons = {"a third user's file",
                             [](const std::filesystem::path& path, const std::filesystem::path& genuine) {
                                 write_as(path, forged(genuine, "forged"), daemon_user);
                             },
                             "left out: owned by daemon (1), but the first file of its series by nobody (65534)"};
    cases.push_back(Case{daemons, nobody});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostile.what);
        const std::filesystem::path folder = dir / std::to_string(&c - cases.data());
        ASSERT_NO_FATAL_FAILURE(write_series(folder, records));
        const std::vector<std::filesystem::path> genuine = test_support::files_ending(folder, "_trace.log");
        ASSERT_EQ(3u, genuine.size());
        for (const std::filesystem::path& f : genuine) ASSERT_EQ(0, ::chown(f.c_str(), c.series_owner, 0));
        const std::filesystem::path hostile = later_name(genuine.back());
        c.hostile.make(hostile, genuine.front());

        Running p({"--format", "jsonl", "-d", folder.string(), "-n", "orders"});
        ASSERT_TRUE(p.started());
        const bool shown = p.wait_for(shows_up_to(records));
        EXPECT_TRUE(shown) << p.out << p.err;
        EXPECT_EQ(shown ? 0 : -1, p.end(shown ? 0 : SIGKILL)) << p.err;
        EXPECT_EQ(numbered(1, records), messages_of(p.out));
        EXPECT_TRUE(one_warning(p.err, hostile, c.hostile.warning)) << p.err;
    }
}

// The web page reads its inputs twice, once for the check in its header:
// a file of the series that another user put in place of one the folder
// listed, between the listing and the reads, is left out of both, so the
// header counts the records the page shows.
TEST_F(SharedFolderTest, PageHeadersCheckTakesOnlyTheFilesTheFolderAdmits)
{
    const unsigned records = 5;
    const std::filesystem::path folder_path = dir / "shared";
    ASSERT_NO_FATAL_FAILURE(write_series(folder_path, records));
    std::ostringstream err;
    JotwellLog::Diagnostics diagnostics(err);
    JotwellLog::LogFolder folder(folder_path.string(), "orders", diagnostics);
    JotwellLog::LogFolder::Series series;
    std::string error;
    std::vector<std::string> inputs;
    ASSERT_TRUE(folder.list(series, error, &inputs)) << error;
    ASSERT_EQ(3u, inputs.size());
    // The last file (record 5) swapped for one of nobody's with three records.
    const std::filesystem::path swapped = inputs.back();
    write_as(swapped,
             forged(inputs.front(), "forged") + forged(inputs.front(), "forged") + forged(inputs.front(), "forged"),
             nobody);

    const auto admit = [&folder](const std::string& path, const Kitbase::Native::Os::FileStatus& opened) {
        return folder.admits(path, opened);
    };
    const std::string html = reader_test::through_c_stream([&](JotwellLog::OutputBuffer& out) {
        JotwellLog::HtmlPage page(out, 20);
        page.read_for_check(inputs, admit);
        JotwellLog::SpanTracker spans(page);
        JotwellLog::LogReader reader(spans, diagnostics);
        reader.admit_with(admit);
        reader.merge(inputs);
        spans.finish();
    });

    std::smatch shown, checked;
    ASSERT_TRUE(std::regex_search(html, shown, std::regex("records: ([0-9]+);"))) << html;
    ASSERT_TRUE(
        std::regex_search(html, checked, std::regex("check: [0-9]+ problems? in [0-9]+ inputs?, ([0-9]+) records")))
        << html;
    EXPECT_EQ(std::to_string(records - 1), shown[1].str());
    EXPECT_EQ(shown[1].str(), checked[1].str());
    EXPECT_EQ(std::string::npos, html.find("forged"));
    EXPECT_TRUE(
        one_warning(err.str(), swapped, "left out: another file was put in its place after the folder was listed"))
        << err.str();
}

// Followed with -f -d: an entry that turns up named after the service's
// file does not take the follower away from the file the service still
// writes, and is reported once.
TEST_F(SharedFolderTest, FollowerNeverLeavesItsSeriesForAnotherEntry)
{
    for (const Hostile& h : hostile_entries()) {
        SCOPED_TRACE(h.what);
        const std::filesystem::path folder = dir / std::to_string(&h - hostile_entries().data());
        std::filesystem::create_directories(folder);
        open_service("orders", "log", test_support::library_path(folder));
        ASSERT_TRUE(Admin::config(std::string("active = true;")));
        Running p({"-f", "--format", "jsonl", "-d", folder.string(), "-n", "orders"});
        ASSERT_TRUE(p.started());
        Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("record 1");
        ASSERT_TRUE(p.wait_for(shows_up_to(1))) << p.out << p.err;
        const std::vector<std::filesystem::path> genuine = test_support::files_ending(folder, "_trace.log");
        ASSERT_EQ(1u, genuine.size());
        const std::filesystem::path hostile = later_name(genuine.back());
        h.make(hostile, genuine.front());
        ASSERT_TRUE(p.wait_for_err([&](const std::string& err) { return !err.empty(); })) << p.err;
        Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("record 2");
        const bool shown = p.wait_for(shows_up_to(2));
        EXPECT_TRUE(shown) << p.out << p.err;
        EXPECT_EQ(shown ? 0 : -1, p.end(shown ? SIGTERM : SIGKILL)) << p.err;
        EXPECT_EQ(numbered(1, 2), messages_of(p.out));
        EXPECT_TRUE(one_warning(p.err, hostile, h.warning)) << p.err;
        close_service();
    }
}

// A file followed by name and replaced by another user's file: that one
// is not followed (one warning), the next file of the first file's owner
// at the name is.
TEST_F(SharedFolderTest, FollowedNameIsNotFollowedToAnotherUsersFile)
{
    const std::string first = reader_test::read_file(JOTWELL_LOG_TESTS "/data/orders.log");
    const std::string line = first.substr(0, first.find('\n'));
    const std::string head = line.substr(0, line.rfind('|') + 1);
    const std::filesystem::path file = dir / "app.log";
    reader_test::write_file(file, head + "record 1\n");
    Running p({"-f", "--format", "jsonl", file.string()});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_for(shows_up_to(1))) << p.out << p.err;
    write_as(file, head + "forged\n", nobody);
    ASSERT_TRUE(p.wait_for_err([](const std::string& err) { return !err.empty(); })) << p.err;
    write_as(file, head + "record 2\n", 0);
    EXPECT_TRUE(p.wait_for(shows_up_to(2))) << p.out << p.err;
    EXPECT_EQ(0, p.end(SIGTERM)) << p.err;
    EXPECT_EQ(numbered(1, 2), messages_of(p.out));
    EXPECT_NE(std::string::npos,
              p.err.find(file.string() + ": warning: the file now at this name is owned by nobody (65534), but the "
                                         "file followed first by root (0); not followed\n"))
        << p.err;
}

#endif
