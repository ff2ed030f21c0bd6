// The program reading live logs: records from a pipe shown while the pipe
// is still open, and a series followed while the library writes and
// rotates it, with the old files kept or deleted under the reader, and a
// device's log that appears later. The program runs as a child process;
// its output is read through a pipe, waiting for what is expected with a
// generous deadline.
#include "reader_test_support.h"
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

const auto deadline_after = std::chrono::seconds(60);

// jotwell-log running with its standard input, output and error on pipes.
class Running {
public:
    explicit Running(std::vector<std::string> args)
    {
        args.insert(args.begin(), JOTWELL_LOG_PROGRAM);
        int in[2], to[2], from_err[2];
        if (pipe(in) != 0 || pipe(to) != 0 || pipe(from_err) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            dup2(in[0], 0);
            dup2(to[1], 1);
            dup2(from_err[1], 2);
            for (int fd : {in[0], in[1], to[0], to[1], from_err[0], from_err[1]}) close(fd);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(to[1]);
        close(from_err[1]);
        in_ = in[1];
        out_ = to[0];
        err_ = from_err[0];
    }
    ~Running()
    {
        if (child_ > 0 && !exited_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_})
            if (fd >= 0) close(fd);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool started() const { return child_ > 0; }

    void write_input(const std::string& text)
    {
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = write(in_, text.data() + at, text.size() - at);
            if (n <= 0) return;
            at += static_cast<std::size_t>(n);
        }
    }
    void close_input()
    {
        close(in_);
        in_ = -1;
    }

    // Reads the output until done holds for it, or the deadline passes;
    // whether it held.
    bool wait_for(const std::function<bool(const std::string&)>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + deadline_after;
        while (!done(out)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return done(out);
        }
        return true;
    }

    // Sends signal (none: waits for the program to end by itself) and
    // reads the rest of the output; the exit status, -1 when it did not
    // exit normally.
    int end(int signal = 0)
    {
        if (signal) kill(child_, signal);
        while (read_some(-1)) {
        }
        int status = 0;
        waitpid(child_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;

private:
    // One wait for either pipe; false once both are closed or nothing came
    // within wait_ms.
    bool read_some(int wait_ms)
    {
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (out_ < 0 && err_ < 0) return false;
        const int n = poll(p, 2, wait_ms);
        if (n < 0) return errno == EINTR;
        if (n == 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents) continue;
            int& fd = i == 0 ? out_ : err_;
            char block[4096];
            const ssize_t got = read(fd, block, sizeof block);
            if (got > 0)
                (i == 0 ? out : err).append(block, static_cast<std::size_t>(got));
            else {
                close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t child_ = -1;
    bool exited_ = false;
    int in_ = -1, out_ = -1, err_ = -1;
};

// The messages of JSON Lines output, in its order.
std::vector<std::string> messages_of(const std::string& jsonl)
{
    std::vector<std::string> out;
    std::istringstream in(jsonl);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line).value("message", ""));
    return out;
}

// The services of JSON Lines output, in its order.
std::vector<std::string> services_of(const std::string& jsonl)
{
    std::vector<std::string> out;
    std::istringstream in(jsonl);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line).value("service", ""));
    return out;
}

std::vector<std::string> numbered(unsigned from, unsigned to)
{
    std::vector<std::string> out;
    for (unsigned n = from; n <= to; ++n) out.push_back("record " + std::to_string(n));
    return out;
}

// Whether the JSON Lines hold the messages from..to, each once, in order,
// and nothing after them.
std::function<bool(const std::string&)> shows_up_to(unsigned to)
{
    return [to](const std::string& out) {
        if (out.empty() || out.back() != '\n') return false;
        return messages_of(out) == numbered(1, to);
    };
}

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
    Jotwell::Printf(Jotwell::M)("before the device");
    ASSERT_FALSE(logs("log").empty());
    Running p({"--follow", "--format", "jsonl", "--dir", dir.path().string(), "--name", "payments"});
    ASSERT_TRUE(p.started());
    Device payments("payments", "log", dir.lib(), dir.lib() + "\\none.ini");
    {
        WithDevice route(payments);
        ASSERT_TRUE(Admin::config(std::string("active = true;")));
        Jotwell::Printf(Jotwell::M)("record 1");
    }
    EXPECT_TRUE(p.wait_for(shows_up_to(1))) << p.out << p.err;
    {
        WithDevice route(payments);
        Jotwell::Printf(Jotwell::M)("record 2");
    }
    EXPECT_TRUE(p.wait_for(shows_up_to(2))) << p.out << p.err;
    EXPECT_EQ(0, p.end(SIGINT)) << p.err;
    EXPECT_EQ(numbered(1, 2), messages_of(p.out));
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
