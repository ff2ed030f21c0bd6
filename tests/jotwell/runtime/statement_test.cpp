// Trace statements end to end: from Printf (and the statements scopes make)
// through the activity decision and the statement lock to the records in
// the log file.
#include "jotwell/runtime/logger_access.h"
#include "service_fakes.h"
#include "trace_fixture.h"

#include <jotwell/format_check.h>
#include <jotwell/jotwell.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <locale>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Jotwell;
using trace_test::ServiceTest;

namespace {

using trace_test::message_of;
using trace_test::time_re;

// Right-aligns a number in a field of `width` characters, as the record columns show process and
// thread ids; a value wider than `width` comes back whole, not cut. Example: right(42, 5) gives "
// 42".
std::string right(long value, int width)
{
    std::string s = std::to_string(value);
    // The comparison is made in int, so a text longer than `width` gets a pad of 0 rather than an
    // unsigned wrap of width - s.size().
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, ' ') + s;
}

// The process id in the five columns the text records give it, ready to splice into the expected
// regular expressions.
std::string pid5() { return right(Kitbase::Portable::Process().id(), 5); }
// The calling thread's id in four columns; only records stated by the thread running the test
// match it.
std::string tid4() { return right(Kitbase::Native::current_thread_id(), 4); }

// Keeps only each line's message column, so tests compare what was stated and not times, ranks or
// ids.
std::vector<std::string> messages_of(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(message_of(l));
    return out;
}

// Every test starts with a service opened with the fixture's defaults; tests that need another
// extension or directory call open_service again, which replaces it.
class StatementTest : public ServiceTest {
protected:
    StatementTest() { open_service(); }
};

} // namespace

// With the configuration untouched, only the Assert statement reaches the log: every lower level,
// Success, Warning and Error included, is filtered out.
TEST_F(StatementTest, DefaultConfigurationWritesOnlyAssertions)
{
    const struct {
        const Importance& importance;
        const char* name;
    } cases[] = {{XS, "XS"},           {S, "S"},         {M, "M"},          {L, "L"}, {XL, "XL"}, {Success, "Success"},
                 {Warning, "Warning"}, {Error, "Error"}, {Assert, "Assert"}};
    // Each statement states its own level's name, so the one line left tells which level passed.
    for (const auto& c : cases) Jotwell::Printf(c.importance)("%s", c.name);
    // An inactive statement never formats: this argument would crash it.
    Jotwell::Printf{Jotwell::XS}("%s", reinterpret_cast<const char*>(1));

    // The XS statement with the bad pointer left no record and did not crash, which shows that
    // formatting comes after the activity decision.
    EXPECT_EQ(std::vector<std::string>{"Assert"}, messages_of(log_lines()));
}

// Five records under two display masks, each whole line checked by a regular expression.
TEST_F(StatementTest, TextRecordsShowTheStatementAndItsThread)
{
    // importance = '<<' lets every level through, M included.
    ASSERT_TRUE(Admin::config("active = true; importance = '<<';"));
    Jotwell::Printf{Jotwell::M}("connected to %s", "database");
    Jotwell::Printf(JOTWELL_HERE(Jotwell::Warning))("disk %d%% full", 91);
    // The new mask affects only later statements: the first two records show no rank, the later
    // ones do, and debug_mask puts a source line before the record that carries JOTWELL_HERE.
    ASSERT_TRUE(Admin::config("display_mask = debug_mask | rank_mask;"));
    // Taken from __LINE__ so the expected source line follows the statement if lines move; the
    // statement must stay on the very next line.
    const int error_line = __LINE__ + 1;
    Jotwell::Printf(JOTWELL_HERE(Jotwell::Error))("ledger unreachable");
    {
        // A statement made while an exception propagates is marked.
        struct StatesWhileUnwinding {
            // Runs while `throw 1` unwinds the try block, so its record carries X in the exception
            // column of the last expected line.
            ~StatesWhileUnwinding() { Jotwell::Printf{Jotwell::XL}("unwinding"); }
        };
        try {
            StatesWhileUnwinding s;
            throw 1;
        } catch (int) {
        }
    }

    const std::vector<std::string> lines = log_lines();
    // Pid and tid columns with the escaped pipe between them.
    const std::string ids = pid5() + "\\|" + tid4();
    // Ranks are counted even when not shown: the Error statement is the third, so its source line
    // says message 3 and its record 003, and the unwinding one 004. Importance shows as '==' for
    // M, '>=' for Warning and '>>' for Error and XL, with severity W or E.
    const std::vector<std::string> expected = {
        "^" + time_re + "\\|==\\| \\| \\|" + ids + "\\| \\|{15}connected to database$",
        "^" + time_re + "\\|>=\\|W\\| \\|" + ids + "\\| \\|{15}disk 91% full$",
        "^.*statement_test\\.cpp:" + std::to_string(error_line) + ": this is Jotwell message 3$",
        "^" + time_re + "003\\|>>\\|E\\| \\|" + ids + "\\| \\|{15}ledger unreachable$",
        "^" + time_re + "004\\|>>\\| \\|X\\|" + ids + "\\| \\|{15}unwinding$",
    };
    // Counts first, so that a missing or extra record fails before the loop indexes `expected` by
    // position.
    ASSERT_EQ(expected.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i] << "\n  vs " << expected[i];
}

// Workflow columns are padded to their configured widths and right-aligned; a statement outside
// any context leaves them blank at the same widths.
TEST_F(StatementTest, TextRecordsShowTheThreadsWorkflowInTheirWidths)
{
    ASSERT_TRUE(
        Admin::config("active = true;"
                      "display_mask = rank_mask | steps_mask | workflow_mask | actors_mask;"
                      "major_steps_display_width = 3; minor_steps_display_width = 3;"
                      "workflow_names_display_width = 10; workflow_ids_display_width = 6;"
                      "actors_display_width = 8; consultant = \"bob\";"));
    {
        // The context exists only for this block; fill_billing_context gives it the values the
        // first expected line shows.
        Context::WithContext scope;
        Context::Data& d = *scope.data();
        test_support::fill_billing_context(d);
        Jotwell::Printf{Jotwell::Warning}("posting invoice %d", 42);
    }
    // Outside the context the workflow columns are empty, but the consultant "bob" still shows, as
    // it comes from the configuration.
    Jotwell::Printf{Jotwell::Warning}("no context");

    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(2u, lines.size());
    const std::string ids = "\\| \\|" + pid5() + "\\|" + tid4() + "\\| \\|";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("^" + time_re + "001\\|>=\\|W" + ids +
                                                      "  2\\| 14\\|  1\\|  3\\|   Billing\\|  B-17\\|   Invoice\\|"
                                                      "    42\\|    Ledger\\|     7\\|   alice\\|    core\\|"
                                                      "        \\|     bob\\|posting invoice 42$")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("^" + time_re + "002\\|>=\\|W" + ids +
                                                      "   \\|   \\|   \\|   \\|          \\|      \\|          \\|"
                                                      "      \\|          \\|      \\|        \\|        \\|"
                                                      "        \\|     bob\\|no context$")))
        << lines[1];
}

// In XML each record is a Msg element with one attribute per line, its text escaped, a Source
// child for a located statement, and the document closed by </Jotwell>.
TEST_F(StatementTest, XmlRecordsAreMsgElementsOfOneDocument)
{
    open_service("svc", "xml");
    Admin::active(true);
    Jotwell::Printf{Jotwell::M}("connected to database");
    Jotwell::Printf(JOTWELL_HERE(Jotwell::Error))("a < b & \"c\"");
    // Closing writes the document's end; the file is read only after it.
    close_service();

    const std::vector<std::string> lines = log_lines("xml");
    ASSERT_GE(lines.size(), 2u);
    const std::string text = test_support::read_text(logs("xml")[0]);
    const std::string pid = std::to_string(Kitbase::Portable::Process().id());
    const std::string tid = std::to_string(Kitbase::Native::current_thread_id());
    // '<' and '&' in the text become &lt; and &amp; while its quotes stay; the '>>' importance
    // becomes &gt;&gt;; only the Error record has a Sev attribute and a Source element.
    const std::string msg = "<Msg\nRank=\"1\"\nTime=\"" + time_re + "\"\nPid=\"" + pid + "\"\nTid=\"" + tid +
                            "\"\nImp=\"==\">\nconnected to database\n</Msg>\n<Msg\nRank=\"2\"\nTime=\"" + time_re +
                            "\"\nPid=\"" + pid + "\"\nTid=\"" + tid +
                            "\"\nImp=\"&gt;&gt;\"\nSev=\"E\">\na &lt; b &amp; \"c\"\n<Source\nFile=\"[^\"]*"
                            "statement_test\\.cpp\"\nLine=\"[0-9]+\"/>\n</Msg>\n</Jotwell>\n$";
    // Lines joined back with newlines, so one regular expression spans both records.
    std::string normalised;
    for (const std::string& l : lines) normalised += l + "\n";
    EXPECT_TRUE(std::regex_search(normalised, std::regex(msg))) << normalised;
    // The XML declaration and the opening of the root element come first in the file, at offset 0.
    EXPECT_EQ(0u, normalised.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Jotwell\n")) << normalised;
}

// For both formats, a statement made by a thread whose own record is still open is dropped, and
// the open record is marked instead.
TEST_F(StatementTest, NestedStatementIsDroppedAndMarksTheOuterRecord)
{
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        open_service("svc", ext);
        ASSERT_TRUE(Admin::config("active = true; display_mask = rank_mask;"));
        {
            // start opens a record and keeps the statement lock until `outer` is destroyed at the
            // end of the block.
            const std::unique_ptr<Logger> outer = LoggerAccess::start(M, Logger::Plain);
            ASSERT_NE(nullptr, outer->stream());
            *outer->stream() << "outer";
            // The same thread states while its record is open: a statement,
            // and a name getter, which takes the statement lock too.
            Jotwell::Printf{Jotwell::XL}("inner");
            // The getter must still answer while this same thread holds the lock, not hang.
            EXPECT_EQ("svc", Admin::name());
        }
        Jotwell::Printf{Jotwell::M}("after");
        close_service();

        const std::string text = test_support::read_text(logs(ext)[0]);
        EXPECT_EQ(std::string::npos, text.find("inner"));
        if (std::string(ext) == "log") {
            const std::vector<std::string> lines = test_support::lines_of(text);
            // The outer record, the notice line after it, and the next record.
            ASSERT_EQ(3u, lines.size()) << text;
            EXPECT_EQ("outer", message_of(lines[0]));
            EXPECT_EQ("### Jotwell: Incorrect usage: NestedTrace Lost ###", lines[1]);
            // The dropped statement used no rank.
            EXPECT_EQ("002", lines[2].substr(23, 3));
            EXPECT_EQ("after", message_of(lines[2]));
        } else {
            EXPECT_NE(std::string::npos, text.find("outer\n<!--Lost Nested Trace-->\n</Msg>")) << text;
            EXPECT_NE(std::string::npos, text.find("Rank=\"2\"")) << text;
            // The marker comment holds the document's only '!', so a second '!' would mean another
            // record was marked too.
            EXPECT_EQ(1u, std::count(text.begin(), text.end(), '!')) << "only the outer record is marked";
        }
    }
}

// A program whose std::cout states a statement of its own when written
// to: on the screen that happens while the record is handed out.
TEST_F(StatementTest, StatementNestedInsideAScreenRecordMarksIt)
{
    // Traces from inside the writes to std::cout; `inside` stops the buffer from tracing again
    // while its own trace is under way.
    struct TracingBuf : std::stringbuf {
        bool inside = false;
        void trace()
        {
            if (inside) return;
            inside = true;
            Jotwell::Printf{Jotwell::XL}("inner");
            inside = false;
        }
        // Both xsputn and overflow are overridden, as a stream writes either through bulk puts or
        // one character at a time.
        std::streamsize xsputn(const char* s, std::streamsize n) override
        {
            trace();
            return std::stringbuf::xsputn(s, n);
        }
        int_type overflow(int_type c) override
        {
            trace();
            return std::stringbuf::overflow(c);
        }
    };
    // TO_SCREEN set to 1 sends the records to std::cout, which the buffer captures.
    test_support::Flags screen(test_support::Flags::Values{{"TO_SCREEN", "1"}});
    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        open_service("svc", ext);
        ASSERT_TRUE(Admin::config("active = true; display_mask = rank_mask;"));
        TracingBuf buf;
        std::streambuf* old = std::cout.rdbuf(&buf);
        Jotwell::Printf{Jotwell::M}("outer");
        close_service();
        // The old buffer comes back only after close_service, so text written at closing, such as
        // the XML document's end, lands in `buf` too.
        std::cout.rdbuf(old);

        const std::string text = buf.str();
        EXPECT_EQ(std::string::npos, text.find("inner")) << text;
        if (std::string(ext) == "log") {
            const std::vector<std::string> lines = test_support::lines_of(text);
            ASSERT_EQ(2u, lines.size()) << text;
            EXPECT_EQ("outer", message_of(lines[0]));
            EXPECT_EQ("### Jotwell: Incorrect usage: NestedTrace Lost ###", lines[1]);
        } else {
            const std::size_t outer = text.find("outer\n");
            const std::size_t notice = text.find("<!--Lost Nested Trace-->\n");
            ASSERT_NE(std::string::npos, outer) << text;
            ASSERT_NE(std::string::npos, notice) << text;
            // The notice follows the outer record's text and, in XML, comes before the end of the
            // document.
            EXPECT_LT(outer, notice) << text;
            EXPECT_LT(notice, text.find("</Jotwell>")) << text;
        }
    }
}

// A Close-tagged statement is written even when the activity function refuses everything and its
// level is under the threshold; Plain and Open statements in the same case are not.
TEST_F(StatementTest, CloseStatementsAreNeverFiltered)
{
    struct RefuseAll : Admin::IsActive {
        bool operator()(const Importance&, Logger::Tag, const Config&, Context::Data*) const override { return false; }
    };
    Admin::active(true);
    // XL as the threshold puts XS below it, and RefuseAll refuses every statement, Assert
    // included.
    Admin::importance(XL);
    Admin::is_active(std::unique_ptr<const Admin::IsActive>(new RefuseAll));
    Jotwell::Printf{Jotwell::Assert}("refused");
    for (Logger::Tag tag : {Logger::Plain, Logger::Open, Logger::Close}) {
        const std::unique_ptr<Logger> statement = LoggerAccess::start(XS, tag);
        // A refused statement has a null stream, hence the check.
        if (statement->stream()) *statement->stream() << "tag " << tag;
    }
    // Only the Close statement wrote; its tag prints as 2, and "refused" is absent.
    EXPECT_EQ(std::vector<std::string>{"tag 2"}, messages_of(log_lines()));
}

// A statement ends once: reset ends it on the spot, transfer moves it to a new Logger, and neither
// writes a second record.
TEST_F(StatementTest, StatementEndsOnceWhetherResetOrTransferred)
{
    Admin::active(true);
    {
        const std::unique_ptr<Logger> first = LoggerAccess::start(M, Logger::Plain);
        *first->stream() << "reset";
        // After reset, logos and stream are null; a second reset writes nothing more.
        LoggerAccess::reset(*first);
        EXPECT_EQ(nullptr, first->logos());
        EXPECT_EQ(nullptr, first->stream());
        LoggerAccess::reset(*first); // and again: nothing more
    }
    {
        const std::unique_ptr<Logger> from = LoggerAccess::start(M, Logger::Plain);
        // `from` gives up the record; `to` owns it and writes it when destroyed at the end of the
        // block.
        const std::unique_ptr<Logger> to = LoggerAccess::transfer(*from);
        EXPECT_EQ(nullptr, from->logos());
        EXPECT_EQ(nullptr, from->stream());
        ASSERT_NE(nullptr, to->stream());
        *to->stream() << "transferred";
    }
    Jotwell::Printf{Jotwell::M}("last");
    const std::vector<std::string> lines = log_lines();
    // The order shows "reset" written at the reset and "transferred" at the end of its block, both
    // before "last".
    EXPECT_EQ((std::vector<std::string>{"reset", "transferred", "last"}), messages_of(lines));
}

// A record keeps 1023 characters of text at most: longer text is cut, the record is still written.
TEST_F(StatementTest, LongTextIsCutAtTheBufferNotLost)
{
    Admin::active(true);
    const std::string long_text(5000, 'x');
    Jotwell::Printf{Jotwell::M}("%s", long_text.c_str());
    // 1022 'a's, '|' and "bc" make 1025 characters; the cut at 1023 keeps the a's and the '|'.
    Jotwell::Printf{Jotwell::M}("%s|%s", std::string(1022, 'a').c_str(), "bc"); // 1025 characters
    const char* none = nullptr;
    // A null format states nothing, even at Assert, so four records are left and not five.
    Jotwell::Printf{Jotwell::Assert}(none);
    // Empty text still makes a record, with an empty message.
    Jotwell::Printf{Jotwell::M}("%s", "");
    Jotwell::Printf{Jotwell::M}("after");

    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(4u, lines.size()) << "a null format states nothing";
    EXPECT_EQ(std::string(1023, 'x'), message_of(lines[0]));
    EXPECT_EQ(std::string(1022, 'a') + "|", message_of(lines[1]));
    EXPECT_EQ("", message_of(lines[2]));
    EXPECT_EQ("after", message_of(lines[3]));
}

// A program that traces between a failing call and its look at the error
// finds its own error codes (errno, and Windows' last error), whatever
// the library met on the way: a configuration file that is missing, a log
// directory that cannot be written, for a statement and for a scope's
// records.
TEST_F(StatementTest, StatementsKeepTheProgramsErrorCodes)
{
    namespace Os = Kitbase::Native::Os;
    // The last-error code is Windows' only: elsewhere it reads back as 0.
    const Os::ErrorCodes asked{EDOM, 0x1234};
    // A log directory that does not exist, so opening the log file fails on the way.
    const std::string missing = test_support::library_path(dir.path() / "no such folder");
    const struct {
        const char* name;
        bool config_missing;
        bool scope;
    } cases[] = {
        {"statement, configuration file missing", true, false},
        {"statement, log directory missing", false, false},
        {"scope, log directory missing", false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.config_missing)
            open_service("svc", "log", std::string(), test_support::library_path(dir.path() / "missing.ini"), true);
        else
            open_service("svc", "log", missing);
        ASSERT_TRUE(Admin::config("active = true;"));
        Admin::pullable(k.config_missing);
        // errno is set to EDOM and the last error to 0x1234 just before the statement; the checks
        // compare with what error_codes reads back, as the second one reads 0 off Windows.
        Os::set_error_codes(asked);
        const Os::ErrorCodes program = Os::error_codes();
        ASSERT_EQ(EDOM, program.c_library);
        if (k.scope) {
            // The scope writes its Open record when built, so the codes read just after it show
            // whether that record kept them.
            Context::WorkflowScope root(Context::Root(Context::SubFields("kept"), Context::SubFields("1")));
            const Os::ErrorCodes inside = Os::error_codes();
            EXPECT_EQ(program.c_library, inside.c_library) << "after the Open record";
            EXPECT_EQ(program.other, inside.other) << "after the Open record";
        } else {
            Jotwell::Printf{Jotwell::M}("kept");
        }
        // Read after the statement, or after the scope's end and its Close record.
        const Os::ErrorCodes after = Os::error_codes();
        EXPECT_EQ(program.c_library, after.c_library);
        EXPECT_EQ(program.other, after.other);
    }
}

TEST_F(StatementTest, TextEndsAtItsFirstNul)
{
    // A %c of 0 puts a NUL inside the formatted text; the record keeps what
    // comes before it, formatted here or by the C library.
    Admin::active(true);
    // "a%cb %d" formats as "a", NUL, "b 7", and the record keeps "a".
    Jotwell::Printf{Jotwell::M}("a%cb %d", 0, 7);
    // The NUL comes before the padding and "|x", so the message is empty.
    Jotwell::Printf{Jotwell::M}("%-3c|%s", 0, "x");
    // "c%c%.1f" keeps "c"; the float is cut off with the rest.
    Jotwell::Printf{Jotwell::M}("c%c%.1f", 0, 2.5);
    Jotwell::Printf{Jotwell::M}("after");

    const std::vector<std::string> lines = log_lines();
    EXPECT_EQ((std::vector<std::string>{"a", "", "c", "after"}), messages_of(lines));
}

// With src_line_mask, each statement writes a source line then its record, so 4 threads of 300
// statements give 2400 lines.
TEST_F(StatementTest, ThreadsWriteWholeRecordsWithConsecutiveRanks)
{
    ASSERT_TRUE(Admin::config("active = true; display_mask = src_line_mask;"));
    const int threads = 4, each = 300;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < each; ++i) Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("thread %d record %d", t, i);
        });
    for (std::thread& th : pool) th.join();

    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(2u * threads * each, lines.size());
    const std::regex source("^.*:[0-9]+: this is Jotwell message ([0-9]+)$");
    const std::regex record("^" + time_re + "\\|==\\| \\| \\|" + pid5() +
                            "\\| *([0-9]+)\\| \\|{15}thread ([0-9]) record ([0-9]+)$");
    std::vector<int> next(threads, 0);
    // Steps by two, pairing each source line with its record: ranks must run 1, 2, 3 across all
    // threads, and each thread's own record numbers must rise by one.
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        std::smatch s, r;
        ASSERT_TRUE(std::regex_match(lines[i], s, source)) << lines[i];
        EXPECT_EQ(i / 2 + 1, std::stoul(s[1])) << "ranks are consecutive";
        ASSERT_TRUE(std::regex_match(lines[i + 1], r, record)) << lines[i + 1];
        const int t = std::stoi(r[2]);
        EXPECT_EQ(next[t]++, std::stoi(r[3])) << "a thread's records stay in its order";
    }
    for (int t = 0; t < threads; ++t) EXPECT_EQ(each, next[t]);
}

// The clock moves only when advanced; one millisecond per record gives each file a different time
// for its name. Of seven records only the last two files are left: records 5 and 6, then 7.
TEST_F(StatementTest, RotationWithoutKeepLeavesTwoFiles)
{
    trace_test::StoppedClock clock;
    open_service();
    Admin::active(true);
    Admin::size(2); // the configuration language would not go below 100
    for (int i = 1; i <= 7; ++i) {
        Jotwell::Printf{Jotwell::M}("record %d", i);
        clock.advance(SimpleTime::Duration::Millisecond);
    }
    const std::vector<std::filesystem::path> files = logs();
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ((std::vector<std::string>{"record 5", "record 6"}), messages_of(test_support::read_lines(files[0])));
    EXPECT_EQ((std::vector<std::string>{"record 7"}), messages_of(test_support::read_lines(files[1])));
}

// A program may make a locale global that groups digits ("1,234"), as
// std::locale::global(std::locale("")) does for many users. The log files'
// names, an XML document's head, the records, the echo lines and a printed
// configuration keep digits alone: readers and the language parse them.
TEST_F(StatementTest, TheProgramsLocaleLeavesNamesHeadsAndEchoLinesAlone)
{
    // Puts a ',' every three digits, so a stream using it prints 1234 as "1,234".
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes the facet it is given and owns it from then on.
    const std::locale grouping(std::locale::classic(), new Grouping);
    struct GlobalLocale {
        // Makes the grouping locale global and puts the previous one back on destruction, also
        // when an assertion leaves the test early.
        explicit GlobalLocale(const std::locale& l) : before(std::locale::global(l)) {}
        ~GlobalLocale() { std::locale::global(before); }
        std::locale before;
    } global(grouping);
    // Matches any grouped number.
    const std::regex grouped("[0-9],[0-9]{3}");

    for (const char* ext : {"log", "xml"}) {
        SCOPED_TRACE(ext);
        open_service("svc", ext);
        ASSERT_TRUE(Admin::config("active = true; display_mask = all_mask;"));
        std::string echoed;
        {
            test_support::EchoOn echo;
            test_support::CaptureStreams capture;
            // 1234 is the value that would show as "1,234".
            Jotwell::Printf(JOTWELL_HERE(Jotwell::M))("record %d", 1234);
            echoed = capture.out();
        }
        close_service();
        EXPECT_FALSE(std::regex_search(echoed, grouped)) << echoed;
        const std::vector<std::filesystem::path> files = logs(ext);
        ASSERT_EQ(1u, files.size());
        const std::string name = files[0].filename().string();
        // Every number in the file's name must be a plain run of digits.
        EXPECT_TRUE(std::regex_match(name, std::regex(".*_[0-9]+_[0-9]{4}(_[0-9]{2}){5}_[0-9]{3}_trace\\.[a-z]+")))
            << name;
        const std::string text = test_support::read_file(files[0]);
        EXPECT_FALSE(std::regex_search(text, grouped)) << text;
        EXPECT_NE(std::string::npos, text.find("record 1234")) << text;
    }

    Config c;
    c.size = 100000;
    std::ostringstream printed;
    // The stream gets its own grouping locale: print must still write 100000 plainly, and must
    // leave that locale in place.
    printed.imbue(grouping);
    c.print(printed);
    EXPECT_NE(std::string::npos, printed.str().find("100000;")) << printed.str();
    EXPECT_TRUE(std::has_facet<Grouping>(printed.getloc())) << "the stream keeps its own locale";
    Config back;
    std::istringstream in(printed.str());
    // The printed configuration must parse back to the same size.
    EXPECT_TRUE(back.parse(in, "svc", ".", "svc_trace.ini"));
    EXPECT_EQ(100000u, back.size);
}

// Echo lines report a statement's path: the numbers taken from each line's `line N` part must
// match this list exactly, and a change in the library's code moves them.
TEST_F(StatementTest, EchoLinesFollowTheStatementsRoad)
{
    Admin::active(true);
    Admin::importance(M);
    std::string out;
    {
        test_support::EchoOn echo;
        test_support::CaptureStreams capture;
        Jotwell::Printf{Jotwell::S}("refused");
        Jotwell::Printf{Jotwell::M}("written");
        out = capture.out();
    }
    std::vector<int> numbers;
    // Each echo line has this fixed head; any other line written to standard output fails the
    // match.
    const std::regex head("^\"\\.\\./src/\\.\\\\Jotwell\", line ([0-9]+): \\(Thr-[0-9]+\\): (.*)$");
    for (const std::string& line : test_support::lines_of(out)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, head)) << line;
        numbers.push_back(std::stoi(m[1]));
    }
    const std::vector<int> expected = {
        2246, 2297, 2304, 1371, 1394, // refused: no context, default service, nil
        2246, 2297, 2304, 1371, 1389, // active
        1549, 1458,                   // the first record opens the file
    };
    EXPECT_EQ(expected, numbers) << out;
}

namespace {

// An unscoped enumeration, which the check accepts for %d.
enum Colour { red };

} // namespace

// The argument check clang makes of a statement's template: it speaks of
// clear mismatches, and keeps quiet where the format is right or where it
// does not follow the format.
TEST(FormatCheck, TellsClearMismatchesOnly)
{
    using Detail::format_mismatch;
    // An array of char, accepted for %s like a pointer.
    char text[4] = "abc";
    // Each case states its argument types as template arguments; the checks are made when the
    // table is built.
    const struct {
        const char* name;
        bool expected;
        bool mismatch;
    } cases[] = {
        {"text, int, unsigned, small", false,
         format_mismatch<const char*, int, unsigned, unsigned char, char>("%s %d %u %x %c")},
        {"length modifiers", false,
         format_mismatch<long, unsigned long, long long, std::size_t, std::ptrdiff_t, std::intmax_t>(
             "%ld %lu %lld %zu %td %jd")},
        {"floating point", false, format_mismatch<float, double, double, long double>("%f %e %.3g %Lf")},
        {"starred width and precision", false, format_mismatch<int, const char*, int, int>("%.*s %*d")},
        {"pointers", false, format_mismatch<void*, int*, std::nullptr_t, int*>("%p %p %p %n")},
        {"an array and a null text", false, format_mismatch<decltype(text), std::nullptr_t>("%s %s")},
        {"enumeration, bool, short", false, format_mismatch<Colour, bool, short>("%d %d %hd")},
        {"wide text", false, format_mismatch<const wchar_t*>("%ls")},
        {"no argument taken", false, format_mismatch<>("100%% %m")},
        {"positional arguments are not followed", false, format_mismatch<int, double>("%2$d %1$d")},
        {"Microsoft's lengths are not followed", false, format_mismatch<long long>("%I64d")},
        {"a number for a text", true, format_mismatch<int>("%s")},
        {"a text for a number", true, format_mismatch<const char*>("%d")},
        {"a character for a text", true, format_mismatch<char>("%s")},
        {"a text for a character", true, format_mismatch<const char*>("%c")},
        {"too wide for %d", true, format_mismatch<long long>("%d")},
        {"too narrow for %lld", true, format_mismatch<int>("%lld")},
        {"an integer for %f", true, format_mismatch<int>("%f")},
        {"a double for %d", true, format_mismatch<double>("%d")},
        {"a double for %Lf", true, format_mismatch<double>("%Lf")},
        {"a number for %p", true, format_mismatch<int>("%p")},
        {"a wide text for %s", true, format_mismatch<const wchar_t*>("%s")},
        {"a text for %ls", true, format_mismatch<const char*>("%ls")},
        {"a wide width", true, format_mismatch<long long, int>("%*d")},
        {"too few", true, format_mismatch<int>("%d %d")},
        {"too many", true, format_mismatch<int, int>("%d")},
        {"one with none taken", true, format_mismatch<int>("plain")},
    };
    // expected is false for formats that must pass quietly, true for clear mismatches.
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.mismatch) << c.name;
}
