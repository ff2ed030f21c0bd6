// The program on logs the library wrote: several threads stating scopes
// and records through a rotated, kept series (text and XML); the trace
// service itself; and a writer killed in the middle of its stream. The
// outputs are read back with Python's json module, as a script would.
#include "reader_test_support.h"

#include <jotwell/admin.h>
#include <jotwell/printf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Jotwell;
using Context::SubFields;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs command with its standard output and error captured in files of
// dir (or its output in to).
Outcome run(const reader_test::TempDir& dir, const std::string& command, const std::string& to = std::string())
{
    const std::string out = to.empty() ? (dir / "run.out").string() : (dir / to).string();
    const std::string err = (dir / "run.err").string();
    const int raw = std::system((command + " > '" + out + "' 2> '" + err + "'").c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, reader_test::read_file(out), reader_test::read_file(err)};
    return r;
}

std::string program() { return JOTWELL_LOG_PROGRAM; }

std::string checker(const std::string& args) { return "/usr/bin/python3 " JOTWELL_LOG_TESTS "/check_outputs.py " + args; }

const unsigned threads = 4;
const unsigned per_thread = 60;

// Each thread: a workflow root scope holding steps that hold records, all
// written through one log file under one lock, ranks in writing order.
// Returns the number of Open/Close pairs written.
template <class LF>
unsigned write_series(const reader_test::TempDir& dir, const char* ext)
{
    reader_test::ServiceNames names("orders", ext, dir.lib());
    Config c;
    c.active = true;
    c.size = 40;
    c.keep = true;
    c.display_mask = all_mask;
    LF lf(names);
    std::mutex lock;
    unsigned rank = 0;
    std::atomic<unsigned> pairs{0};
    const auto one = [&](const Importance& imp, Logger::Tag tag, Context::Data* d, const std::string& text) {
        std::lock_guard<std::mutex> hold(lock);
        ++rank;
        reader_test::write(lf, imp, tag, c, d, rank, text, rank % 17 == 0);
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            static const Importance xl = {4, 0, "src\\orders.cpp", 10}, l = {3, 0, "src\\orders.cpp", 20},
                                    m = {2, 0, "src\\orders.cpp", 30}, w = {3, 1, "src\\orders.cpp", 40};
            Context::WithContext scope;
            Context::Data* d = scope.data();
            d->root = d->callee = Context::Position(SubFields("Orders"), SubFields(std::to_string(t)));
            d->user = SubFields("user" + std::to_string(t));
            const std::string root = "Orders#" + std::to_string(t);
            unsigned written = 0;
            one(xl, Logger::Open, d, root);
            ++written;
            while (written + 5 <= per_thread) {
                const std::string step = "Step#" + std::to_string(written);
                one(l, Logger::Open, d, step);
                one(m, Logger::Plain, d, "posting\nline two of " + std::to_string(written));
                one(w, Logger::Plain, d, "slow | ledger");
                one(l, Logger::Close, d, step + ": 0.001");
                written += 4;
                pairs += 1;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            while (written + 1 < per_thread) {
                one(m, Logger::Plain, d, "filler");
                ++written;
            }
            one(xl, Logger::Close, d, root + ": 0.1");
            pairs += 1;
        });
    }
    for (std::thread& w : workers) w.join();
    return pairs;
}

} // namespace

TEST(EndToEndTest, ThreadsScopesAndRotationInBothFormats)
{
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        reader_test::TempDir dir;
        const unsigned pairs = std::string(ext) == "log" ? write_series<LogFileLog>(dir, ext)
                                                         : write_series<LogFileXml>(dir, ext);
        const auto files = reader_test::files_in(dir.path(), std::string(".") + ext);
        ASSERT_GE(files.size(), 2u) << "no rotation happened";
        const std::string series = program() + " --dir '" + dir.path().string() + "' --name orders";
        const std::string records = std::to_string(threads * per_thread);

        Outcome r = run(dir, series + " --format jsonl", "out.jsonl");
        EXPECT_EQ(0, r.status) << r.err;
        r = run(dir, checker("jsonl '" + (dir / "out.jsonl").string() + "' " + records + " " + std::to_string(threads)));
        EXPECT_EQ("ok\n", r.out);

        r = run(dir, series + " --format trace", "out.json");
        EXPECT_EQ(0, r.status) << r.err;
        r = run(dir, checker("trace '" + (dir / "out.json").string() + "' " + std::to_string(threads) + " " +
                             std::to_string(pairs)));
        EXPECT_EQ("ok\n", r.out);

        r = run(dir, series + " --check");
        EXPECT_EQ(0, r.status) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("check: 0 problems in " + std::to_string(files.size()) + " inputs, " +
                                                records + " records"))
            << r.out;

        // The text output has one line per record.
        r = run(dir, series);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(threads * per_thread, static_cast<unsigned>(std::count(r.out.begin(), r.out.end(), '\n')));

        // Take record 50 out of its file: the check finds it.
        for (const auto& f : files) {
            std::string text = reader_test::read_file(f);
            const std::regex record(std::string(ext) == "log"
                                        ? "src\\\\orders\\.cpp:[0-9]+: this is Jotwell message 50\n[^\n]*\n(line two[^\n]*\n)?(### [^\n]*\n)?"
                                        : "<Msg\nRank=\"50\"[^]*?</Msg>\n");
            std::smatch m;
            if (!std::regex_search(text, m, record)) continue;
            text.erase(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)));
            reader_test::write_file(f, text);
        }
        r = run(dir, series + " --check");
        EXPECT_EQ(1, r.status) << r.out << r.err;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("_trace\\." + std::string(ext) + ":[0-9]+: record 50 is missing")))
            << r.out;
    }
}

TEST(EndToEndTest, RecordsOfTheTraceService)
{
    reader_test::TempDir dir;
    Admin::logdir(dir.lib());
    Admin::logext("log");
    ASSERT_TRUE(Admin::config(std::string("active = true; importance = '<<'; size = 50; keep = true; "
                                          "display_mask = all_mask;")));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (unsigned i = 0; i < per_thread; ++i) {
                Printf(JOTWELL_HERE(M))("thread %u record %u", t, i);
                if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    for (std::thread& w : workers) w.join();
    Admin::active(false);

    const std::string out = (dir / "service.jsonl").string();
    Outcome r = run(dir, program() + " --format jsonl --dir '" + dir.path().string() + "' --name " + Admin::name(),
                    "service.jsonl");
    ASSERT_EQ(0, r.status) << r.err;
    // Every statement is one record, numbered in the order the service took them.
    r = run(dir, "/usr/bin/python3 -c \"import json,sys\n"
                 "rs=[json.loads(l) for l in open(sys.argv[1])]\n"
                 "assert [r['rank'] for r in rs]==list(range(1,len(rs)+1)), 'ranks'\n"
                 "by={}\n"
                 "[by.setdefault(r['tid'],[]).append(r['message']) for r in rs]\n"
                 "assert len(rs)==" + std::to_string(threads * per_thread) + ", len(rs)\n"
                 "assert all(m==['thread %s record %d'%(m[0].split()[1],i) for i in range(len(m))] for m in by.values()), 'order'\n"
                 "print('ok')\" '" + out + "'");
    EXPECT_EQ("ok\n", r.out) << r.err;
}

TEST(EndToEndTest, WriterKilledMidStream)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs fork and SIGKILL";
#else
    reader_test::TempDir dir;
    // The message of a record, long now and then so that the kill can
    // land while a record is only partly on disk.
    const auto message = [](unsigned rank) {
        return "record " + std::to_string(rank) + " " + std::string(rank % 7 == 0 ? 20000 : rank % 50, 'm');
    };
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        reader_test::ServiceNames text_names("killed", "log", dir.lib()), xml_names("killed", "xml", dir.lib());
        LogFileLog text(text_names);
        LogFileXml xml(xml_names);
        Config c;
        c.display_mask = debug_mask;
        const Importance m = {2, 0, "src\\killed.cpp", 1};
        for (unsigned rank = 1;; ++rank) {
            reader_test::write(text, m, Logger::Plain, c, nullptr, rank, message(rank));
            reader_test::write(xml, m, Logger::Plain, c, nullptr, rank, message(rank));
        }
    }
    // Wait for a few hundred records, then kill it where it stands.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto files = reader_test::files_in(dir.path(), ".log");
        if (!files.empty() && std::filesystem::file_size(files[0]) > 2000000) break;
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    for (const char* ext : {".log", ".xml"}) {
        SCOPED_TRACE(ext);
        const auto files = reader_test::files_in(dir.path(), ext);
        ASSERT_EQ(1u, files.size());
        const reader_test::ReadResult r = reader_test::read_path(files[0]);
        EXPECT_EQ(0u, r.errors) << r.diagnostics;
        ASSERT_GT(r.records.size(), 100u);
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            ASSERT_EQ(i + 1, r.records[i].rank);
            ASSERT_EQ(message(static_cast<unsigned>(i + 1)), r.records[i].message);
        }
        const std::string tail = reader_test::read_file(files[0]);
        if (std::string(ext) == ".xml")
            EXPECT_TRUE(r.summary.cut) << "a killed writer leaves its document open";
        else
            EXPECT_EQ(tail.back() != '\n', r.summary.cut);
    }
#endif
}
