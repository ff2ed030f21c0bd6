// Records staged by several threads and written together: the order they
// reach the file in, what a failed batch loses, and a statement made in a
// signal handler in the middle of its own thread's write.
#include "jotwell/logfile/commit_queue.h"
#include "jotwell/logfile/log_ofstream.h"
#include "log_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <iomanip>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using namespace Jotwell;
using namespace log_test;
namespace Os = Kitbase::Native::Os;

// Records staged by statements of several threads go out together, in
// one write and in the order staged, when a thread settles the queue or
// the stream closes. A batch that cannot be written whole goes record by
// record: only the records that cannot be written are lost and counted,
// and no fragment of any is left in the file.
TEST_F(LogFileTest, StagedRecordsGoOutTogetherOrEachOnItsOwn)
{
    const std::string records[] = {"first;", "second;", "third;"};
    const struct {
        const char* name;
        Os::FileFault fault;
        std::size_t room; // records the file size limit lets in; 0: no limit
        bool by_close;
        const char* in_file;
        std::uint64_t lost;
    } cases[] = {
        {"settled", Os::FileFault::none, 0, false, "first;second;third;", 0},
        {"closed", Os::FileFault::none, 0, true, "first;second;third;", 0},
        {"disk full", Os::FileFault::disk_full, 0, false, "", 3},
        {"short writes", Os::FileFault::short_write, 0, false, "", 3},
        {"short writes, closed", Os::FileFault::short_write, 0, true, "", 3},
#if !defined(_WIN32)
        {"room for two", Os::FileFault::none, 2, false, "first;second;", 1},
#endif
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        test_support::TempDir here;
        const std::filesystem::path file = here / "staged.log";
#if !defined(_WIN32)
        // Read when the file is opened.
        std::unique_ptr<test_support::FileSizeLimit> limit;
        if (k.room) {
            limit.reset(new test_support::FileSizeLimit(records[0].size() + records[1].size()));
            ASSERT_TRUE(limit->lowered());
        }
#endif
        CommitQueue queue;
        LogOfstream out(test_support::library_path(file));
        out.set_commit_queue(&queue);
        for (const std::string& r : records) {
            out << r;
            EXPECT_TRUE(out.commit_grouped());
        }
        EXPECT_EQ(3u, queue.staged());
        const std::uint64_t writes_before = Os::file_writes();
        {
            FileFault fault(k.fault);
            if (k.by_close)
                out.close();
            else
                queue.settle_all();
        }
        const std::uint64_t writes = Os::file_writes() - writes_before;
        // Once for the batch, and once more for each record after it failed.
        EXPECT_EQ(k.lost || k.room ? 4u : 1u, writes);
        EXPECT_EQ(k.lost, queue.lost());
        EXPECT_EQ(k.in_file, read_text(file));
    }
}

// Threads that stage under one lock and settle after letting it go, as
// statements do (one to three records at a time, so that batches form on
// any machine): each settle returns only once its records are in the file,
// though another thread may be the one writing them, and the file holds
// the records in the order they were staged.
TEST_F(LogFileTest, SettledRecordsAreInTheFileInStagingOrder)
{
    const int threads = 4, each = 300;
    const std::size_t length = 26; // "thread T record NNNNNN/C" and '\n', padded
    test_support::TempDir here;
    const std::filesystem::path file = here / "settled.log";
    CommitQueue queue;
    LogOfstream out(test_support::library_path(file));
    out.set_commit_queue(&queue);
    std::mutex stage_lock;
    std::vector<std::string> staged; // under stage_lock, in staging order
    std::atomic<int> early{0};       // settles that returned before their record was in the file
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                CommitQueue::Ticket ticket;
                {
                    std::lock_guard<std::mutex> guard(stage_lock);
                    for (int part = 0; part <= i % 3; ++part) {
                        std::ostringstream record;
                        record << "thread " << t << " record " << std::setw(6) << i << '/' << part;
                        const std::string line =
                            record.str() + std::string(length - 1 - record.str().size(), ' ') + "\n";
                        out << line;
                        out.commit_grouped();
                        staged.push_back(line);
                    }
                    ticket = queue.staged();
                }
                queue.settle(ticket);
                if (std::filesystem::file_size(file) < ticket * length) ++early;
            }
        });
    for (std::thread& th : pool) th.join();
    EXPECT_EQ(0, early.load());
    std::string expected;
    for (const std::string& line : staged) expected += line;
    const std::string text = read_text(file);
    ASSERT_EQ(expected.size(), text.size());
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.end(), text.begin()).first - expected.begin());
    EXPECT_EQ(expected.size(), at) << "out of staging order: the file has '"
                                   << text.substr(at / length * length, length) << "' where '"
                                   << expected.substr(at / length * length, length) << "' was staged";
    EXPECT_EQ(0u, queue.lost());
}

namespace {

// What the write hook below does in the middle of a write, by the write's
// number: nothing, stage one more record (as another thread would), or raise
// a signal whose handler states one (stages it and settles it).
enum class InWrite { nothing, stage, signal };
struct HandlerCase {
    const char* name;
    std::vector<InWrite> writes;
};
CommitQueue* hook_queue = nullptr;
LogOfstream* hook_out = nullptr;
const std::vector<InWrite>* hook_writes = nullptr;
std::atomic<std::size_t> hook_write_number{0};
std::atomic<int> handler_settled{0};

void stage_one(const char* line)
{
    *hook_out << line;
    hook_out->commit_grouped();
}

void state_in_handler(int)
{
    stage_one("from the handler\n");
    hook_queue->settle(hook_queue->staged());
    ++handler_settled;
}

void act_in_write()
{
    const std::size_t n = hook_write_number++;
    if (n >= hook_writes->size()) return;
    if ((*hook_writes)[n] == InWrite::stage) stage_one("staged meanwhile\n");
    if ((*hook_writes)[n] == InWrite::signal) std::raise(SIGTERM);
}

} // namespace

// A statement made in a signal handler on the thread that is writing a
// batch cannot wait for the writer: it is its own thread, stopped in the
// middle of the write. It returns at once, and the interrupted statement
// writes its record too, in its place, before it returns; also when the
// signal comes during the last batch the writer would have written.
TEST_F(LogFileTest, StatementInASignalHandlerDuringItsThreadsWrite)
{
    const HandlerCase cases[] = {
        {"during the first batch", {InWrite::signal}},
        {"during the last batch", {InWrite::stage, InWrite::signal}},
    };
    for (const HandlerCase& k : cases) {
        SCOPED_TRACE(k.name);
        test_support::TempDir here;
        const std::filesystem::path file = here / "handler.log";
        CommitQueue queue;
        LogOfstream out(test_support::library_path(file));
        out.set_commit_queue(&queue);
        hook_queue = &queue;
        hook_out = &out;
        hook_writes = &k.writes;
        hook_write_number = 0;
        handler_settled = 0;
        stage_one("first\n");
        const auto before = std::signal(SIGTERM, state_in_handler);
        Os::set_file_write_hook_for_test(act_in_write);
        queue.settle(queue.staged());
        Os::set_file_write_hook_for_test(nullptr);
        std::signal(SIGTERM, before);
        EXPECT_EQ(1, handler_settled.load());
        const std::string meanwhile = k.writes[0] == InWrite::stage ? "staged meanwhile\n" : "";
        EXPECT_EQ("first\n" + meanwhile + "from the handler\n", read_text(file));
        EXPECT_EQ(0u, queue.lost());
    }
}
