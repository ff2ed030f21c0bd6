// A program whose threads trace forks: the child traces at once (no lock
// of the library is left held by a thread the child does not have), its
// records go to a log file of its own, and the parent's file stays whole.
// POSIX only: Windows has no fork.
#include "jotwell/runtime/logger_access.h"
#include "trace_fixture.h"

#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <regex>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Jotwell;
using trace_test::ServiceTest;

namespace {

// The process ids a log file's records show (a text record's fifth column,
// an XML element's Pid attribute), each as "_id_", the form a log file's
// name carries its process's id in.
std::vector<std::string> shown_pids(const std::string& text, bool xml)
{
    std::vector<std::string> ids;
    const std::regex pid(xml ? "Pid=\"([0-9]+)\"" : "^[^|]*\\|[^|]*\\|[^|]*\\|[^|]*\\| *([0-9]+)\\|");
    for (const std::string& line : test_support::lines_of(text)) {
        std::smatch m;
        if (std::regex_search(line, m, pid)) ids.push_back("_" + m[1].str() + "_");
    }
    return ids;
}

// How a child ended: its exit status, or -1 when it was still running at
// the deadline and had to be killed.
int wait_or_kill(pid_t child, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return -2;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class ForkTest : public ServiceTest {};

} // namespace

TEST_F(ForkTest, ChildOfTracingThreadsTracesIntoAFileOfItsOwn)
{
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        open_service("svc", ext);
        ASSERT_TRUE(Admin::config("active = true; size = 50; keep = true;"));

        std::atomic<bool> stop{false};
        std::atomic<long> written{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < 2; ++w)
            writers.emplace_back([&, w] {
                for (long i = 0; i < 10000000 && !stop; ++i) {
                    Jotwell::Printf{Jotwell::M}("writer %d record %ld", w, i);
                    ++written;
                }
            });
        while (written < 100) std::this_thread::yield();

        const int rounds = 10;
        std::vector<int> ends;
        for (int round = 0; round < rounds; ++round) {
            const long before = written;
            const pid_t child = ::fork();
            if (child == 0) {
                // The child has only this thread; it must not wait for a
                // writer it does not have. Deleting the service ends the
                // child's output (for XML, its document).
                for (int i = 0; i < 3; ++i) Jotwell::Printf{Jotwell::M}("child %d statement %d", round, i);
                const bool named = Admin::name() == "svc";
                close_service();
                ::_exit(named ? 0 : 3);
            }
            if (child < 0) {
                ADD_FAILURE() << "fork failed";
                break;
            }
            ends.push_back(wait_or_kill(child, std::chrono::seconds(30)));
            if (ends.back() == -1) break; // one hang is enough to tell
            // Forks land at different points of the writers' records.
            while (written < before + 20) std::this_thread::yield();
        }
        stop = true;
        for (std::thread& t : writers) t.join();
        close_service();
        ASSERT_EQ(std::vector<int>(rounds, 0), ends) << "-1: a child hung and was killed";

        // Every file is one process's: the parent's carry only writers'
        // records, each child's only its own three, in whole records.
        const std::string parent_id = "_" + std::to_string(::getpid()) + "_";
        const std::regex child_record("child [0-9] statement [0-2]");
        int child_files = 0, child_records = 0;
        long parent_records = 0;
        for (const std::filesystem::path& f : logs(ext)) {
            const std::string text = test_support::read_text(f);
            const bool parents = f.filename().string().find(parent_id) != std::string::npos;
            child_files += parents ? 0 : 1;
            // A child's records show its own process id, not the one the
            // parent's records showed before the fork.
            for (const std::string& id : shown_pids(text, std::string(ext) == "xml"))
                EXPECT_NE(std::string::npos, f.filename().string().find(id)) << f << ": " << id;
            if (std::string(ext) == "log") {
                for (const std::string& line : test_support::lines_of(text)) {
                    const std::string message = trace_test::message_of(line);
                    if (parents) {
                        EXPECT_EQ(0u, message.find("writer ")) << f << ": " << line;
                        ++parent_records;
                    } else {
                        EXPECT_TRUE(std::regex_match(message, child_record)) << f << ": " << line;
                        ++child_records;
                    }
                }
            } else {
                // One whole document per file.
                EXPECT_EQ(0u, text.find("<?xml")) << f;
                EXPECT_EQ(text.find("<?xml"), text.rfind("<?xml")) << f;
                EXPECT_EQ(text.size() - 11, text.find("</Jotwell>\n")) << f;
                std::size_t at = 0;
                while ((at = text.find("<Msg\n", at)) != std::string::npos) {
                    ++at;
                    if (parents)
                        ++parent_records;
                    else
                        ++child_records;
                }
                EXPECT_EQ(parents, text.find("child ") == std::string::npos) << f;
            }
        }
        EXPECT_EQ(rounds, child_files);
        EXPECT_EQ(rounds * 3, child_records);
        EXPECT_EQ(written.load(), parent_records);
    }
}

// A fork while this thread's own record is open: the fork does not wait
// for it, the record is the parent's alone, and the child goes on into a
// file of its own.
TEST_F(ForkTest, RecordOpenAtTheForkIsTheParentsAlone)
{
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        open_service("svc", ext);
        ASSERT_TRUE(Admin::config("active = true;"));
        pid_t child = -1;
        {
            std::unique_ptr<Logger> outer = LoggerAccess::start(M, Logger::Plain);
            ASSERT_NE(nullptr, outer->stream());
            *outer->stream() << "outer";
            child = ::fork();
            if (child == 0) {
                outer.reset();
                Jotwell::Printf{Jotwell::M}("child");
                close_service();
                ::_exit(0);
            }
        }
        ASSERT_LT(0, child);
        EXPECT_EQ(0, wait_or_kill(child, std::chrono::seconds(30))) << "-1: the child hung and was killed";
        close_service();

        const std::string parent_id = "_" + std::to_string(::getpid()) + "_";
        int files = 0;
        for (const std::filesystem::path& f : logs(ext)) {
            ++files;
            const std::string text = test_support::read_text(f);
            const bool parents = f.filename().string().find(parent_id) != std::string::npos;
            const std::string mine = parents ? "outer" : "child";
            const std::string other = parents ? "child" : "outer";
            EXPECT_NE(std::string::npos, text.find(mine)) << f << "\n" << text;
            EXPECT_EQ(text.find(mine), text.rfind(mine)) << f << "\n" << text;
            EXPECT_EQ(std::string::npos, text.find(other)) << f << "\n" << text;
        }
        EXPECT_EQ(2, files);
    }
}
