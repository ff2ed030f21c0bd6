// The program reading live logs: records from a pipe shown while the pipe
// is still open, and a series followed while the library writes and
// rotates it, with the old files kept or deleted under the reader, and a
// device's log that appears later. The program runs as a child process;
// its output is read through a pipe, waiting for what is expected with a
// generous deadline.
#include "reader_test_support.h"
#include "running_program.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Jotwell;
using namespace Jotwell::Context;

namespace {

#if !defined(_WIN32)
using reader_test::messages_of;
using reader_test::numbered;
using reader_test::Running;
using reader_test::services_of;
using reader_test::shows_up_to;
#endif

class FollowTest : public trace_test::ServiceTest {};

} // namespace

// A writer that gives a few records and then waits: they are shown while
// the pipe is still open, in every output format.
TEST_F(FollowTest, RecordsFromAPausedPipeAreShownBeforeItCloses)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and pipes";
#else
    const std::string first = reader_test::read_file(JOTWELL_LOG_TESTS "/data/orders.log");
    const std::string line = first.substr(0, first.find('\n'));
    const std::string head = line.substr(0, line.rfind('|') + 1);
    const std::vector<std::string> messages = numbered(1, 3);
    for (const char* format : {"text", "jsonl", "trace"}) {
        SCOPED_TRACE(format);
        Running p({"--format", format, "-"});
        ASSERT_TRUE(p.started());
        for (const std::string& m : messages) p.write_input(head + m + "\n");
        // The last record is whole only once the pipe pauses.
        EXPECT_TRUE(p.wait_for([&](const std::string& out) {
            for (const std::string& m : messages)
                if (out.find(m) == std::string::npos) return false;
            return true;
        })) << p.out;
        p.close_input();
        EXPECT_EQ(0, p.end()) << p.err;
        EXPECT_EQ("", p.err);
    }
#endif
}

// The follower starts before the service has written anything; the
// service then writes its records a few at a time, rotating every three
// records, and the follower shows each batch before the next is written.
// SIGTERM ends it with status 0 and every record shown once, in order.
TEST_F(FollowTest, FollowsASeriesThroughRotationWithOldFilesKeptOrDeleted)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and signals";
#else
    const unsigned per_file = 3, batch = 2, records = 11;
    struct Case {
        const char* ext;
        bool keep;
    };
    for (const Case c : {Case{"log", true}, Case{"log", false}, Case{"xml", true}, Case{"xml", false}}) {
        SCOPED_TRACE(std::string(c.ext) + (c.keep ? " kept" : " deleted"));
        const std::filesystem::path folder = dir / (std::string(c.ext) + (c.keep ? "-kept" : "-deleted"));
        std::filesystem::create_directories(folder);
        Running p({"-f", "--format", "jsonl", "--dir", folder.string(), "--name", "follow"});
        ASSERT_TRUE(p.started());
        {
            // A rotation needs the clock to have moved since the file was named.
            test_support::StoppedClock clock;
            open_service("follow", c.ext, test_support::library_path(folder));
            ASSERT_TRUE(Admin::config(std::string("active = true;")));
            Admin::size(per_file);
            Admin::keep(c.keep);
            for (unsigned n = 1; n <= records; ++n) {
                clock.tick();
                Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("record %u", n);
                if (n % batch == 0 || n == records) {
                    ASSERT_TRUE(p.wait_for(shows_up_to(n))) << p.out << p.err;
                }
            }
            // Files were deleted under the follower, or all kept.
            const std::size_t files = test_support::files_ending(folder, std::string("_trace.") + c.ext).size();
            if (c.keep)
                EXPECT_EQ((records + per_file - 1) / per_file, files);
            else
                EXPECT_LT(files, (records + per_file - 1) / per_file);
        }
        EXPECT_EQ(0, p.end(SIGTERM)) << p.err;
        EXPECT_EQ(numbered(1, records), messages_of(p.out));
        // Every file of the series names the service, as the merge does.
        for (const std::string& service : services_of(p.out))
            EXPECT_TRUE(service.size() > 7 && service.compare(service.size() - 7, 7, "_follow") == 0) << service;
        EXPECT_EQ(std::string::npos, p.err.find("error")) << p.err;
        close_service();
    }
#endif
}

// A device's log that appears while the service's is followed is picked
// up; the follower follows it as it grows.
TEST_F(FollowTest, PicksUpADeviceLogThatAppearsLater)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and signals";
#else
    open_service("orders", "log");
    ASSERT_TRUE(Admin::config(std::string("active = true;")));
    Jotwell::Printf{Jotwell::M}("before the device");
    ASSERT_FALSE(logs("log").empty());
    Running p({"--follow", "--format", "jsonl", "--dir", dir.path().string(), "--name", "payments"});
    ASSERT_TRUE(p.started());
    Device payments("payments", "log", dir.lib(), dir.lib() + "\\none.ini");
    {
        WithDevice route(payments);
        ASSERT_TRUE(Admin::config(std::string("active = true;")));
        Jotwell::Printf{Jotwell::M}("record 1");
    }
    EXPECT_TRUE(p.wait_for(shows_up_to(1))) << p.out << p.err;
    {
        WithDevice route(payments);
        Jotwell::Printf{Jotwell::M}("record 2");
    }
    EXPECT_TRUE(p.wait_for(shows_up_to(2))) << p.out << p.err;
    EXPECT_EQ(0, p.end(SIGINT)) << p.err;
    EXPECT_EQ(numbered(1, 2), messages_of(p.out));
#endif
}

// The series goes on in a file named earlier than the one being read (the
// wall clock was stepped back an hour before the service made its log
// anew): that file is read next, and followed, with every record once.
TEST_F(FollowTest, GoesOnInAFileOfTheSeriesNamedEarlierThanTheOneItReads)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and signals";
#else
    test_support::StoppedClock clock;
    clock.advance(SimpleTime::Duration::Day);
    Running p({"-f", "--format", "jsonl", "--dir", dir.path().string(), "--name", "follow"});
    ASSERT_TRUE(p.started());
    unsigned n = 0;
    for (int log = 0; log < 2; ++log) {
        open_service("follow");
        ASSERT_TRUE(Admin::config(std::string("active = true;")));
        for (int i = 0; i < 2; ++i) {
            clock.tick();
            Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("record %u", ++n);
            ASSERT_TRUE(p.wait_for(shows_up_to(n))) << p.out << p.err;
        }
        close_service();
        clock.advance(-SimpleTime::Duration::Hour);
    }
    ASSERT_EQ(2u, logs().size());
    EXPECT_EQ(0, p.end(SIGTERM)) << p.err;
    EXPECT_EQ(numbered(1, n), messages_of(p.out));
#endif
}

// Files followed at once are shown as each grows, while the others are
// quiet: none waits for another to have a record of a later time.
TEST_F(FollowTest, EachFollowedFileIsShownAsItGrowsWhileTheOthersAreQuiet)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and signals";
#else
    const std::string first = reader_test::read_file(JOTWELL_LOG_TESTS "/data/orders.log");
    const std::string line = first.substr(0, first.find('\n'));
    const std::string head = line.substr(0, line.rfind('|') + 1);
    const std::filesystem::path a = dir / "alpha.log", b = dir / "beta.log";
    reader_test::write_file(a, "");
    reader_test::write_file(b, "");
    Running p({"-f", "--format", "jsonl", a.string(), b.string()});
    ASSERT_TRUE(p.started());
    const std::vector<std::pair<std::filesystem::path, std::string>> steps = {
        {a, "record 1"}, {b, "record 2"}, {b, "record 3"}, {a, "record 4"}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::ofstream(steps[i].first, std::ios::app) << head << steps[i].second << '\n';
        ASSERT_TRUE(p.wait_for(shows_up_to(static_cast<unsigned>(i + 1)))) << p.out << p.err;
    }
    EXPECT_EQ(0, p.end(SIGTERM)) << p.err;
    EXPECT_EQ(numbered(1, 4), messages_of(p.out));
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "beta", "alpha"}), services_of(p.out));
#endif
}

// A file followed by its name, as tail -F follows one: whatever happens to
// the file under the reader, the records written at the name afterwards
// are shown, each once and in order, the renamed file's last ones before
// the new file's, and a warning says what happened.
TEST_F(FollowTest, FollowsAFileByItsNameWhenItIsCutShortReplacedOrMadeLater)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and signals";
#else
    const std::string first = reader_test::read_file(JOTWELL_LOG_TESTS "/data/orders.log");
    const std::string line = first.substr(0, first.find('\n'));
    const std::string head = line.substr(0, line.rfind('|') + 1);
    const auto record = [&](unsigned n) { return head + "record " + std::to_string(n) + "\n"; };
    const auto append = [&](const std::filesystem::path& to, unsigned n) {
        std::ofstream(to, std::ios::app | std::ios::binary) << record(n);
    };
    struct Case {
        const char* what;
        unsigned before; // records in the file when the follower starts; 0: no file yet
        // Does it to the file at path, writing records from next on where
        // the case writes any; the next record's number after them.
        std::function<unsigned(const std::filesystem::path& path, unsigned next)> change;
        const char* warning;
    };
    const Case cases[] = {
        {"truncated by its writer, which writes on", 3,
         [](const std::filesystem::path& p, unsigned next) {
             std::filesystem::resize_file(p, 0);
             return next;
         },
         "cut short; reading it again from its start"},
        {"written anew, shorter", 3,
         [&](const std::filesystem::path& p, unsigned next) {
             reader_test::write_file(p, record(next));
             return next + 1;
         },
         "cut short; reading it again from its start"},
        {"renamed away, written once more, and made anew", 3,
         [&](const std::filesystem::path& p, unsigned next) {
             const std::filesystem::path away = p.string() + ".1";
             std::filesystem::rename(p, away);
             append(away, next);
             reader_test::write_file(p, record(next + 1));
             return next + 2;
         },
         "another file has this name now; reading it from its start"},
        {"deleted and made again", 3,
         [&](const std::filesystem::path& p, unsigned next) {
             std::filesystem::remove(p);
             reader_test::write_file(p, record(next));
             return next + 1;
         },
         "another file has this name now; reading it from its start"},
        {"made after the follower started", 0,
         [&](const std::filesystem::path& p, unsigned next) {
             reader_test::write_file(p, record(next));
             return next + 1;
         },
         "not there; waiting for it to appear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = dir / std::to_string(&c - cases);
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "app.log";
        for (unsigned n = 1; n <= c.before; ++n) append(file, n);
        Running p({"-f", "--format", "jsonl", file.string()});
        ASSERT_TRUE(p.started());
        if (c.before)
            ASSERT_TRUE(p.wait_for(shows_up_to(c.before))) << p.out << p.err;
        else
            ASSERT_TRUE(p.wait_for_err([&](const std::string& err) {
                return err.find(c.warning) != std::string::npos;
            })) << p.err;
        // Two records more at the name, one at a time: the new file is
        // followed as it grows.
        const unsigned written = c.change(file, c.before + 1), last = written + 1;
        for (unsigned n = written; n <= last; ++n) {
            append(file, n);
            ASSERT_TRUE(p.wait_for(shows_up_to(n))) << p.out << p.err;
        }
        EXPECT_EQ(0, p.end(SIGTERM)) << p.err;
        EXPECT_EQ(numbered(1, last), messages_of(p.out));
        EXPECT_NE(std::string::npos, p.err.find(c.warning)) << p.err;
        EXPECT_EQ(std::string::npos, p.err.find("error")) << p.err;
    }
#endif
}

// Like tail -f and journalctl -f, a follow starts from the last 10 records
// there, or the last N, or all of them, or those since a time; then shows
// what comes. Without -f, --lines shows the last N.
TEST_F(FollowTest, StartsFromTheLastRecordsAsTailDoes)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and signals";
#else
    open_service("tail", "log");
    ASSERT_TRUE(Admin::config(std::string("active = true;")));
    unsigned last = 25;
    for (unsigned n = 1; n <= last; ++n) Jotwell::Printf{Jotwell::M}("record %u", n);
    const auto shows = [](unsigned n) {
        return [n](const std::string& out) {
            return !out.empty() && out.back() == '\n' && messages_of(out).back() == "record " + std::to_string(n);
        };
    };
    const struct {
        std::vector<std::string> args;
        unsigned shown; // of what is there when it starts; 0: all
    } cases[] = {
        {{}, 10},
        {{"-n", "3"}, 3},
        {{"--lines", "all"}, 0},
        {{"--since", "2000-01-01"}, 0},
        {{"-n", "all", "-n", "2"}, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.empty() ? "default" : k.args[0] + " " + k.args[1]);
        std::vector<std::string> args = {"-f", "--format", "jsonl", "--dir", dir.path().string(), "--name", "tail"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        Running p(args);
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.wait_for(shows(last))) << p.out << p.err;
        Jotwell::Printf{Jotwell::M}("record %u", ++last);
        ASSERT_TRUE(p.wait_for(shows(last))) << p.out << p.err;
        EXPECT_EQ(0, p.end(SIGTERM)) << p.err;
        EXPECT_EQ(numbered(k.shown ? last - k.shown : 1, last), messages_of(p.out));
    }
    for (const unsigned n : {0u, 4u, 100u}) {
        Running p({"--format", "jsonl", "-n", std::to_string(n), "--dir", dir.path().string()});
        ASSERT_TRUE(p.started());
        EXPECT_EQ(0, p.end()) << p.err;
        EXPECT_EQ(n ? numbered(n < last ? last - n + 1 : 1, last) : std::vector<std::string>(), messages_of(p.out))
            << n;
    }
#endif
}

// Two folders are both read; --service picks a service by its own name; a
// filter on a column that no record shows says so instead of printing
// nothing in silence.
TEST_F(FollowTest, ReadsBothFoldersAndWarnsOfAColumnNoRecordShows)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork";
#else
    std::vector<std::string> folders;
    for (const char* name : {"orders", "payments"}) {
        const std::filesystem::path folder = dir / name;
        std::filesystem::create_directories(folder);
        folders.push_back(folder.string());
        open_service(name, "log", test_support::library_path(folder));
        ASSERT_TRUE(Admin::config(std::string("active = true;")));
        Jotwell::Printf{Jotwell::M}("record %s", name);
    }
    close_service();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> messages;
        const char* warning; // empty: none
    } cases[] = {
        {{"-d", folders[0], "-d", folders[1]}, {"record orders", "record payments"}, ""},
        {{"-d", folders[0], "-d", folders[1], "--service", "payments"}, {"record payments"}, ""},
        {{"-d", folders[0], "-d", folders[1], "--root-id", "A-1"}, {}, "--root-id matched nothing"},
        {{"-d", folders[0], "--min-elapsed", "0"}, {}, "--min-elapsed matched nothing"},
    };
    for (const auto& k : cases) {
        std::vector<std::string> args = {"--format", "jsonl"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        Running p(args);
        ASSERT_TRUE(p.started());
        EXPECT_EQ(0, p.end()) << p.err;
        EXPECT_EQ(k.messages, messages_of(p.out)) << k.args.back();
        EXPECT_EQ(*k.warning != 0, p.err.find(k.warning) != std::string::npos && !p.err.empty()) << p.err;
    }
#endif
}
