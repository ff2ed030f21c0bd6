// What every log format promises, held to each by one typed suite: each
// record starts from a clean stream; a missing folder, refused opens, a
// full disk, torn writes and files planted in a file's place lose only the
// records they touch and leave every file whole; rotation ends each file
// whole; the nested-statement notice follows its own record only; and the
// records read back through jotwell-log's reader as they were written.
// A format is a row of FormatConformance's types: its log file class and
// how its files are read here.
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"
#include "log_test_support.h"
#include "xmllint.h"

#if defined(JOTWELL_HAVE_LOG_READER)
#include "reader_test_support.h"
#endif

#include <jotwell/context.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <regex>
#include <set>

using namespace Jotwell;
using namespace log_test;
namespace Os = Kitbase::Native::Os;

namespace {

std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// What each format is called and shows, beside how its text is read.
struct FormatFacts {
    const char* name; // the typed tests' suffix
    const char* ext;
    bool document;      // a file is one document, with a start and an end
    const char* notice; // after a record whose statement lost a nested one
    // How a record shows a major tick of 255 with the mask of that column
    // alone and a width of 4.
    const char* major_tick_255;
};

// The text log: one record line of 21 bars after the time per record
// (the messages here are one line each), and the notice line.
struct TextFormat {
    using File = LogFileLog;
    static constexpr FormatFacts facts{"Text", "log", false, "### Jotwell: Incorrect usage: NestedTrace Lost ###",
                                       "| | 255|"};

    static bool record_line(const std::string& line)
    {
        static const std::regex record("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[0-9]*\\|.*");
        return std::regex_match(line, record) && std::count(line.begin(), line.end(), '|') == 21;
    }

    static std::vector<std::string> messages(const std::string& text)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines_of(text))
            if (record_line(line)) out.push_back(line.substr(line.rfind('|') + 1));
        return out;
    }

    static ::testing::AssertionResult whole(const std::string& text)
    {
        if (!text.empty() && text.back() != '\n') return ::testing::AssertionFailure() << "ends inside a line";
        for (const std::string& line : lines_of(text))
            if (line != facts.notice && !record_line(line))
                return ::testing::AssertionFailure() << "not a whole record line: " << line;
        return ::testing::AssertionSuccess();
    }
};

// The XML log: one document per file, a Msg element per record whose
// message is the line after a line that ends a tag.
struct XmlFormat {
    using File = LogFileXml;
    static constexpr FormatFacts facts{"Xml", "xml", true, "<!--Lost Nested Trace-->", "<Tick\nMajor=\"255\"\n"};
    static constexpr const char* start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Jotwell\nLogFile=\"";

    static std::vector<std::string> messages(const std::string& text)
    {
        const std::vector<std::string> lines = lines_of(text);
        std::vector<std::string> out;
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (!lines[i - 1].empty() && lines[i - 1].back() == '>' && (lines[i].empty() || lines[i][0] != '<'))
                out.push_back(lines[i]);
        return out;
    }

    static ::testing::AssertionResult whole(const std::string& text)
    {
        if (text.find(start) != 0) return ::testing::AssertionFailure() << "no document start:\n" << text;
        if (count_of(text, "<?xml") != 1) return ::testing::AssertionFailure() << "documents run together:\n" << text;
        const std::string end = "</Jotwell>\n";
        if (text.size() < end.size() || text.compare(text.size() - end.size(), end.size(), end) != 0)
            return ::testing::AssertionFailure() << "no document end:\n" << text;
        if (count_of(text, "<Msg\n") != count_of(text, "</Msg>\n"))
            return ::testing::AssertionFailure() << "a record cut short:\n" << text;
        return ::testing::AssertionSuccess();
    }
};

struct FormatNames {
    template <class F>
    static std::string GetName(int)
    {
        return F::facts.name;
    }
};

template <class Format>
class FormatConformance : public ::testing::Test {
protected:
    using File = typename Format::File;

    Logger record(const Config& c) const { return LoggerAccess::make_value(m, Logger::Plain, c, nullptr); }
    static Config active(bool on = true)
    {
        Config c;
        c.active = on;
        return c;
    }
    TestInfo names_in(const std::filesystem::path& folder) const
    {
        return TestInfo("orders", Format::facts.ext, test_support::library_path(folder));
    }

    // A finished file: whole for its format, and for a document
    // well-formed; the messages of its records.
    std::vector<std::string> whole_file(const std::filesystem::path& file) const
    {
        const std::string text = read_text(file);
        EXPECT_TRUE(Format::whole(text)) << file;
        if constexpr (Format::facts.document) xml_test::expect_well_formed(text, file.string());
        return Format::messages(text);
    }
    // The file the output name stands for names itself, where the format
    // says what file it is in.
    void names_itself(const std::string& name) const
    {
        if constexpr (Format::facts.document) {
            const std::string text = read_library_file(name);
            EXPECT_EQ(0u, text.find(std::string(XmlFormat::start) + name + "\"\n")) << text;
        }
    }

    test_support::TempDir dir;
    TestInfo info{"orders", Format::facts.ext, dir.lib()};
    const Importance m = {2, 0, nullptr, 0};
};

using Formats = ::testing::Types<TextFormat, XmlFormat>;
TYPED_TEST_SUITE(FormatConformance, Formats, FormatNames);

} // namespace

// A message's writer may leave its stream in any state, an exception mask
// included: the record still ends, the next one starts clean, and the
// columns written before a message show as the format shows them.
TYPED_TEST(FormatConformance, EachRecordStartsFromACleanStreamState)
{
    Config c;
    c.display_mask = major_tick_mask;
    c.major_steps_display_width = 4;
    Context::WithContext scope;
    scope.data()->major_tick = 255;
    const Logger l = LoggerAccess::make_value(this->m, Logger::Plain, c, scope.data());
    std::string name;
    {
        typename TestFixture::File lf(this->info);
        std::ostream* s = lf.begin_message(l, 1);
        ASSERT_NE(nullptr, s);
        s->exceptions(std::ios_base::badbit | std::ios_base::failbit);
        *s << std::hex << std::uppercase << std::left << std::setfill('*') << std::showpos << 255;
        lf.end_message(l, 1);
        s = lf.begin_message(l, 2);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(std::ios_base::goodbit, s->exceptions());
        *s << 255 << ' ' << 1.0 / 3;
        lf.end_message(l, 2);
        name = lf.state().name;
    }
    EXPECT_EQ((std::vector<std::string>{"FF", "255 0.333333"}), this->whole_file(host(name)));
    EXPECT_EQ(2u, count_of(read_library_file(name), TypeParam::facts.major_tick_255)) << read_library_file(name);
}

// A record stated while the log folder is missing is lost; every record
// tries again, and once the folder exists the file appears, whole.
TYPED_TEST(FormatConformance, MissingFolderLosesOnlyWhatCannotBeWritten)
{
    const std::filesystem::path later = this->dir / "later";
    TestInfo named = this->names_in(later);
    std::string name;
    {
        typename TestFixture::File lf(named);
        const Logger l = this->record(this->active());
        std::ostream* s = lf.begin_message(l, 1);
        ASSERT_NE(nullptr, s);
        *s << "lost";
        lf.end_message(l, 1);
        EXPECT_FALSE(lf.state().open);
        std::filesystem::create_directory(later);
        write_record(lf, l, 2, "kept");
        EXPECT_TRUE(lf.state().open);
        name = lf.state().name;
        EXPECT_EQ(1u, lf.lost_records());
    }
    EXPECT_EQ(1u, files_in(later).size());
    EXPECT_EQ((std::vector<std::string>{"kept"}), this->whole_file(host(name)));
    this->names_itself(name);
}

TYPED_TEST(FormatConformance, FolderNeverMadeLeavesNothing)
{
    TestInfo nowhere = this->names_in(this->dir / "missing");
    {
        typename TestFixture::File lf(nowhere);
        for (const bool on : {true, false}) write_record(lf, this->record(this->active(on)), 1, "lost");
        EXPECT_FALSE(lf.state().open);
    }
    EXPECT_TRUE(files_in(this->dir.path()).empty());
}

// While the folder was missing, another file took the name: the log file
// moves on to the next name and leaves the other file alone.
TYPED_TEST(FormatConformance, NameTakenWhileTheFolderWasMissing)
{
    const std::filesystem::path later = this->dir / "later";
    TestInfo named = this->names_in(later);
    StillClock still;
    std::string first, name;
    {
        typename TestFixture::File lf(named);
        write_record(lf, this->record(this->active()), 1, "lost");
        first = lf.state().name;
        std::filesystem::create_directory(later);
        test_support::write_file(host(first), "another's\n");
        write_record(lf, this->record(this->active()), 2, "kept");
        name = lf.state().name;
    }
    EXPECT_NE(first, name);
    EXPECT_EQ("another's\n", read_library_file(first));
    EXPECT_EQ((std::vector<std::string>{"kept"}), this->whole_file(host(name)));
    this->names_itself(name);
}

// Faults acted out by the native layer: a refused open and a full disk
// lose the records written while they last and nothing else, never throw,
// and the records after them are whole in the one file.
TYPED_TEST(FormatConformance, FileSystemFaultsLoseOnlyTheirOwnRecords)
{
    for (const Os::FileFault fault : {Os::FileFault::open_refused, Os::FileFault::disk_full}) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(fault == Os::FileFault::disk_full ? "disk full" : "open refused") +
                         (on ? ", active" : ", inactive"));
            test_support::TempDir here;
            TestInfo named = this->names_in(here.path());
            const Config c = this->active(on);
            {
                typename TestFixture::File lf(named);
                FileFault faulty(fault);
                for (unsigned rank = 1; rank <= 2; ++rank)
                    write_record(lf, this->record(c), rank, "lost " + std::to_string(rank));
                faulty.clear();
                for (unsigned rank = 3; rank <= 4; ++rank)
                    write_record(lf, this->record(c), rank, "kept " + std::to_string(rank));
                EXPECT_EQ(2u, lf.lost_records());
            }
            const std::set<std::string> files = files_in(here.path());
            ASSERT_EQ(1u, files.size());
            EXPECT_EQ((std::vector<std::string>{"kept 3", "kept 4"}), this->whole_file(here / *files.begin()));
        }
    }
}

// A write that puts only part of a record in the file and then fails (a
// disk that fills up under it) leaves nothing of that record: the file is
// cut back to where the record began, and the records after it are whole.
// Where the part cannot be cut off, the file is left as it is and the
// records go on in a new file. Either way the lost records are counted.
TYPED_TEST(FormatConformance, PartlyWrittenRecordLeavesNoFragment)
{
    for (const Os::FileFault fault : {Os::FileFault::short_write, Os::FileFault::short_write_stuck}) {
        for (const bool on : {true, false}) {
            const bool stuck = fault == Os::FileFault::short_write_stuck;
            SCOPED_TRACE(std::string(stuck ? "cut-back fails" : "cut back") + (on ? ", active" : ", inactive"));
            StillClock still;
            test_support::TempDir here;
            TestInfo named = this->names_in(here.path());
            const Config c = this->active(on);
            const std::string padding(300, 'p');
            {
                typename TestFixture::File lf(named);
                write_record(lf, this->record(c), 1, "kept 1 " + padding);
                {
                    FileFault faulty(fault);
                    for (unsigned rank = 2; rank <= 3; ++rank)
                        write_record(lf, this->record(c), rank, "lost " + std::to_string(rank) + " " + padding);
                }
                still.tick();
                for (unsigned rank = 4; rank <= 5; ++rank)
                    write_record(lf, this->record(c), rank, "kept " + std::to_string(rank) + " " + padding);
                EXPECT_EQ(2u, lf.lost_records());
            }
            const std::set<std::string> files = files_in(here.path());
            // Each torn record leaves its file behind.
            ASSERT_EQ(stuck ? 3u : 1u, files.size());
            // The records after the fault went to the newest name.
            std::vector<std::string> found = this->whole_file(here / *files.rbegin());
            for (std::string& message : found) {
                ASSERT_GT(message.size(), padding.size());
                EXPECT_EQ(padding, message.substr(message.size() - padding.size())) << "record cut short";
                message.resize(message.size() - padding.size() - 1);
            }
            const std::vector<std::string> expected = stuck ? std::vector<std::string>{"kept 4", "kept 5"}
                                                            : std::vector<std::string>{"kept 1", "kept 4", "kept 5"};
            EXPECT_EQ(expected, found);
        }
    }
}

// Between two records of an inactive configuration the file is closed, and
// someone with write access to the folder puts something in its place: a
// link to another file, another file, or nothing. The next record never
// goes into what is there now; it starts a new file under a fresh name.
TYPED_TEST(FormatConformance, ReopenTakesOnlyTheFileItMade)
{
    enum class Planted { link, other_file, nothing };
    for (const Planted planted : {Planted::link, Planted::other_file, Planted::nothing}) {
        SCOPED_TRACE(planted == Planted::link ? "link" : planted == Planted::other_file ? "other file" : "deleted");
        StillClock still;
        test_support::TempDir here;
        TestInfo named = this->names_in(here.path());
        const Config c; // inactive: closed after each record
        const std::filesystem::path victim = here / "victim.txt";
        test_support::write_file(victim, "victim\n");
        std::filesystem::path file;
        {
            typename TestFixture::File lf(named);
            write_record(lf, this->record(c), 1, "first");
            file = host(lf.state().name);
            ASSERT_TRUE(std::filesystem::remove(file));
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
            write_record(lf, this->record(c), 2, "second");
        }
        EXPECT_EQ("victim\n", test_support::read_file(victim));
        if (planted == Planted::other_file) {
            EXPECT_EQ("planted\n", test_support::read_file(file));
        }
        std::set<std::string> now = files_in(here.path());
        now.erase(victim.filename().string());
        if (planted != Planted::nothing) now.erase(file.filename().string());
        ASSERT_EQ(1u, now.size());
        EXPECT_NE(file.filename().string(), *now.begin()) << "a fresh name";
        EXPECT_EQ((std::vector<std::string>{"second"}), this->whole_file(here / *now.begin()));
    }
}

// Rotation at the configured size: each file ends whole with its records;
// the file before the last is deleted unless the configuration keeps it.
TYPED_TEST(FormatConformance, RotationEndsEveryFileWhole)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "deleted");
        test_support::TempDir here;
        TestInfo named = this->names_in(here.path());
        StillClock still;
        Config c = this->active();
        c.size = 2;
        c.keep = keep;
        std::vector<std::string> outputs;
        {
            typename TestFixture::File lf(named);
            for (unsigned rank = 1; rank <= 5; ++rank) {
                write_record(lf, this->record(c), rank, "record " + std::to_string(rank));
                const LogFileState s = lf.state();
                if (s.has_output && (outputs.empty() || outputs.back() != s.name)) outputs.push_back(s.name);
                still.tick();
            }
        }
        const std::set<std::string> files = files_in(here.path());
        ASSERT_EQ(keep ? 3u : 2u, files.size());
        ASSERT_EQ(3u, outputs.size());
        const std::vector<std::vector<std::string>> in_each = {
            {"record 1", "record 2"}, {"record 3", "record 4"}, {"record 5"}};
        for (std::size_t i = keep ? 0 : 1; i < outputs.size(); ++i)
            EXPECT_EQ(in_each[i], this->whole_file(host(outputs[i]))) << outputs[i];
        EXPECT_EQ(keep, std::filesystem::exists(host(outputs[0])));
    }
}

// The record that would end a file cannot be written: it does not count
// toward the file's size, and the next record that can be written takes
// its place.
TYPED_TEST(FormatConformance, LostRecordDoesNotCountTowardRotation)
{
    Config c = this->active();
    c.size = 2;
    c.keep = true;
    StillClock still;
    {
        typename TestFixture::File lf(this->info);
        write_record(lf, this->record(c), 1, "one");
        still.tick();
        {
            FileFault full(Os::FileFault::disk_full);
            write_record(lf, this->record(c), 2, "lost");
        }
        write_record(lf, this->record(c), 3, "three");
        still.tick();
        write_record(lf, this->record(c), 4, "four");
    }
    const std::set<std::string> files = files_in(this->dir.path());
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ((std::vector<std::string>{"one", "three"}), this->whole_file(this->dir / *files.begin()));
    EXPECT_EQ((std::vector<std::string>{"four"}), this->whole_file(this->dir / *files.rbegin()));
}

// A record whose statement lost a nested one carries the notice, after its
// message; the records around it do not.
TYPED_TEST(FormatConformance, NestedStatementNoticeFollowsItsOwnRecordOnly)
{
    std::string name;
    {
        typename TestFixture::File lf(this->info);
        const Logger l = this->record(this->active());
        write_record(lf, l, 1, "before");
        write_record(lf, l, 2, "nested lost", true);
        write_record(lf, l, 3, "after");
        name = lf.state().name;
    }
    EXPECT_EQ((std::vector<std::string>{"before", "nested lost", "after"}), this->whole_file(host(name)));
    const std::string text = read_library_file(name);
    const std::size_t notice = text.find(TypeParam::facts.notice);
    ASSERT_NE(std::string::npos, notice) << text;
    EXPECT_EQ(notice, text.rfind(TypeParam::facts.notice)) << text;
    EXPECT_LT(text.find("nested lost"), notice) << text;
    EXPECT_GT(text.find("after"), notice) << text;
}

// Log file objects with the same names that open their files in the same
// millisecond: each gets a file of its own, the later ones a millisecond
// apart in name order, and nothing written is lost.
TYPED_TEST(FormatConformance, SameNameSameMillisecondNeverTruncates)
{
    StillClock still;
    const Config c = this->active();
    std::vector<std::string> names;
    {
        std::vector<std::unique_ptr<LogFile>> files;
        for (unsigned i = 0; i < 3; ++i) {
            files.push_back(LogFileExtFactory<typename TestFixture::File>().create(this->info));
            write_record(*files.back(), this->record(c), i + 1, "object " + std::to_string(i));
            names.push_back(static_cast<typename TestFixture::File&>(*files.back()).state().name);
        }
        // Each writes again after the others have opened.
        for (unsigned i = 0; i < 3; ++i) write_record(*files[i], this->record(c), 10 + i, "again " + std::to_string(i));
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(3u, files_in(this->dir.path()).size());
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ((std::vector<std::string>{"object " + std::to_string(i), "again " + std::to_string(i)}),
                  this->whole_file(host(names[i])));
}

// With the file held open between records, each record is in the file the
// moment it ends.
TYPED_TEST(FormatConformance, RecordIsInTheFileWhenItEnds)
{
    typename TestFixture::File lf(this->info);
    const Logger l = this->record(this->active());
    write_record(lf, l, 1, "first");
    ASSERT_TRUE(lf.state().open);
    EXPECT_EQ((std::vector<std::string>{"first"}), TypeParam::messages(read_library_file(lf.state().name)));
    write_record(lf, l, 2, "second");
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), TypeParam::messages(read_library_file(lf.state().name)));
}

TYPED_TEST(FormatConformance, FactoryMakesItsKind)
{
    std::unique_ptr<LogFile> lf = LogFileExtFactory<typename TestFixture::File>().create(this->info);
    ASSERT_NE(nullptr, dynamic_cast<typename TestFixture::File*>(lf.get()));
    write_record(*lf, this->record(Config()), 1, "via factory");
    lf.reset();
    const std::set<std::string> files = files_in(this->dir.path());
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ((std::vector<std::string>{"via factory"}), this->whole_file(this->dir / *files.begin()));
}

// What was written, across rotated files, comes back from jotwell-log's
// reader: message, level, severity, scope kind, exception and notice.
TYPED_TEST(FormatConformance, ReadsBackThroughTheReader)
{
#if !defined(JOTWELL_HAVE_LOG_READER)
    GTEST_SKIP() << "jotwell-log's reader is not built here (a cross build leaves it out: no libxml2 for the target)";
#else
    struct Written {
        Importance imp;
        Logger::Tag tag;
        std::string message;
        bool nested;
        bool unwinding;
    };
    const std::vector<Written> written = {
        {{2, 0, nullptr, 0}, Logger::Plain, "connected", false, false},
        {{3, 1, nullptr, 0}, Logger::Open, "Billing#B-17", false, false},
        {{4, 2, "src/ledger.cpp", 7}, Logger::Plain, "two\nlines | with bars", true, false},
        {{0, 3, nullptr, 0}, Logger::Plain, "", false, true},
        {{1, 0, nullptr, 0}, Logger::Plain, "caf\xc3\xa9 <&> \t tab", false, false},
        {{3, 1, nullptr, 0}, Logger::Close, "Billing#B-17: 0.002", false, false},
    };
    struct OnUnwinding {
        std::function<void()> write;
        ~OnUnwinding() { write(); }
    };
    StillClock still;
    Config c = this->active();
    c.size = 4;
    c.keep = true;
    {
        typename TestFixture::File lf(this->info);
        Context::WithContext scope;
        unsigned rank = 0;
        for (const Written& w : written) {
            const auto write = [&] { write_record(lf, w.imp, w.tag, c, scope.data(), ++rank, w.message, w.nested); };
            if (w.unwinding) {
                try {
                    OnUnwinding u{write};
                    throw 1;
                } catch (int) {
                }
            } else {
                write();
            }
            still.tick();
        }
    }
    const std::set<std::string> files = files_in(this->dir.path());
    ASSERT_EQ(2u, files.size());
    std::vector<JotwellLog::Record> read;
    for (const std::string& f : files) {
        const reader_test::ReadResult r = reader_test::read_path(this->dir / f);
        EXPECT_EQ("", r.diagnostics) << f;
        read.insert(read.end(), r.records.begin(), r.records.end());
    }
    ASSERT_EQ(written.size(), read.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        const Written& w = written[i];
        const JotwellLog::Record& got = read[i];
        EXPECT_EQ(w.message, got.message);
        EXPECT_EQ(w.imp.level, got.level);
        EXPECT_EQ(w.imp.severity, got.severity);
        EXPECT_EQ(w.tag == Logger::Open    ? JotwellLog::Scope::open
                  : w.tag == Logger::Close ? JotwellLog::Scope::close
                                           : JotwellLog::Scope::plain,
                  got.scope);
        EXPECT_EQ(w.unwinding, got.exception);
        EXPECT_EQ(w.nested, got.nested_lost);
        EXPECT_EQ(Kitbase::Portable::Process().id(), got.pid);
    }
#endif
}
