// Records on the screen instead of in files, and the echo lines that tell
// what the log files do.
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"
#include "log_test_support.h"

#include <jotwell/context.h>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>

#if !defined(_WIN32)
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Jotwell;
using namespace log_test;
namespace Os = Kitbase::Native::Os;

namespace {

// Stands in for std::cout's buffer: counts the writes and flushes that
// reach it and keeps what was written.
class CountingBuf : public std::stringbuf {
public:
    int writes = 0;
    int flushes = 0;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        ++writes;
        inside_write_ = true;
        const std::streamsize written = std::stringbuf::xsputn(s, n);
        inside_write_ = false;
        return written;
    }
    int_type overflow(int_type c) override
    {
        if (!inside_write_) ++writes;
        return std::stringbuf::overflow(c);
    }
    int sync() override
    {
        ++flushes;
        return 0;
    }

private:
    bool inside_write_ = false;
};

// Four records of an inactive configuration through a log file of kind L
// that rotates after two; the echo lines they wrote, and the names of the
// two outputs.
template <class L>
std::string rotation_echo(TestInfo& info, const Logger& l, std::string& first, std::string& second)
{
    StillClock still;
    test_support::CaptureCout capture;
    L lf(info);
    for (unsigned rank = 1; rank <= 4; ++rank) {
        lf.begin_message(l, rank);
        if (rank == 1) first = lf.state().name;
        if (rank == 3) second = lf.state().name;
        if (rank % 2 == 0) still.tick();
        lf.end_message(l, rank);
    }
    return capture.text();
}

} // namespace

TEST_F(LogFileTest, ScreenOutputRotatesWithoutFiles)
{
    Flags flags(false, true);
    Config c;
    c.active = true;
    c.size = 1;
    std::string out;
    {
        test_support::CaptureCout capture;
        LogFileLog lf(info);
        for (unsigned rank = 1; rank <= 3; ++rank) {
            const Logger l = record(c);
            *lf.begin_message(l, rank) << "screen " << rank;
            EXPECT_TRUE(lf.state().to_screen);
            EXPECT_EQ("ToScreen", lf.state().name);
            lf.end_message(l, rank);
            const LogFileState s = lf.state();
            EXPECT_FALSE(s.has_output);
            EXPECT_FALSE(s.has_previous);
            EXPECT_EQ("", s.previous_name);
        }
        out = capture.text();
    }
    EXPECT_TRUE(files_in(dir.path()).empty());
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("screen 3", last_column(lines[2]));
}

// Each record reaches the screen in one write and one flush, so records of
// two services cannot mix; the program's std::cout keeps its formatting.
TEST_F(LogFileTest, ScreenRecordIsOneWriteAndLeavesCoutAlone)
{
    Flags flags(false, true);
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        CountingBuf counting;
        std::streambuf* old = std::cout.rdbuf(&counting);
        const std::ios_base::fmtflags program_flags =
            std::ios_base::hex | std::ios_base::boolalpha | std::ios_base::left | std::ios_base::showbase;
        const std::ios_base::fmtflags old_flags = std::cout.flags(program_flags);
        const char old_fill = std::cout.fill('*');
        {
            std::unique_ptr<LogFile> lf = std::string(ext) == "log" ? LogFileExtFactory<LogFileLog>().create(info)
                                                                    : LogFileExtFactory<LogFileXml>().create(info);
            Config c;
            c.active = true;
            c.display_mask = all_mask;
            c.major_steps_display_width = 6;
            Context::WithContext scope;
            scope.data()->major_tick = 255;
            const Importance located = {2, 0, "screen.cpp", 12};
            for (unsigned rank = 1; rank <= 3; ++rank) {
                const Logger l = LoggerAccess::make_value(located, Logger::Plain, c, scope.data());
                std::ostream* s = lf->begin_message(l, rank);
                ASSERT_NE(nullptr, s);
                *s << "line " << rank << std::endl << "more";
                lf->nested_trace_lost = true;
                lf->end_message(l, rank);
                EXPECT_EQ(static_cast<int>(rank), counting.writes);
                EXPECT_EQ(static_cast<int>(rank), counting.flushes);
            }
        }
        EXPECT_EQ(program_flags, std::cout.flags());
        EXPECT_EQ('*', std::cout.fill());
        std::cout.flags(old_flags);
        std::cout.fill(old_fill);
        std::cout.rdbuf(old);
        const std::string out = counting.str();
        const std::string pid = std::to_string(Kitbase::Portable::Process().id());
        if (std::string(ext) == "log") {
            EXPECT_NE(std::string::npos, out.find("|" + pid_text(5) + "|")) << out;
            EXPECT_NE(std::string::npos, out.find("|   255|")) << out;
        } else {
            EXPECT_NE(std::string::npos, out.find("Pid=\"" + pid + "\"")) << out;
            EXPECT_NE(std::string::npos, out.find("Major=\"255\"")) << out;
            // The document's end came when the log file went.
            EXPECT_EQ(4, counting.writes);
            EXPECT_EQ("</Jotwell>\n", out.substr(out.size() - 11));
        }
    }
}

#if !defined(_WIN32)
// Screen records and echo lines on a standard output whose reader has gone
// (a pipe closed at its other end, as when `program | head` has its lines):
// the write fails, and no SIGPIPE ends the program. Run in a child
// process, which the signal would end, with SIGPIPE's default action.
TEST_F(LogFileTest, ScreenWhoseReaderHasGoneNeverEndsTheProgram)
{
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    ::close(ends[0]); // no reader, in either process
    std::cout.flush();
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        if (::dup2(ends[1], 1) != 1) ::_exit(2);
        {
            Flags flags(true, true); // echo lines and screen records
            std::unique_ptr<LogFile> lf = LogFileExtFactory<LogFileLog>().create(info);
            Config c;
            c.active = true;
            const Logger l = LoggerAccess::make_value(imp, Logger::Plain, c, nullptr);
            std::ostream* s = lf->begin_message(l, 1);
            if (!s) ::_exit(3);
            *s << "to nobody";
            lf->end_message(l, 1);
        }
        // A SIGPIPE held back and not taken away would end the process here.
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::_exit(0);
    }
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

TEST_F(LogFileTest, EchoLines)
{
    Flags flags(true, false);
    Config c; // inactive: closed after each record
    c.size = 2;
    const std::string head = "\"../src/.\\Jotwell\", line ";
    const std::string thr = ": (Thr-" + std::to_string(Kitbase::Native::current_thread_id()) + "): ";
    auto line = [&](int n, const std::string& msg) { return head + std::to_string(n) + thr + msg + "\n"; };
    auto cycle = [&](const std::string& name, bool fresh) {
        std::string s = fresh ? line(1549, "LogOfstream::open '" + name + "'") +
                                    line(1458, "LogFile::do_header_file (): opened '" + name + "'")
                              : line(1583, "LogOfstream::re_open '" + name + "'") +
                                    line(1461, "LogFile::do_header_file (): re-opened '" + name + "'");
        return s + line(1571, "LogOfstream::close '" + name + "'") +
               line(1479, "LogFile::do_footer_file (): close because config is not active");
    };
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        const bool xml = std::string(ext) == "xml";
        test_support::TempDir here;
        TestInfo named(info.name_, ext, here.lib());
        std::string first, second;
        const Logger l = record(c);
        const std::string echo = xml ? rotation_echo<LogFileXml>(named, l, first, second)
                                     : rotation_echo<LogFileLog>(named, l, first, second);
        // An XML output that goes is opened again for its document's end.
        auto ended = [&](const std::string& name) {
            return xml ? line(1583, "LogOfstream::re_open '" + name + "'") : std::string();
        };
        const std::string expected =
            cycle(first, true) + cycle(first, false) +
            line(1487, "LogFile::possibly_reset (): one trace message too many, size=2, max_size=2") + ended(first) +
            cycle(second, true) + cycle(second, false) +
            line(1487, "LogFile::possibly_reset (): one trace message too many, size=2, max_size=2") +
            line(1517, "LogFile::possibly_reset (): unlinking '" + first + "'") + ended(second);
        EXPECT_EQ(expected, echo);
        EXPECT_FALSE(std::filesystem::exists(host(first)));
        ASSERT_TRUE(std::filesystem::exists(host(second)));
        if (xml) {
            const std::string doc = read_library_file(second);
            EXPECT_EQ(0u, doc.find("<?xml")) << doc;
            EXPECT_EQ(doc.find("<?xml"), doc.rfind("<?xml")) << doc;
            EXPECT_EQ(doc.size() - 11, doc.find("</Jotwell>\n")) << doc;
        }
    }
}
