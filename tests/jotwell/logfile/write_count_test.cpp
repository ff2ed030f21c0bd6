// One write per record: the bytes of a record (its source line, record
// line, message, marker line; for XML its whole Msg and any document start
// or end that comes with it) reach the system in a single write, counted
// at the native layer and, on Linux, in the system calls themselves.
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"
#include "log_test_support.h"

#include <jotwell/context.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Jotwell;
using namespace log_test;

namespace {

std::unique_ptr<LogFile> make(const std::string& ext, DeviceInfo& info)
{
    if (ext == "xml") return LogFileExtFactory<LogFileXml>().create(info);
    return LogFileExtFactory<LogFileLog>().create(info);
}

// A record with everything that makes it span several lines.
void write_full_record(LogFile& lf, const Config& c, unsigned rank)
{
    const Importance located = {2, 1, "src\\orders.cpp", 42};
    Context::WithContext scope;
    scope.data()->user = Context::SubFields("alice");
    const Logger l = LoggerAccess::make_value(located, Logger::Open, c, scope.data());
    std::ostream* s = lf.begin_message(l, rank);
    ASSERT_NE(nullptr, s);
    *s << "first line" << std::endl << "second line" << std::flush << " and more";
    lf.nested_trace_lost = true;
    lf.end_message(l, rank);
}

} // namespace

TEST(WriteCount, OneWritePerRecordAtTheNativeLayer)
{
    const struct {
        const char* ext;
        bool active;
        std::uint32_t size;
        // Writes after the log file went: an XML document still open ends
        // with one more.
        unsigned closing_writes;
    } cases[] = {
        {"log", true, 10000, 0}, {"log", false, 10000, 0}, {"log", true, 2, 0},
        {"xml", true, 10000, 1}, {"xml", false, 10000, 1}, {"xml", true, 2, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.ext) + (k.active ? " active" : " inactive") + " size " + std::to_string(k.size));
        test_support::TempDir dir;
        TestInfo info("orders", k.ext, dir.lib());
        StillClock still;
        Config c;
        c.active = k.active;
        c.size = k.size;
        c.keep = true;
        c.display_mask = all_mask;
        const std::uint64_t before = Kitbase::Native::Os::file_writes();
        {
            std::unique_ptr<LogFile> lf = make(k.ext, info);
            for (unsigned rank = 1; rank <= 4; ++rank) {
                write_full_record(*lf, c, rank);
                EXPECT_EQ(rank, Kitbase::Native::Os::file_writes() - before) << "record " << rank;
                // Rotation after records 2 and 4 when the size is 2.
                still.tick();
            }
        }
        EXPECT_EQ(4u + k.closing_writes, Kitbase::Native::Os::file_writes() - before);
        for (const std::string& f : files_in(dir.path())) {
            const std::string text = read_text(dir / f);
            EXPECT_NE(std::string::npos, text.find("second line")) << f;
            EXPECT_NE(std::string::npos,
                      text.find(k.ext == std::string("log") ? "NestedTrace Lost" : "Lost Nested Trace"))
                << f;
        }
        EXPECT_EQ(k.size == 2 ? 2u : 1u, files_in(dir.path()).size());
    }
}

// Run by OneWriteSystemCallPerRecord in a child process under strace.
TEST(WriteCount, DISABLED_RecordsForStrace)
{
    const char* dir = std::getenv("JOTWELL_TEST_STRACE_DIR");
    const char* ext = std::getenv("JOTWELL_TEST_STRACE_EXT");
    ASSERT_TRUE(dir && ext);
    TestInfo info("orders", ext, dir);
    Config c;
    c.active = true;
    c.display_mask = all_mask;
    std::unique_ptr<LogFile> lf = make(ext, info);
    for (unsigned rank = 1; rank <= 20; ++rank) write_full_record(*lf, c, rank);
}

TEST(WriteCount, OneWriteSystemCallPerRecord)
{
    const char strace[] = "/usr/bin/strace";
    if (windows_build()) GTEST_SKIP() << "strace traces Linux programs only";
    if (!std::filesystem::exists(strace)) GTEST_SKIP() << "strace is not installed (Debian package strace)";
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    for (const std::string ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        test_support::TempDir dir;
        const std::filesystem::path trace = dir / "strace.out";
        const std::filesystem::path logs = dir / "logs";
        std::filesystem::create_directory(logs);
        test_support::set_env("JOTWELL_TEST_STRACE_DIR", test_support::library_path(logs));
        test_support::set_env("JOTWELL_TEST_STRACE_EXT", ext);
        // -y shows each descriptor's path, so the log file's writes can be
        // told from the test program's own output. LeakSanitizer, in a
        // sanitized build, cannot run under a tracer.
        const std::string command = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " + std::string(strace) +
                                    " -f -y -qq -e trace=write -o '" + trace.string() + "' '" + self.string() +
                                    "' --gtest_also_run_disabled_tests"
                                    " --gtest_filter=WriteCount.DISABLED_RecordsForStrace > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        test_support::unset_env("JOTWELL_TEST_STRACE_DIR");
        test_support::unset_env("JOTWELL_TEST_STRACE_EXT");
        ASSERT_EQ(0, status) << command << "\n" << test_support::read_file(trace);
        ASSERT_EQ(1u, files_in(logs).size());
        const std::string log_path = (logs / *files_in(logs).begin()).string();
        unsigned writes = 0;
        for (const std::string& line : lines_of(test_support::read_file(trace)))
            if (line.find("write(") != std::string::npos && line.find("<" + log_path + ">") != std::string::npos)
                ++writes;
        // For XML, the document's end comes when the log file goes.
        EXPECT_EQ(ext == "log" ? 20u : 21u, writes) << test_support::read_file(trace);
        const std::string text = read_text(log_path);
        if (ext == "log") {
            // Source line, record line, the message's second line, marker.
            EXPECT_EQ(80u, lines_of(text).size());
        } else {
            std::size_t msgs = 0;
            for (std::size_t at = 0; (at = text.find("<Msg\n", at)) != std::string::npos; ++at) ++msgs;
            EXPECT_EQ(20u, msgs);
            EXPECT_EQ("</Jotwell>\n", text.substr(text.size() - 11));
        }
    }
}
