// Log file life cycle: naming, opening, re-opening, closing, rotation,
// screen output, echo lines and file-system failures, on real files.
#include "../xml/xmllint.h"
#include "jotwell/logfile/commit_queue.h"
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"
#include "log_test_support.h"

#include <jotwell/context.h>
#include <jotwell/simpletime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iomanip>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Jotwell;
using namespace log_test;
namespace Os = Kitbase::Native::Os;

namespace {

class LogFileTest : public ::testing::Test {
protected:
    LogFileTest() : info(Kitbase::Portable::Process().name(), "log", dir.lib()) {}

    Logger record(const Config& c) { return LoggerAccess::make_value(imp, Logger::Plain, c, nullptr); }

    test_support::TempDir dir;
    TestInfo info;
    const Importance imp = {2, 0, nullptr, 0};
};

std::string name_time(const SimpleTime::PhysicalTime& t)
{
    SimpleTime::UtcTime::Separator sep;
    sep.date = sep.dateTime = sep.time = sep.fraction = '_';
    std::ostringstream os;
    SimpleTime::UtcTime(t).print(os, sep);
    return os.str();
}

std::string last_column(const std::string& line) { return line.substr(line.rfind('|') + 1); }

// The message columns of the records in a text log file.
std::vector<std::string> messages_in(const std::filesystem::path& file)
{
    std::vector<std::string> messages;
    for (const std::string& line : lines_of(read_text(file))) messages.push_back(last_column(line));
    return messages;
}

// The Rank and text of every Msg of an XML log file, as "rank text".
std::vector<std::string> xml_records_in(const std::string& text)
{
    static const std::regex msg("<Msg\r?\nRank=\"([0-9]+)\"[^>]*>\r?\n([^<\r\n]*)\r?\n</Msg>");
    std::vector<std::string> found;
    for (std::sregex_iterator m(text.begin(), text.end(), msg), end; m != end; ++m)
        found.push_back((*m)[1].str() + " " + (*m)[2].str());
    return found;
}

const char xml_start[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Jotwell\nLogFile=\"";

std::unique_ptr<LogFile> log_file_of(const std::string& ext, DeviceInfo& info)
{
    if (ext == "xml") return LogFileExtFactory<LogFileXml>().create(info);
    return LogFileExtFactory<LogFileLog>().create(info);
}

// Restores the working directory at the end of a scope.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& p) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(p);
    }
    ~WorkingDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

} // namespace

TEST_F(LogFileTest, FileNames)
{
    StillClock still;
    const std::string process = Kitbase::Portable::Process().name();
    const std::string pid = std::to_string(Kitbase::Portable::Process().id());
    const SimpleTime::PhysicalTime now = SimpleTime::clock().now();
    const std::string time = name_time(now);
    ASSERT_TRUE(std::regex_match(time, std::regex("[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{3}")));
    const struct {
        std::string name, ext, dir, file;
    } cases[] = {
        {process, "log", dir.lib(), dir.lib() + "\\" + process + "_" + pid + "_" + time + "_trace.log"},
        {"orders", "log", dir.lib(), dir.lib() + "\\" + process + "_orders_" + pid + "_" + time + "_trace.log"},
        {"orders", "xml", dir.lib(), dir.lib() + "\\" + process + "_orders_" + pid + "_" + time + "_trace.xml"},
        // An empty directory is the working directory, not the root.
        {"orders", "log", "", process + "_orders_" + pid + "_" + time + "_trace.log"},
    };
    for (const auto& k : cases) {
        TestInfo named(k.name, k.ext, k.dir);
        LogFileNamer namer(&named);
        EXPECT_EQ(k.file, namer.make_name());
        EXPECT_TRUE(namer.opened_at() == now);
    }
    // A taken name gives way to the next millisecond's, in order.
    LogFileNamer namer(&info);
    namer.make_name();
    SimpleTime::PhysicalTime later = now;
    later += SimpleTime::Duration::Millisecond;
    EXPECT_EQ(dir.lib() + "\\" + process + "_" + pid + "_" + name_time(later) + "_trace.log", namer.next_name());
    EXPECT_TRUE(namer.opened_at() == later);
}

TEST_F(LogFileTest, EmptyLogDirectoryIsTheWorkingDirectory)
{
    TestInfo here("orders", "log", "");
    WorkingDirectory cwd(dir.path());
    LogFileLog lf(here);
    Config c;
    c.active = true;
    write_record(lf, record(c), 1, "in the working directory");
    const std::string name = lf.state().name;
    EXPECT_EQ(std::string::npos, name.find('\\')) << name;
    EXPECT_EQ((std::set<std::string>{name}), files_in(dir.path()));
    EXPECT_EQ("in the working directory", messages_in(dir / name).at(0));
}

// Log file objects with the same names that open their files in the same
// millisecond: each gets a file of its own, the later ones a millisecond
// apart, and nothing written is lost.
TEST_F(LogFileTest, SameNameSameMillisecondNeverTruncates)
{
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        test_support::TempDir here;
        TestInfo named("orders", ext, here.lib());
        StillClock still;
        Config c;
        c.active = true;
        std::vector<std::string> names;
        {
            std::vector<std::unique_ptr<LogFile>> files;
            for (unsigned i = 0; i < 3; ++i) {
                files.push_back(std::string(ext) == "log" ? LogFileExtFactory<LogFileLog>().create(named)
                                                          : LogFileExtFactory<LogFileXml>().create(named));
                write_record(*files.back(), record(c), i + 1, "object " + std::to_string(i));
                const auto* lf = dynamic_cast<LogFileExt<LogOfstream>*>(files.back().get());
                const auto* xf = dynamic_cast<LogFileExt<XmlOfstream>*>(files.back().get());
                names.push_back(lf ? lf->state().name : xf->state().name);
            }
            // Each wrote again after the others had opened.
            for (unsigned i = 0; i < 3; ++i) write_record(*files[i], record(c), 10 + i, "again " + std::to_string(i));
        }
        SimpleTime::PhysicalTime t = SimpleTime::clock().now();
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_NE(std::string::npos, names[i].find("_" + name_time(t) + "_trace.")) << names[i];
            t += SimpleTime::Duration::Millisecond;
            const std::string text = read_library_file(names[i]);
            EXPECT_NE(std::string::npos, text.find("object " + std::to_string(i))) << names[i];
            EXPECT_NE(std::string::npos, text.find("again " + std::to_string(i))) << names[i];
            for (unsigned other = 0; other < 3; ++other)
                if (other != i) {
                    EXPECT_EQ(std::string::npos, text.find("object " + std::to_string(other)));
                }
        }
        // The names sort in the order the files were opened.
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        EXPECT_EQ(3u, files_in(here.path()).size());
    }
}

TEST_F(LogFileTest, ExplicitPathIsAppendedToNeverTruncated)
{
    const std::filesystem::path file = dir / "existing.log";
    test_support::write_file(file, "kept\n");
    {
        LogOfstream out(test_support::library_path(file));
        ASSERT_TRUE(out.opened());
        out << "added" << std::endl;
        EXPECT_EQ("kept\n", read_text(file)) << "a flush inside a record reached the file";
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ("kept\nadded\n", read_text(file));
}

TEST_F(LogFileTest, RotationDeletesThePreviousFileUnlessKept)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "delete");
        test_support::TempDir here;
        TestInfo named("orders", "log", here.lib());
        StillClock still;
        Config c;
        c.active = true;
        c.size = 1;
        c.keep = keep;
        std::vector<std::string> outputs;
        {
            LogFileLog lf(named);
            for (unsigned rank = 1; rank <= 4; ++rank) {
                const Logger l = record(c);
                *lf.begin_message(l, rank) << "record " << rank;
                outputs.push_back(host(lf.state().name).filename().string());
                // While a record is open: the last completed file and the
                // current one, or every file when they are kept.
                std::set<std::string> during(outputs.begin() + (keep || rank < 2 ? 0 : rank - 2), outputs.end());
                EXPECT_EQ(during, files_in(here.path())) << "during record " << rank;
                still.tick();
                lf.end_message(l, rank);
                EXPECT_FALSE(lf.state().has_output);
                std::set<std::string> after(outputs.begin() + (keep ? 0 : rank - 1), outputs.end());
                EXPECT_EQ(after, files_in(here.path())) << "after record " << rank;
            }
        }
        // Each file holds its one record; the destructor deleted nothing.
        EXPECT_EQ(keep ? 4u : 1u, files_in(here.path()).size());
        EXPECT_EQ((std::vector<std::string>{"record 4"}), messages_in(here / outputs[3]));
    }
}

TEST_F(LogFileTest, DefaultSizeHoldsTenThousandRecords)
{
    StillClock still;
    Config c;
    c.active = true;
    ASSERT_EQ(10000u, c.size);
    LogFileLog lf(info);
    std::string first;
    for (unsigned rank = 1; rank <= 10001; ++rank) {
        const Logger l = record(c);
        lf.begin_message(l, rank);
        if (rank == 1) first = lf.state().name;
        if (rank == 10000) still.tick();
        lf.end_message(l, rank);
        if (rank == 9999) {
            EXPECT_EQ(9999u, lf.state().records);
        }
        if (rank == 10000) {
            EXPECT_FALSE(lf.state().has_output);
        }
    }
    const LogFileState s = lf.state();
    ASSERT_TRUE(s.has_output);
    EXPECT_NE(first, s.name);
    EXPECT_EQ(1u, s.records);
    EXPECT_EQ(10000u, lines_of(read_library_file(first)).size());
    EXPECT_TRUE(s.has_previous);
    EXPECT_EQ(first, s.previous_name);
}

TEST_F(LogFileTest, KeepLongWhileTheClockHasNotMoved)
{
    Flags flags(true, false);
    StillClock still;
    Config c;
    c.active = true;
    c.size = 1;
    LogFileLog lf(info);
    std::string echo;
    std::string name;
    {
        test_support::CaptureCout capture;
        const Logger l = record(c);
        write_record(lf, l, 1, "one");
        // The clock still shows the time in the file's name.
        ASSERT_TRUE(lf.state().has_output);
        name = lf.state().name;
        write_record(lf, l, 2, "two");
        ASSERT_TRUE(lf.state().has_output);
        still.tick();
        write_record(lf, l, 3, "three");
        echo = capture.text();
    }
    const LogFileState s = lf.state();
    EXPECT_FALSE(s.has_output);
    EXPECT_EQ(name, s.previous_name);
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), messages_in(host(name)));
    EXPECT_NE(std::string::npos, echo.find("LogFile::possibly_reset (): keep long '" + name + "'"));
    EXPECT_NE(std::string::npos, echo.find("one trace message too many, size=2, max_size=1"));
    EXPECT_NE(std::string::npos, echo.find("one trace message too many, size=3, max_size=1"));
    EXPECT_EQ(std::string::npos, echo.find("keep long", echo.find("size=3")));
}

// The wall clock set back an hour while a file is open: time still passes
// on the steady clock, so the file rotates at its size, and each new name
// takes the millisecond after the last one while the wall clock shows an
// earlier time, so that the files keep their order by name.
TEST_F(LogFileTest, ClockSetBackNeitherHoldsUpRotationNorReordersNames)
{
    StillClock still;
    Config c;
    c.active = true;
    c.size = 2;
    c.keep = true;
    {
        LogFileLog lf(info);
        const char* const texts[] = {"one", "two", "three", "four", "five", "six"};
        for (unsigned rank = 1; rank <= 6; ++rank) {
            const Logger l = record(c);
            write_record(lf, l, rank, texts[rank - 1]);
            if (rank == 1) still.clock().step(-SimpleTime::Duration::Hour);
            still.tick();
        }
    }
    const std::set<std::string> files = files_in(dir.path());
    ASSERT_EQ(3u, files.size()) << "a file did not rotate at its size";
    std::vector<std::vector<std::string>> in_order;
    for (const std::string& f : files) in_order.push_back(messages_in(dir / f));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"one", "two"}, {"three", "four"}, {"five", "six"}}), in_order);
}

TEST_F(LogFileTest, InactiveConfigurationClosesAfterEveryRecord)
{
    Config c; // inactive
    LogFileLog lf(info);
    for (unsigned rank = 1; rank <= 3; ++rank) {
        const Logger l = record(c);
        *lf.begin_message(l, rank) << "r" << rank;
        EXPECT_TRUE(lf.state().open);
        lf.end_message(l, rank);
        EXPECT_FALSE(lf.state().open) << "the file is held open between records";
    }
    EXPECT_EQ(3u, lf.state().records);
    EXPECT_EQ(1u, files_in(dir.path()).size());
    EXPECT_EQ((std::vector<std::string>{"r1", "r2", "r3"}), messages_in(host(lf.state().name)));
}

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

} // namespace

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

TEST_F(LogFileTest, MissingDirectoryLosesOnlyWhatCannotBeWritten)
{
    const std::filesystem::path missing = dir / "later";
    TestInfo named("orders", "log", test_support::library_path(missing));
    Config c;
    c.active = true;
    LogFileLog lf(named);
    const Logger l = record(c);
    std::ostream* s = lf.begin_message(l, 1);
    ASSERT_NE(nullptr, s);
    *s << "lost";
    lf.end_message(l, 1);
    EXPECT_FALSE(lf.state().open);

    // Every record tries again; once the directory exists the file appears.
    std::filesystem::create_directory(missing);
    write_record(lf, l, 2, "kept");
    EXPECT_TRUE(lf.state().open);
    EXPECT_EQ((std::vector<std::string>{"kept"}), messages_in(host(lf.state().name)));
}

// Faults acted out by the native layer, on every platform: a refused open
// and a full disk lose the records written while they last and nothing
// else, never throw, and the records after them are whole. For XML the
// file is still one document.
TEST_F(LogFileTest, FileSystemFaultsLoseOnlyTheirOwnRecords)
{
    const struct {
        Os::FileFault fault;
        const char* ext;
        bool active;
    } cases[] = {
        {Os::FileFault::open_refused, "log", true}, {Os::FileFault::open_refused, "log", false},
        {Os::FileFault::disk_full, "log", true},    {Os::FileFault::disk_full, "log", false},
        {Os::FileFault::open_refused, "xml", true}, {Os::FileFault::disk_full, "xml", true},
        {Os::FileFault::disk_full, "xml", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.ext) + (k.fault == Os::FileFault::disk_full ? " disk full" : " open refused") +
                     (k.active ? " active" : " inactive"));
        test_support::TempDir here;
        TestInfo named("orders", k.ext, here.lib());
        Config c;
        c.active = k.active;
        std::string name;
        {
            std::unique_ptr<LogFile> lf = std::string(k.ext) == "log" ? LogFileExtFactory<LogFileLog>().create(named)
                                                                      : LogFileExtFactory<LogFileXml>().create(named);
            FileFault fault(k.fault);
            for (unsigned rank = 1; rank <= 2; ++rank)
                write_record(*lf, record(c), rank, "lost " + std::to_string(rank));
            fault.clear();
            for (unsigned rank = 3; rank <= 4; ++rank)
                write_record(*lf, record(c), rank, "kept " + std::to_string(rank));
            EXPECT_EQ(1u, files_in(here.path()).size());
            name = host(*files_in(here.path()).begin()).string();
        }
        const std::string text = read_text(here / name);
        EXPECT_EQ(std::string::npos, text.find("lost"));
        if (std::string(k.ext) == "log") {
            EXPECT_EQ((std::vector<std::string>{"kept 3", "kept 4"}), messages_in(here / name));
        } else {
            EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Jotwell\nLogFile=\"")) << text;
            EXPECT_NE(std::string::npos, text.find("\">\n<Msg\nRank=\"3\"")) << text;
            EXPECT_EQ("kept 4\n</Msg>\n</Jotwell>\n", text.substr(text.size() - 25)) << text;
        }
    }
}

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

// Every name taken: the log file gives up after a bounded number of names
// instead of looping, loses the record, and opens a file once one can be
// made.
TEST_F(LogFileTest, NamesTakenGiveUpAfterBoundedTries)
{
    StillClock still;
    Config c;
    c.active = true;
    LogFileLog lf(info);
    {
        FileFault fault(Os::FileFault::name_taken);
        write_record(lf, record(c), 1, "lost");
        EXPECT_FALSE(lf.state().open);
    }
    EXPECT_TRUE(files_in(dir.path()).empty());
    write_record(lf, record(c), 2, "kept");
    ASSERT_TRUE(lf.state().open);
    SimpleTime::PhysicalTime last_tried = SimpleTime::clock().now();
    last_tried += SimpleTime::Duration::Millisecond * static_cast<int>(LogOfstream::max_name_tries - 1);
    EXPECT_NE(std::string::npos, lf.state().name.find(name_time(last_tried))) << lf.state().name;
    EXPECT_EQ((std::vector<std::string>{"kept"}), messages_in(host(lf.state().name)));
}

TEST_F(LogFileTest, FullDiskDevice)
{
    if (windows_build() || !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const std::filesystem::path link = dir / "full.log";
    std::filesystem::create_symlink("/dev/full", link);
    LogOfstream out(test_support::library_path(link));
    ASSERT_TRUE(out.opened());
    out << std::string(10000, 'x') << std::endl;
    EXPECT_FALSE(out.commit());
    EXPECT_TRUE(out.good());
    // The disk has room again: the closed file's next record reaches it.
    out.close();
    std::filesystem::remove(link);
    out.re_open();
    out << "kept\n";
    EXPECT_TRUE(out.commit());
    EXPECT_EQ("kept\n", read_text(link));
}

TEST_F(LogFileTest, FileDeletedWhileOpen)
{
    for (bool active : {true, false}) {
        test_support::TempDir here;
        TestInfo named("orders", "log", here.lib());
        Config c;
        c.active = active;
        LogFileLog lf(named);
        const Logger l = record(c);
        write_record(lf, l, 1, "first");
        // Windows refuses to delete a file that is open; a closed one goes.
        std::error_code ec;
        const bool removed = std::filesystem::remove(host(lf.state().name), ec);
        EXPECT_TRUE(removed || (active && windows_build())) << ec.message();
        std::ostream* s = lf.begin_message(l, 2);
        ASSERT_NE(nullptr, s);
        *s << "second";
        lf.end_message(l, 2);
        // Re-opened for appending: the file comes back with the new record.
        if (!active) {
            EXPECT_EQ((std::vector<std::string>{"second"}), messages_in(host(lf.state().name)));
        }
    }
}

TEST_F(LogFileTest, FactoryMakesTheTextKind)
{
    const LogFileExtFactory<LogFileLog> factory;
    std::unique_ptr<LogFile> lf = factory.create(info);
    EXPECT_NE(nullptr, dynamic_cast<LogFileLog*>(lf.get()));
    const Config c;
    write_record(*lf, record(c), 1, "via factory");
    lf.reset();
    EXPECT_EQ(1u, files_in(dir.path()).size());
}

// A write that puts only part of a record in the file and then fails (a
// disk that fills up under it) leaves nothing of that record: the file is
// cut back to where the record began, and the records after it are whole.
// Where the part cannot be cut off, the file is left as it is and the
// records go on in a new file. Either way the lost records are counted.
TEST_F(LogFileTest, PartlyWrittenRecordLeavesNoFragment)
{
    for (const char* ext : {"log", "xml"}) {
        for (const Os::FileFault fault : {Os::FileFault::short_write, Os::FileFault::short_write_stuck}) {
            for (const bool active : {true, false}) {
                const bool stuck = fault == Os::FileFault::short_write_stuck;
                SCOPED_TRACE(std::string(ext) + (stuck ? " cut-back fails" : " cut back") +
                             (active ? " active" : " inactive"));
                StillClock still;
                test_support::TempDir here;
                TestInfo named("orders", ext, here.lib());
                Config c;
                c.active = active;
                const std::string padding(300, 'p');
                std::unique_ptr<LogFile> lf = log_file_of(ext, named);
                write_record(*lf, record(c), 1, "kept 1 " + padding);
                {
                    FileFault faulty(fault);
                    for (unsigned rank = 2; rank <= 3; ++rank)
                        write_record(*lf, record(c), rank, "lost " + std::to_string(rank) + " " + padding);
                }
                still.tick();
                for (unsigned rank = 4; rank <= 5; ++rank)
                    write_record(*lf, record(c), rank, "kept " + std::to_string(rank) + " " + padding);
                EXPECT_EQ(2u, lf->lost_records());
                lf.reset();

                const std::set<std::string> files = files_in(here.path());
                // Each torn record leaves its file behind.
                ASSERT_EQ(stuck ? 3u : 1u, files.size());
                // The file the records after the fault went to: the newer name.
                const std::string last = read_text(here / *files.rbegin());
                const std::vector<std::string> expected = stuck
                                                              ? std::vector<std::string>{"kept 4", "kept 5"}
                                                              : std::vector<std::string>{"kept 1", "kept 4", "kept 5"};
                std::vector<std::string> found;
                if (std::string(ext) == "log") {
                    static const std::regex whole(
                        "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\|.*");
                    for (const std::string& line : lines_of(last)) {
                        EXPECT_TRUE(std::regex_match(line, whole)) << "not a whole record line: " << line;
                        found.push_back(last_column(line));
                    }
                } else {
                    EXPECT_EQ(0u, last.find(xml_start)) << last;
                    EXPECT_TRUE(xml_test::well_formed(last));
                    for (const std::string& r : xml_records_in(last)) found.push_back(r.substr(r.find(' ') + 1));
                }
                for (std::string& m : found) {
                    EXPECT_EQ(padding, m.substr(m.size() - padding.size())) << "record cut short";
                    m.resize(m.size() - padding.size() - 1);
                }
                EXPECT_EQ(expected, found) << last;
            }
        }
    }
}

// The open file deleted or moved away while records go on: noticed within
// a second on the clock, or within check_every records when the clock does
// not move; the records then go to a new file.
TEST_F(LogFileTest, OpenFileGoneFromItsNameIsNoticed)
{
    for (const bool moved : {false, true}) {
        for (const bool by_clock : {true, false}) {
            SCOPED_TRACE(std::string(moved ? "moved away" : "deleted") +
                         (by_clock ? ", a second later" : ", by count"));
            StillClock still;
            test_support::TempDir here;
            TestInfo named("orders", "log", here.lib());
            Config c;
            c.active = true;
            LogFileLog lf(named);
            write_record(lf, record(c), 1, "first");
            const std::filesystem::path first = host(lf.state().name);
            std::error_code ec;
            if (moved) {
                std::filesystem::create_directory(here / "old");
                std::filesystem::rename(first, here / "old" / "moved.log", ec);
            } else {
                std::filesystem::remove(first, ec);
            }
            if (ec && windows_build()) {
                std::cout << "[  SKIPPED ] Windows keeps an open log file from being deleted or moved: " << ec.message()
                          << std::endl;
                continue;
            }
            ASSERT_FALSE(ec) << ec.message();
            unsigned rank = 2;
            if (by_clock)
                still.advance(SimpleTime::Duration::Second);
            else
                for (; rank <= 1000; ++rank) write_record(lf, record(c), rank, "unseen");
            write_record(lf, record(c), rank, "noticed");
            write_record(lf, record(c), rank + 1, "after");
            ASSERT_TRUE(std::filesystem::exists(host(lf.state().name))) << "still writing to the lost file";
            EXPECT_EQ((std::vector<std::string>{"noticed", "after"}), messages_in(host(lf.state().name)));
            EXPECT_EQ(2u, lf.state().records);
            if (moved) {
                EXPECT_EQ("first", messages_in(here / "old" / "moved.log").at(0));
            }
        }
    }
}

// Between two records of an inactive configuration the file is closed, and
// someone with write access to the folder puts something in its place: a
// link to another file, another file, or nothing. The next record never
// goes into what is there now; it starts a new file (for XML a new
// document) under a fresh name.
TEST_F(LogFileTest, ReopenTakesOnlyTheFileItMade)
{
    enum class Planted { link, other_file, nothing };
    for (const char* ext : {"log", "xml"}) {
        for (const Planted planted : {Planted::link, Planted::other_file, Planted::nothing}) {
            SCOPED_TRACE(std::string(ext) + (planted == Planted::link         ? " link"
                                             : planted == Planted::other_file ? " other file"
                                                                              : " deleted"));
            StillClock still;
            test_support::TempDir here;
            TestInfo named("orders", ext, here.lib());
            Config c; // inactive: closed after each record
            std::unique_ptr<LogFile> lf = log_file_of(ext, named);
            write_record(*lf, record(c), 1, "first");
            const std::set<std::string> made = files_in(here.path());
            ASSERT_EQ(1u, made.size());
            const std::filesystem::path file = here / *made.begin();
            const std::filesystem::path victim = here / "victim.txt";
            test_support::write_file(victim, "victim\n");
            std::filesystem::remove(file);
            if (planted == Planted::link) {
                std::error_code ec;
                std::filesystem::create_symlink(victim, file, ec);
                if (ec && windows_build()) {
                    std::cout << "[  SKIPPED ] this Windows does not let the test make a symbolic link: "
                              << ec.message() << std::endl;
                    continue;
                }
                ASSERT_FALSE(ec) << ec.message();
            } else if (planted == Planted::other_file) {
                test_support::write_file(file, "planted\n");
            }
            still.tick();
            write_record(*lf, record(c), 2, "second");
            lf.reset();

            EXPECT_EQ("victim\n", test_support::read_file(victim));
            if (planted == Planted::other_file) {
                EXPECT_EQ("planted\n", test_support::read_file(file));
            }
            std::set<std::string> now = files_in(here.path());
            now.erase("victim.txt");
            if (planted != Planted::nothing) now.erase(file.filename().string());
            ASSERT_EQ(1u, now.size());
            EXPECT_NE(file.filename().string(), *now.begin()) << "a fresh name";
            const std::string text = read_text(here / *now.begin());
            if (std::string(ext) == "log") {
                EXPECT_EQ((std::vector<std::string>{"second"}), messages_in(here / *now.begin()));
            } else {
                EXPECT_EQ(0u, text.find(xml_start)) << text;
                EXPECT_TRUE(xml_test::well_formed(text));
                EXPECT_EQ((std::vector<std::string>{"2 second"}), xml_records_in(text));
            }
        }
    }
}
