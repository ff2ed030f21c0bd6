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
#include <sys/time.h>
#include <thread>
#include <vector>

using namespace Jotwell;
using trace_test::ServiceTest;
using trace_test::time_re;

namespace {

class SignalTest : public ServiceTest {};

// Digits and nothing else.
bool whole_number(const std::string& text, unsigned long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoul(text);
    return true;
}

// A record line's columns before its message, as the test's statements
// show them: the time, level and severity "==", no exception, the process
// and thread ids, a plain record, and fields 7 to 20 empty. (Checked by
// hand: a regular expression per line is too slow for the storm's log.)
bool record_columns(const std::string& line)
{
    static const std::regex time_shape(time_re);
    if (line.size() < 23 || !std::regex_match(line.substr(0, 23), time_shape)) return false;
    std::size_t at = 23;
    const auto expect = [&](const std::string& part) {
        if (line.compare(at, part.size(), part) != 0) return false;
        at += part.size();
        return true;
    };
    const auto id = [&] {
        const std::size_t end = line.find('|', at);
        if (end == std::string::npos || end == at) return false;
        const std::string field = line.substr(at, end - at);
        const std::size_t digits = field.find_first_not_of(' ');
        at = end + 1;
        return digits != std::string::npos && field.find_first_not_of("0123456789", digits) == std::string::npos;
    };
    return expect("|==| | |") && id() && id() && expect(" " + std::string(15, '|'));
}

// The one log file the threads and the handler wrote: every line whole,
// ranks consecutive, every statement of each thread there in its order
// (each[t] of thread t), every one of handled handler statements written
// once, counted among the lost ones, or dropped inside a record that says
// so.
void check_log(const std::filesystem::path& file, const std::vector<int>& each, int handled, std::uint64_t lost)
{
    const std::string text = test_support::read_file(file);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ('\n', text.back()) << "the file ends inside a line";
    const std::string notice = "### Jotwell: Incorrect usage: NestedTrace Lost ###";
    const std::string source_middle = ": this is Jotwell message ";
    std::vector<int> next(each.size(), 0);
    std::vector<bool> signal_seen(static_cast<std::size_t>(handled), false);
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
        const std::size_t source_end = line.find(source_middle);
        ASSERT_TRUE(line.find("signal_test.cpp:") != std::string::npos && source_end != std::string::npos)
            << "not a source line: " << line;
        unsigned long rank = 0;
        ASSERT_TRUE(whole_number(line.substr(source_end + source_middle.size()), rank)) << line;
        ASSERT_TRUE(next_line()) << "a source line without its record";
        ASSERT_TRUE(record_columns(line)) << "not a record line: " << line;
        if (last_rank != 0) {
            ASSERT_EQ(last_rank + 1, rank) << "ranks are consecutive";
        }
        last_rank = rank;
        const std::string message = trace_test::message_of(line);
        unsigned long t = 0, n = 0;
        const std::size_t record_at = message.find(" record ");
        if (message.rfind("thread ", 0) == 0 && record_at != std::string::npos) {
            ASSERT_TRUE(whole_number(message.substr(7, record_at - 7), t) && t < each.size()) << line;
            ASSERT_TRUE(whole_number(message.substr(record_at + 8), n)) << line;
            ASSERT_EQ(static_cast<unsigned long>(next[t]), n) << "thread " << t << "'s records in order";
            ++next[t];
        } else {
            ASSERT_TRUE(message.rfind("signal ", 0) == 0 && whole_number(message.substr(7), n)) << line;
            ASSERT_LT(n, signal_seen.size()) << line;
            ASSERT_FALSE(signal_seen[n]) << "written twice: " << line;
            signal_seen[n] = true;
            ++signal_records;
        }
    }
    for (std::size_t t = 0; t < each.size(); ++t) EXPECT_EQ(each[t], next[t]) << "thread " << t;
    EXPECT_GT(handled, 0) << "no signal was handled";
    // Every handler statement is written, counted lost (one that could not
    // wait for the statement lock), or dropped inside a record that says
    // so (once, however many it lost).
    const int dropped = handled - signal_records - static_cast<int>(lost);
    EXPECT_GE(dropped, 0) << "more counted lost than not written";
    EXPECT_GE(dropped, notices);
    EXPECT_TRUE(dropped == 0 || notices > 0) << dropped << " handler statements lost without a notice";
}

std::atomic<int> handler_statements{0};

void trace_in_handler(int)
{
    const int n = handler_statements++;
    Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("signal %d", n);
}

TEST_F(SignalTest, StatementsInAHandlerLandingAnywhereKeepTheLogWhole)
{
    // Each thread writes at least `each` records, and goes on until its
    // handlers have written `handled_enough`: on a loaded machine the
    // threads could otherwise finish before the first signal lands.
    const int threads = 2, each = 3000, handled_enough = 200;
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
    std::vector<int> written(threads, 0);
    std::atomic<int> started{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            ids[static_cast<std::size_t>(t)] = pthread_self();
            ++started;
            int i = 0;
            for (; i < each || handler_statements.load() < handled_enough; ++i)
                Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("thread %d record %d", t, i);
            written[static_cast<std::size_t>(t)] = i;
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
    const std::uint64_t lost = Admin::lost_records();
    close_service();

    const std::vector<std::filesystem::path> files = logs();
    ASSERT_EQ(1u, files.size());
    check_log(files[0], written, handler_statements.load(), lost);
}

TEST_F(SignalTest, TimerStormOverFourTracingThreadsHangsNothing)
{
    // A timer signal every 200 us lands on whichever thread is tracing,
    // and its handler traces: it hits each thread in every part of a
    // statement, its write of other threads' records included. The storm
    // lasts until this many handler statements were made; a thread that
    // hangs holds the others, the count stops, and the test's time limit
    // fails it.
    const int threads = 4, handled_enough = 3000;
    open_service("svc", "log");
    ASSERT_TRUE(Admin::config("active = true; display_mask = src_line_mask;"));
    Admin::size(100000000); // no rotation

    struct sigaction action = {}, before = {}, ignore = {};
    action.sa_handler = trace_in_handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGALRM, &action, &before));
    handler_statements = 0;

    std::atomic<bool> stop{false};
    std::vector<int> each(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            int& n = each[static_cast<std::size_t>(t)];
            while (!stop.load(std::memory_order_relaxed)) {
                Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("thread %d record %d", t, n);
                ++n;
            }
        });
    // The signals go to the tracing threads only.
    sigset_t alarm, old_mask;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &alarm, &old_mask));
    itimerval every = {{0, 200}, {0, 200}};
    ASSERT_EQ(0, setitimer(ITIMER_REAL, &every, nullptr));
    while (handler_statements.load() < handled_enough) sched_yield();
    const itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    stop = true;
    for (std::thread& th : pool) th.join();
    // A signal still pending is dropped before the program's own action
    // (perhaps the default, which ends the process) comes back.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGALRM, &ignore, nullptr);
    ASSERT_EQ(0, sigaction(SIGALRM, &before, nullptr));
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    const std::uint64_t lost = Admin::lost_records();
    close_service();

    const std::vector<std::filesystem::path> files = logs();
    ASSERT_EQ(1u, files.size());
    check_log(files[0], each, handler_statements.load(), lost);
}

} // namespace
