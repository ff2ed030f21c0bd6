// Statements in a signal handler, which programs make on their way out
// although tracing is not async-signal-safe: signals land on threads that
// trace, wherever those threads are, and the handler traces too. What must
// hold: no thread hangs, ranks stay consecutive, every record is whole, and
// every statement of the threads is in the file, in order. A handler's
// statement that interrupted a record of its own thread is dropped, and
// that record carries the nested-statement notice.
// POSIX only: Windows delivers no signal to a chosen thread.
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <regex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

using namespace Jotwell;
using trace_test::ServiceTest;
using trace_test::time_re;

namespace {

class SignalTest : public ServiceTest {};

std::atomic<int> handler_statements{0};

void trace_in_handler(int)
{
    const int n = handler_statements++;
    Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("signal %d", n);
}

TEST_F(SignalTest, StatementsInAHandlerLandingAnywhereKeepTheLogWhole)
{
    const int threads = 2, each = 3000;
    open_service("svc", "log");
    ASSERT_TRUE(Admin::config("active = true; display_mask = src_line_mask;"));
    Admin::size(1000000); // one file, however many signals land

    struct sigaction action = {}, before = {};
    action.sa_handler = trace_in_handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &before));
    handler_statements = 0;

    std::atomic<int> running{threads};
    std::vector<pthread_t> ids(threads);
    std::atomic<int> started{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            ids[static_cast<std::size_t>(t)] = pthread_self();
            ++started;
            for (int i = 0; i < each; ++i) Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("thread %d record %d", t, i);
            --running;
        });
    while (started.load() != threads) std::this_thread::yield();
    // Signals for as long as the threads trace; a thread that hangs keeps
    // this loop going, and the test's time limit fails it. Every signal is
    // sent before its thread has ended: the loop stops at the first thread
    // to finish.
    while (running.load() == threads) {
        for (pthread_t id : ids) pthread_kill(id, SIGUSR1);
        sched_yield();
    }
    for (std::thread& th : pool) th.join();
    ASSERT_EQ(0, sigaction(SIGUSR1, &before, nullptr));
    close_service();

    const std::vector<std::filesystem::path> files = logs();
    ASSERT_EQ(1u, files.size());
    const std::string text = test_support::read_file(files[0]);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ('\n', text.back()) << "the file ends inside a line";
    const std::regex source("^.*signal_test\\.cpp:[0-9]+: this is Jotwell message ([0-9]+)$");
    const std::regex record(
        "^" + time_re +
        "\\|==\\| \\| \\| *[0-9]+\\| *[0-9]+\\| \\|{15}(thread ([0-9]+) record ([0-9]+)|signal ([0-9]+))$");
    const std::string notice = "### Jotwell: Incorrect usage: NestedTrace Lost ###";
    std::vector<int> next(threads, 0);
    std::vector<bool> signal_seen(static_cast<std::size_t>(handler_statements.load()), false);
    unsigned long last_rank = 0;
    int signal_records = 0, notices = 0;
    std::size_t at = 0;
    std::string line;
    auto next_line = [&]() {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        line = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    while (next_line()) {
        if (line == notice) {
            ++notices;
            continue;
        }
        std::smatch s, r;
        ASSERT_TRUE(std::regex_match(line, s, source)) << "not a source line: " << line;
        const unsigned long rank = std::stoul(s[1]);
        ASSERT_TRUE(next_line()) << "a source line without its record";
        ASSERT_TRUE(std::regex_match(line, r, record)) << "not a record line: " << line;
        if (last_rank != 0) {
            ASSERT_EQ(last_rank + 1, rank) << "ranks are consecutive";
        }
        last_rank = rank;
        if (r[2].matched) {
            const int t = std::stoi(r[2]);
            ASSERT_TRUE(t >= 0 && t < threads) << line;
            ASSERT_EQ(next[static_cast<std::size_t>(t)], std::stoi(r[3])) << "thread " << t << "'s records in order";
            ++next[static_cast<std::size_t>(t)];
        } else {
            const std::size_t n = std::stoul(r[4]);
            ASSERT_LT(n, signal_seen.size()) << line;
            ASSERT_FALSE(signal_seen[n]) << "written twice: " << line;
            signal_seen[n] = true;
            ++signal_records;
        }
    }
    for (int t = 0; t < threads; ++t) EXPECT_EQ(each, next[static_cast<std::size_t>(t)]) << "thread " << t;
    EXPECT_GT(handler_statements.load(), 0) << "no signal was handled";
    // Every handler statement is written, or dropped inside a record that
    // says so (once, however many it lost).
    const int dropped = handler_statements.load() - signal_records;
    EXPECT_GE(dropped, notices);
    EXPECT_TRUE(dropped == 0 || notices > 0) << dropped << " handler statements lost without a notice";
}

} // namespace
