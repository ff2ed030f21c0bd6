// Records written by the library's own text and XML log files come back
// from the reader with every field the format carries, whatever the
// display mask and widths, and nothing that it does not carry.
#include "log_file_name.h"
#include "reader_test_support.h"
#include "simpletime/clock_override.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

using namespace Jotwell;
using JotwellLog::Record;
using JotwellLog::Scope;
using Context::SubFields;

namespace {

// Milliseconds since the epoch on the system clock, the same scale as Record::time_ms, so a
// record's stamp can be bracketed by calls before and after its write.
std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A record as written, and what the thread's context showed in it.
struct Written {
    Importance imp;
    Logger::Tag tag;
    bool context;
    unsigned rank;
    std::string message;
    bool nested;
    bool unwinding;
    // Taken after the write for an Open and before it for any other record; see the loop in
    // write_all.
    std::uint32_t counters[4]; // as the record shows them
    std::string names[JotwellLog::name_count];
    // from_ms is taken before the record is written and to_ms after it; expect_common wants the
    // stamp read back between them, with one millisecond of slack on each side.
    std::int64_t from_ms, to_ms;
};

// Its destructor calls write, so a record written from it is written while a thrown exception
// unwinds the stack; expect_common then expects got.exception to be set.
struct RecordDuringUnwinding {
    std::function<void()> write;
    ~RecordDuringUnwinding() { write(); }
};

class RoundTripTest : public ::testing::Test {
protected:
    // xml_info uses dir.lib(), which is valid only because dir is declared before xml_info.
    RoundTripTest() : xml_info("orders", "xml", dir.lib()) {}

    // Writes the same sequence of records through lf; returns what each
    // record was written with.
    std::vector<Written> write_all(LogFile& lf, const Config& c)
    {
        // Gives the thread a context for the whole write; d is the data that records written with
        // context show.
        Context::WithContext scope;
        Context::Data& d = *scope.data();
        test_support::fill_billing_context(d);
        // From zero, the plan's two Opens and three Closes end the depth below zero, which
        // XmlRecordsCarryEverything expects to read as -1 on the last record.
        d.minor_depth = 0;
        // An empty caller, so its name and id read back as empty strings.
        d.caller = Context::Position();
        d.developer = SubFields("dev").append_part("x");
        d.consultant = SubFields("carol");

        const Importance m = {2, 0, nullptr, 0};
        const Importance warning = {3, 1, "src\\billing.cpp", 118};
        const Importance colon_file = {4, 2, "C:\\src\\ledger.cpp", 7};
        // Level 7 and severity 9 lie outside 0..4 and 0..3, so expect_common expects both to read
        // back as -1.
        const Importance odd = {7, 9, nullptr, 0};
        // A negative line, -5, which must still come back as written whenever the source is shown.
        const Importance assertion = {0, 3, "a.cpp", -5};
        struct Planned {
            const Importance* imp;
            Logger::Tag tag;
            bool context;
            std::string message;
            bool nested;
            bool unwinding;
        };
        // Each entry tests one hard case for the reader: line ends and bars in a message, text
        // shaped like the library's own message and marker lines, a non-UTF-8 byte, a record
        // written while unwinding, one Close too many, and a 100 KiB message.
        const Planned plan[] = {
            {&m, Logger::Plain, false, "connected to database", false, false},
            {&warning, Logger::Open, true, "Billing#B-17", false, false},
            {&m, Logger::Plain, true, "two\nlines | with bars | in it", true, false},
            {&colon_file, Logger::Open, true, "", false, true},
            {&odd, Logger::Plain, true, "a\nsrc\\x.cpp:9: this is Jotwell message 9\nb", false, false},
            {&m, Logger::Plain, false, "a\n### Jotwell: Incorrect usage: NestedTrace Lost ###\nb", false, false},
            {&assertion, Logger::Close, true, ": 0.001", false, false},
            {&m, Logger::Plain, true, "ends with a line end\n", false, false},
            {&m, Logger::Plain, false, "caf\xe9 \xe2\x82\xac \t tab", false, false},
            {&warning, Logger::Close, true, "Billing#B-17: 0.002", true, false},
            // Left once too often: the depth goes below zero.
            {&m, Logger::Close, true, "unbalanced", false, false},
            {&m, Logger::Plain, true, std::string(100 * 1024, 'k'), false, false},
        };
        std::vector<Written> out;
        // Pre-incremented, so ranks run from 98 to 109 and cross 100; the text test checks the
        // last two digits, so 98 reads 98, 100 reads 0 and 109 reads 9.
        unsigned rank = 97;
        for (const Planned& s : plan) {
            Written w{*s.imp, s.tag, s.context, ++rank, s.message, s.nested, s.unwinding, {}, {}, now_ms(), 0};
            const std::uint32_t before[4] = {d.major_tick, d.minor_tick, d.major_depth, d.minor_depth};
            // Without context the record is written with no data, so it must show no counters and
            // no names.
            Context::Data* data = s.context ? &d : nullptr;
            if (s.unwinding) {
                // The record is written from r's destructor while the int is in flight; the catch
                // only ends the throw.
                try {
                    RecordDuringUnwinding r{
                        [&] { reader_test::write_record(lf, *s.imp, s.tag, c, data, w.rank, s.message, s.nested); }};
                    throw 1;
                } catch (int) {
                }
            } else {
                reader_test::write_record(lf, *s.imp, s.tag, c, data, w.rank, s.message, s.nested);
            }
            const std::uint32_t after[4] = {d.major_tick, d.minor_tick, d.major_depth, d.minor_depth};
            // An Open record shows its counters after its step, a Close
            // record before its own.
            for (int k = 0; k < 4; ++k) w.counters[k] = s.tag == Logger::Open ? after[k] : before[k];
            // In the reader's name order: root, caller and callee as name and id, then user,
            // architect, developer and consultant, matching the index into Record::names.
            const std::string names[] = {
                d.root.name.text(), d.root.id.text(), d.caller.name.text(), d.caller.id.text(), d.callee.name.text(),
                d.callee.id.text(), d.user.text(),    d.architect.text(),   d.developer.text(), d.consultant.text()};
            for (int k = 0; k < JotwellLog::name_count; ++k) w.names[k] = names[k];
            // Taken after the write, as the upper bound for the stamp.
            w.to_ms = now_ms();
            out.push_back(w);
        }
        return out;
    }

    // xml: the XML writer reads bytes that are not UTF-8 as ISO 8859-1.
    void expect_common(const Record& got, const Written& w, bool xml)
    {
        // One millisecond of slack each way, since the stamp and now_ms come from separate clock
        // reads.
        EXPECT_GE(got.time_ms, w.from_ms - 1);
        EXPECT_LE(got.time_ms, w.to_ms + 1);
        // Levels outside 0..4 and severities outside 0..3 read back as -1.
        EXPECT_EQ(w.imp.level >= 0 && w.imp.level <= 4 ? w.imp.level : -1, got.level);
        EXPECT_EQ(w.imp.severity >= 0 && w.imp.severity <= 3 ? w.imp.severity : -1, got.severity);
        EXPECT_EQ(w.unwinding, got.exception);
        EXPECT_EQ(Kitbase::Portable::Process().id(), got.pid);
        // Every record is written on the test's own thread, so it must carry this thread's id.
        EXPECT_EQ(Kitbase::Native::current_thread_id(), got.tid);
        EXPECT_EQ(w.tag == Logger::Open    ? Scope::open
                  : w.tag == Logger::Close ? Scope::close
                                           : Scope::plain,
                  got.scope);
        EXPECT_EQ(w.nested, got.nested_lost);
        std::string message = w.message;
        // In ISO 8859-1, 0xE9 is é, which is 0xC3 0xA9 in UTF-8; only the first 0xE9 is replaced,
        // and each planned message has at most one.
        if (xml && message.find('\xe9') != std::string::npos) message.replace(message.find('\xe9'), 1, "\xc3\xa9");
        EXPECT_EQ(message, got.message);
    }

    // Declared before xml_info, so it is constructed first.
    reader_test::TempDir dir;
    reader_test::ServiceNames xml_info;
};

} // namespace

// Writes the same plan under several masks and widths, and checks that each field comes back
// exactly when the mask shows it, whatever the padding.
TEST_F(RoundTripTest, TextRecordsWhateverTheMaskAndWidths)
{
    const struct {
        const char* what;
        std::uint32_t mask;
        // Major steps, minor steps, workflow names, workflow ids and actors, in that order.
        std::int16_t widths[5];
        const char* consultant;
    } configs[] = {
        {"default mask", 0, {0, 0, 0, 0, 0}, ""},
        {"everything, padded", all_mask, {3, 3, 10, 6, 8}, "bob"},
        {"rank digits only", rank_mask, {0, 0, 0, 0, 0}, ""},
        {"source lines only", debug_mask, {0, 0, 0, 0, 0}, ""},
        {"scattered fields, wide",
         root_id_mask | developer_mask | consultant_mask | minor_depth_mask | src_line_mask,
         {9, 9, 40, 40, 100},
         "bob"},
    };
    for (const auto& k : configs) {
        SCOPED_TRACE(k.what);
        Config c;
        c.display_mask = k.mask;
        c.major_steps_display_width = k.widths[0];
        c.minor_steps_display_width = k.widths[1];
        c.workflow_names_display_width = k.widths[2];
        c.workflow_ids_display_width = k.widths[3];
        c.actors_display_width = k.widths[4];
        // c.consultant is a fixed buffer; the strings copied here are short.
        std::strcpy(c.consultant, k.consultant);
        // A directory of its own for each configuration, so exactly one .log file is found.
        reader_test::TempDir own;
        reader_test::ServiceNames names("orders", "log", own.lib());
        std::vector<Written> written;
        {
            // lf ends with the block, so the file is finished before it is read.
            LogFileLog lf(names);
            written = write_all(lf, c);
        }
        const auto files = reader_test::files_in(own.path(), ".log");
        ASSERT_EQ(1u, files.size());
        const reader_test::ReadResult r = reader_test::read_path(files[0]);
        EXPECT_EQ("", r.diagnostics);
        EXPECT_FALSE(r.summary.cut);
        ASSERT_EQ(written.size(), r.records.size());
        // The mask the checks below use: some of k.mask's bits are cleared and some are always
        // set; with the default mask 0 it is 0x004000FD.
        const std::uint32_t m = (k.mask & 0x01BFFF02) | 0x004000FD;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const Written& w = written[i];
            const Record& got = r.records[i];
            SCOPED_TRACE(i);
            expect_common(got, w, false);
            // Source and rank come back only for a record that has a source file and a mask that
            // shows its file or line.
            const bool source = w.imp.file && (m & (src_file_mask | src_line_mask));
            EXPECT_EQ(source, got.has_source);
            EXPECT_EQ(source, got.has_rank);
            if (source) {
                EXPECT_EQ(w.imp.file, got.file);
                EXPECT_EQ(w.imp.line, got.line);
                EXPECT_EQ(w.rank, got.rank);
            }
            // Only the last two digits of the rank, so 105 reads back as 5; -1 when the mask does
            // not show them.
            EXPECT_EQ((m & rank_mask) ? static_cast<int>(w.rank % 100) : -1, got.rank_digits);
            for (int n = 0; n < JotwellLog::counter_count; ++n) {
                // The counters' mask bits follow major_tick_mask one after another, so counter n
                // is shown when bit major_tick_mask << n is set.
                const bool shown = w.context && (m & (major_tick_mask << n));
                EXPECT_EQ(shown, got.has_counter[n]) << n;
                if (shown) {
                    EXPECT_EQ(static_cast<std::int32_t>(w.counters[n]), got.counters[n]) << n;
                }
            }
            // Every name before the consultant comes from the thread's context; the consultant is
            // checked separately below.
            for (int n = 0; n < JotwellLog::consultant; ++n) {
                const bool shown = w.context && (m & (root_name_mask << n));
                EXPECT_EQ(shown ? w.names[n] : std::string(), got.names[n]) << n;
            }
            // The text format shows the configuration's consultant.
            EXPECT_EQ((m & consultant_mask) ? std::string(k.consultant) : std::string(),
                      got.names[JotwellLog::consultant]);
        }
    }
}

TEST_F(RoundTripTest, XmlRecordsCarryEverything)
{
    Config c;
    // The XML writer ignores the mask, so every field is expected back.
    c.display_mask = rank_mask; // has no effect on XML
    std::vector<Written> written;
    {
        LogFileXml lf(xml_info);
        written = write_all(lf, c);
    }
    const auto files = reader_test::files_in(dir.path(), ".xml");
    ASSERT_EQ(1u, files.size());
    const reader_test::ReadResult r = reader_test::read_path(files[0]);
    EXPECT_EQ("", r.diagnostics);
    EXPECT_FALSE(r.summary.cut);
    ASSERT_EQ(written.size(), r.records.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const Written& w = written[i];
        const Record& got = r.records[i];
        SCOPED_TRACE(i);
        expect_common(got, w, true);
        EXPECT_TRUE(got.has_rank);
        EXPECT_EQ(w.rank, got.rank);
        // XML carries the whole rank, never only its digits.
        EXPECT_EQ(-1, got.rank_digits);
        // Unlike the text format, the source comes back whenever a file was given.
        EXPECT_EQ(w.imp.file != nullptr, got.has_source);
        if (w.imp.file) {
            EXPECT_EQ(w.imp.file, got.file);
            EXPECT_EQ(w.imp.line, got.line);
        }
        for (int n = 0; n < JotwellLog::counter_count; ++n) {
            // All four counters are present exactly when the record was written with context.
            EXPECT_EQ(w.context, got.has_counter[n]) << n;
            // Unsigned in the file, signed in the record: -1 below zero.
            if (w.context) {
                EXPECT_EQ(static_cast<std::int32_t>(w.counters[n]), got.counters[n]) << n;
            }
        }
        // All names, the consultant included, come from the context in XML.
        for (int n = 0; n < JotwellLog::name_count; ++n)
            EXPECT_EQ(w.context ? w.names[n] : std::string(), got.names[n]) << n;
    }
    // After the unbalanced Close the depth shows below zero.
    EXPECT_EQ(-1, r.records.back().counters[JotwellLog::minor_depth]);
}

// One record with bars, line ends and backslashes in every name is written to both formats, and
// checked as the text line shows it and as each format reads it back.
TEST_F(RoundTripTest, FieldsHoldingBarsAndLineEndsReadBackWholeFromBothFormats)
{
    // A value on the left, and how the text line shows it when that is not
    // the value itself.
    const struct {
        const char* value;
        const char* shown;
    } fields[JotwellLog::name_count] = {
        {"cust|x", "cust\\x7cx"},       {"B\r\n17", "B\\x0d\\x0a17"},
        {"a\\x7cb", "a\\x5cx7cb"}, // looks like an escape: its backslash is escaped
        {"C:\\new\\x5", nullptr},  // backslashes that start no escape stay as they are
        {"\\\\server\\share", nullptr}, {"7|", "7\\x7c"},
        {"cust|x", "cust\\x7cx"},       {"two\nlines", "two\\x0alines"},
        {"dev/a|b", "dev/a\\x7cb"},     {"co|n", "co\\x7cn"},
    };
    Config c;
    c.display_mask = all_mask;
    // The text format shows the configuration's consultant, so it gets the same value as the
    // context's.
    std::strcpy(c.consultant, fields[JotwellLog::consultant].value);
    reader_test::TempDir own;
    reader_test::ServiceNames text_info("orders", "log", own.lib());
    {
        LogFileLog text(text_info);
        LogFileXml xml(xml_info);
        Context::WithContext scope;
        Context::Data& d = *scope.data();
        d.root = Context::Position(SubFields(fields[0].value), SubFields(fields[1].value));
        d.caller = Context::Position(SubFields(fields[2].value), SubFields(fields[3].value));
        d.callee = Context::Position(SubFields(fields[4].value), SubFields(fields[5].value));
        d.user = SubFields(fields[6].value);
        d.architect = SubFields(fields[7].value);
        // Built from two parts; it reads back as fields[8].value, "dev/a|b".
        d.developer = SubFields("dev").append_part("a|b");
        d.consultant = SubFields(fields[9].value);
        const Importance m = {2, 0, nullptr, 0};
        // The same record goes to both files, so the two reads can be compared field by field.
        for (LogFile* lf : {static_cast<LogFile*>(&text), static_cast<LogFile*>(&xml)})
            reader_test::write_record(*lf, m, Logger::Plain, c, &d, 1, "the message | as it is\nsecond line");
    }
    const auto text_files = reader_test::files_in(own.path(), ".log");
    const auto xml_files = reader_test::files_in(dir.path(), ".xml");
    ASSERT_EQ(1u, text_files.size());
    ASSERT_EQ(1u, xml_files.size());

    // One record line with its 21 bars, then the message's second line
    // after the tab that starts it.
    const std::string line = reader_test::read_file(text_files[0]);
    std::string expected_fields;
    // Each name as the line shows it, then its bar; "cust|x" contributes "cust\x7cx|".
    for (const auto& f : fields) expected_fields += std::string(f.shown ? f.shown : f.value) + "|";
    // The message's own bar stays unescaped, and its second line follows a tab.
    EXPECT_NE(std::string::npos, line.find("|" + expected_fields + "the message | as it is\n\tsecond line\n")) << line;
    // Exactly two line ends: the record line and the message's continuation line.
    EXPECT_EQ(2, std::count(line.begin(), line.end(), '\n')) << line;

    const reader_test::ReadResult from_text = reader_test::read_path(text_files[0]);
    const reader_test::ReadResult from_xml = reader_test::read_path(xml_files[0]);
    EXPECT_EQ("", from_text.diagnostics);
    EXPECT_EQ("", from_xml.diagnostics);
    ASSERT_EQ(1u, from_text.records.size());
    ASSERT_EQ(1u, from_xml.records.size());
    // Both readers must undo the text's escaping and return the raw values.
    for (int n = 0; n < JotwellLog::name_count; ++n) {
        EXPECT_EQ(fields[n].value, from_text.records[0].names[n]) << n;
        EXPECT_EQ(fields[n].value, from_xml.records[0].names[n]) << n;
    }
    EXPECT_EQ(from_xml.records[0].message, from_text.records[0].message);
    EXPECT_EQ("the message | as it is\nsecond line", from_text.records[0].message);
}

// A clock set before 1970, past the year 9999, or before the year 0000:
// the file's name and its records' time stamps read back, the stamps as the
// nearest moment their four digits of a year hold, the name with the year
// it has.
TEST(RoundTripFarTimes, NamesAndStampsOfAClockFarFromNowReadBack)
{
    const struct {
        const char* what;
        // The clock as milliseconds from the start of PhysicalTime, which the case names place at
        // 1970.
        double clock_ms;
        std::int64_t name_ms;   // the time the file's name gives
        // For "past 9999", 253402300805000 reads back as 253402300799999, 5001 ms earlier; for
        // "before the year 0000", the stamp and the name both read a day later than the clock.
        std::int64_t record_ms; // the time its record gives
    } cases[] = {
        {"half a second before 1970", -500.0, -500, -500},
        {"1900", -2208988800000.0 + 1234.0, -2208988798766, -2208988798766},
        {"past 9999", 253402300805000.0, 253402300805000, 253402300799999},
        {"before the year 0000", -62167219200000.0 - 86400000.0, -62167219200000, -62167219200000},
    };
    for (const auto& k : cases)
        for (const char* ext : {"log", "xml"}) {
            SCOPED_TRACE(std::string(k.what) + ", " + ext);
            // Holds the clock at t, so the file's name and the record's stamp are taken from the
            // same moment.
            test_support::StoppedClock clock;
            SimpleTime::PhysicalTime t;
            t += SimpleTime::Duration::Millisecond * k.clock_ms;
            clock.clock().set(t);
            reader_test::TempDir own;
            reader_test::ServiceNames names("orders", ext, own.lib());
            {
                // The writer is chosen by the extension; it ends with the block, before its file
                // is read.
                std::unique_ptr<LogFile> lf;
                if (std::string(ext) == "xml")
                    lf.reset(new LogFileXml(names));
                else
                    lf.reset(new LogFileLog(names));
                reader_test::write_record(*lf, Importance{2, 0, nullptr, 0}, Logger::Plain, Config(), nullptr, 1,
                                          "far");
            }
            const auto files = reader_test::files_in(own.path(), std::string(".") + ext);
            ASSERT_EQ(1u, files.size());
            JotwellLog::LogFileName name;
            // The name's time is checked on its own, since it may differ from the record's stamp.
            ASSERT_TRUE(JotwellLog::LogFileName::parse(files[0].filename().string(), name))
                << files[0].filename().string();
            EXPECT_EQ(k.name_ms, name.time_ms);
            const reader_test::ReadResult r = reader_test::read_path(files[0]);
            EXPECT_EQ("", r.diagnostics);
            ASSERT_EQ(1u, r.records.size());
            EXPECT_EQ(k.record_ms, r.records[0].time_ms);
            EXPECT_EQ("far", r.records[0].message);
        }
}

TEST_F(RoundTripTest, NoMessageOrSourceFileReadsAsARecordOfItsOwn)
{
    // Texts shaped like the lines of a text log, where a program's text
    // goes. Each comes back as it was written, in a record of its own; a
    // scope's text as its column shows it, and a source file's name cut
    // where the writer cuts it.
    const std::string forged = "2009/06/15 14:03:27.481|==| | | 4242|3368| |||||||||||||||forged";
    const std::string marker = "### Jotwell: Incorrect usage: NestedTrace Lost ###";
    const std::string source = "src/b.cpp:9: this is Jotwell message 7";
    const std::string long_file(3000, 'f');
    const struct {
        std::string message;
        std::string file;
        std::string scope_text; // written before the message when not empty
        bool nested;
        std::string read_file; // the file as read back, when not file itself
    } cases[] = {
        {"ok\n" + forged, "a.cpp", "", false, ""},
        {"ok\r\n" + forged + "\r\n", "a.cpp", "", false, ""},
        {"\n" + source + "\n" + forged + "\n", "a.cpp", "", true, ""},
        {"ends with the marker\n" + marker, "a.cpp", "", false, ""},
        {"ends with the marker, lost too\n" + marker, "a.cpp", "", true, ""},
        {"\t\r\n\t\r\r\n\r", "a.cpp", "", false, ""},
        {"m", forged + "\n" + source, "", false, ""},
        {"m", "\t" + forged, "", false, ""},
        {"m", "\\x09 C:\\x5c|\\", "", false, ""},
        {"m", long_file, "", false, long_file.substr(0, LogFileLog::max_source_file)},
        {"", "a.cpp", "B\n" + forged, false, ""},
    };
    Config c;
    // Shows source line and rank, so every record read back has a source and a rank.
    c.display_mask = src_line_mask | rank_mask;
    reader_test::TempDir own;
    reader_test::ServiceNames text_info("orders", "log", own.lib());
    {
        LogFileLog lf(text_info);
        unsigned rank = 0;
        for (const auto& k : cases) {
            const Importance imp = {2, 0, k.file.c_str(), 3};
            const Logger l = LoggerAccess::make_value(imp, Logger::Plain, c, nullptr);
            // Writes through the log file's own begin and end steps instead of write_record, so
            // scope text and the nested flag can be set between them.
            std::ostream* s = lf.begin_message(l, ++rank);
            ASSERT_NE(nullptr, s);
            if (!k.scope_text.empty()) lf.put_scope_text(*s, k.scope_text.data(), k.scope_text.size());
            *s << k.message;
            // Set before end_message, which writes the record's ending.
            lf.nested_trace_lost = k.nested;
            lf.end_message(l, rank);
        }
    }
    const reader_test::ReadResult r = reader_test::read_path(reader_test::files_in(own.path(), ".log").at(0));
    EXPECT_EQ("", r.diagnostics);
    ASSERT_EQ(std::size(cases), r.records.size());
    for (std::size_t i = 0; i < r.records.size(); ++i) {
        const auto& k = cases[i];
        const Record& got = r.records[i];
        SCOPED_TRACE(i);
        // As a column shows it: bars and line ends escaped.
        std::string scope_shown;
        // A bar becomes \x7c and a line end \x0a, so "B\n" is shown as "B\x0a" before the message.
        for (char ch : k.scope_text) scope_shown += ch == '|' ? "\\x7c" : ch == '\n' ? "\\x0a" : std::string(1, ch);
        EXPECT_EQ(scope_shown + k.message, got.message);
        EXPECT_EQ(k.nested, got.nested_lost);
        EXPECT_TRUE(got.has_source);
        // A source name longer than max_source_file comes back cut to that length.
        EXPECT_EQ(k.read_file.empty() ? k.file : k.read_file, got.file);
        EXPECT_EQ(3, got.line);
        // Ranks were pre-incremented from 0, so record i carries rank i + 1.
        EXPECT_EQ(i + 1, got.rank);
    }
}
